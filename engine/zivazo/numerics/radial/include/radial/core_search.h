#pragma once
// Bound states of a spherical potential by shooting: the outward solution to
// the classical turning point is matched in value to an inward solution that
// starts at an outer radius with the logarithmic derivative of a decaying
// free solution; the energy is driven first to the required node count, then
// to a sign change of the jump of the second component, then by regula falsi.

#include "radial/radial_solutions.h"

#include <span>

namespace radial {

enum class CoreStatus {
    converged,          // the jump vanished to 1e-10 Ry in the energy
    iteration_limit,    // 100 iterations: the best point is returned
    no_binding_energy,  // no decaying tail: matched to −l−1 at the sphere radius instead
    ceiling,            // the energy ran into the ceiling of 1e25 Ry
};

struct CoreResult {
    CoreStatus status = CoreStatus::converged;
    double e = 0.0;    // the energy the returned function belongs to
    double dny = 0.0;  // outer boundary value of the last integration
    int nout = 0;      // the function is zero beyond this point
    bool ok() const { return status == CoreStatus::converged; }
};

// φ = P/r normalised over 0..r_nout (mode 2: P² + G² with G the small
// component, returned in dphi; modes 0, 1: dφ/dr in dphi), zero beyond nout.
// The warnings of the search go to the run log; the status tells the caller
// whether the state was found.
CoreResult CORSCH(double e_start, int nnode, int l, int j2, std::span<const double> rv, std::span<double> phi,
                  std::span<double> dphi, const MeshView& mesh, int mode);

// The part of a core state that lies beyond the sphere of radius r_s.  The
// state CORSCH returns is matched at r_s to the decaying solution of the
// flat potential v_s there, r·k_l(κr) with κ² = v_s − e, and is cut off at
// the sphere; u_s = r_s²·(φ² + small component²) at r_s, of the state
// normalised inside.  Returns the fraction of the state, normalised over all
// space, that the decaying tail carries beyond r_s: a core density
// renormalised inside the sphere holds that fraction of its electrons where
// they are not.  A level at or above v_s has no decaying tail: 1.
double core_fraction_beyond(double e, int l, double r_s, double v_s, double u_s);

// The matching integration at one trial energy (used by CORSCH).
struct MatchResult {
    int nodes = 0;
    double jump = 0.0;  // F: jump of Q at the matching point
    int nout_new = 0;
};
MatchResult CORSCH_RAD(double e, std::span<const double> rv, int l, int kappa, double dny, int itp, std::span<double> p,
                       std::span<double> q, int nout, const MeshView& mesh, int mode);

// One step of the energy search for a caller that runs its own
// evaluations.  The object holds the search state between the steps of one
// search.  Its ceiling is emax: a proposed energy at or above it becomes
// emax − 1e-10.
class CoreSearchStepper {
public:
    CoreSearchStepper();
    ~CoreSearchStepper();
    CoreSearchStepper(const CoreSearchStepper&) = delete;
    CoreSearchStepper& operator=(const CoreSearchStepper&) = delete;

    // iter 1 starts a search (e unchanged, stop and kcap 0); 2..100 take one
    // step on the evaluation (e, n, f) and return the next energy in e (n
    // and f become those of the bracket end when a bracket is found);
    // above 100 the best point is returned with stop −1.  stop is −1 when
    // regula falsi has converged.
    void CORSCH_STEP(double& e, int& n, double& f, int iter, double emax, int nnode, int& stop, int& kcap);

private:
    struct State;
    State* state_;
};

}  // namespace radial
