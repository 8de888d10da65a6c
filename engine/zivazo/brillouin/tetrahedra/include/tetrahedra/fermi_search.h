#pragma once
// The Fermi level at which the tetrahedron electron count equals a target:
// damped Newton steps until the level is bracketed, then a quadratic
// interpolation step from the end nearer in count.  Every trial level is
// evaluated by the count function, which in the band pass also rewrites the
// band weights; the level returned is always the last one evaluated, so the
// weights left behind belong to it.  The same Newton search, and an interval
// search on the count alone, serve every other chemical-potential search of
// the engine (the DMFT, FLEX, phonon and magnon passes), whose counts come
// from their own k-sums.

#include <functional>
#include <ostream>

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

// TTR_NEWTMU: the chemical potential by the same Newton search.  A search
// that ends without meeting the tolerance returns the last level it
// evaluated and writes one line saying so on `log`.
FermiSearchResult TTR_NEWTMU(double mu0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count, std::ostream& log);

// TTR_FINDMU: the chemical potential by the interval search of LIB_INTROOT
// on the count alone, from the interval [mu0, mu0 + step] widened by step/2
// at both ends until the count crosses the target, then regula falsi and
// parabolic steps.  The search stops on the tolerance, when no interval
// brackets the target after maxit widenings, or after max(maxit, 100)
// evaluations inside the bracket; every end but the first writes its line on
// `log`.  The level returned is the last one evaluated.
FermiSearchResult TTR_FINDMU(double mu0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count, std::ostream& log);

}  // namespace tetrahedra
