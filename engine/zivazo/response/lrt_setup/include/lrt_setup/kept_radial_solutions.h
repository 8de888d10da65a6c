#pragma once
// The regular radial solutions of one sphere and their first-order changes,
// kept while one atom's response set-up runs.  The channel shifts, the
// envelope changes and the first-order head and tail functions each solve
// the radial equation at the channel energies and the four energies of the
// five-point derivatives, and mostly with the same potential change and
// shift: each distinct solution is made once.  A solution is kept under
// the exact bits of what it was made from (energy, l, the sphere's
// potential, mesh and mode; shift and potential change for a change), so
// what is read back is what a fresh solve gives.

#include "lrt_setup/delrad.h"

#include <complex>
#include <cstddef>
#include <deque>
#include <span>
#include <vector>

namespace lrt_setup {

class KeptRadialSolutions {
public:
    // P and Q of the regular solution at e (radial::RADSCH).
    struct Solution {
        std::vector<double> p, q;
    };
    // Its first-order change for the shift de and the potential change dv
    // (radial::DELRADSCH).
    struct Change {
        std::vector<cplx> dp, dq;
    };

    const Solution& solution(double e, int l, const SphereRadial& sphere);
    const Change& change(double e, cplx de, int l, const SphereRadial& sphere, std::span<const cplx> dv);

    // Solves made and solutions read back, for the tests.
    int solved() const { return solved_; }
    int reused() const { return reused_; }

private:
    struct SolutionEntry {
        double e;
        int l;
        Solution value;
    };
    struct ChangeEntry {
        double e;
        cplx de;
        int l;
        std::size_t source;
        Change value;
    };
    // Forgets everything when the sphere is not the one the solutions were
    // made for.
    void check_sphere(const SphereRadial& sphere);
    std::size_t source_of(std::span<const cplx> dv);

    bool have_sphere_ = false;
    std::vector<double> rv_, r_, dr_;
    int nrad_ = -1, mode_ = 0, j2_ = -1;
    double h_ = 0.0;
    // deques: what was handed out stays where it is while more is kept.
    std::deque<SolutionEntry> solutions_;
    std::deque<ChangeEntry> changes_;
    std::vector<std::vector<cplx>> sources_;
    int solved_ = 0, reused_ = 0;
};

}  // namespace lrt_setup
