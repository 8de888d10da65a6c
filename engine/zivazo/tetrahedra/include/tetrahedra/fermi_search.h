#pragma once
// The Fermi level at which the tetrahedron electron count equals a target:
// damped Newton steps until the level is bracketed, then a quadratic
// interpolation step from the end nearer in count.  Every trial level is
// evaluated by the count function, which in the band pass also rewrites the
// band weights; the level returned is always the last one evaluated, so the
// weights left behind belong to it.

#include <functional>

namespace tetrahedra {

struct TrialCount {
    double tos = 0.0;  // electrons below the level
    double dos = 0.0;  // states per Rydberg at the level
};

enum class FermiSearchStatus {
    converged,       // |count - target| <= tol
    bracket_closed,  // the bracket shrank to 1e-10 Ry (a count that jumps, as in a gap)
    limit_reached,   // maxit evaluations without either
};

struct FermiSearchResult {
    double ef = 0.0;       // the last level evaluated
    int evaluations = 0;
    FermiSearchStatus status = FermiSearchStatus::limit_reached;
    double tos = 0.0;      // count and DOS at ef
    double dos = 0.0;
};

// TTR_EFERMI: start at e0, at most maxit evaluations, tolerance tol on the
// count, step the largest unbracketed move.  With maxit 1 (the "keep" Fermi
// option) e0 is evaluated and returned whatever its count; the status then
// tells whether its count met the target.
FermiSearchResult TTR_EFERMI(double e0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count);

}  // namespace tetrahedra
