#pragma once
// Energy searches of the parameter stage that missed their target.  The
// stage warns on the run log and goes on with its best value; the counts
// reach the self-consistency report, which must not call a run converged
// while any of them is non-zero.

namespace potpar {

struct SearchReport {
    int phase_overflow = 0;   // phase search ran out of trials
    int bound_state = 0;      // bound-state search did not converge
    int dnu_mismatch = 0;     // "Dnu mismatch" of the potential parameters
    int accuracy_loss = 0;    // "Lost of accuracy" of the KKR parameters

    int total() const { return phase_overflow + bound_state + dnu_mismatch + accuracy_loss; }
    bool clean() const { return total() == 0; }
    void clear() { *this = SearchReport{}; }
};

}  // namespace potpar
