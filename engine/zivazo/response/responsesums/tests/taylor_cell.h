#pragma once
// A small cell for the Taylor-split pieces: simple cubic plane waves
// |n|^2 <= 6 ordered by length with an index box holding every difference,
// and pseudo-Hankel envelopes on two atoms: atom 1 (sort 1) s to the end of
// the list and p to |n|^2 = 4, atom 2 (sort 2) s of tail energy 1 to
// |n|^2 = 3 and s of tail energy 2 ending inside the Taylor sphere (|n|^2 <= 1),
// so that one orbital has no tail.  Orbitals (rows): s, p-1, p0, p+1 of
// atom 1, then the two s of atom 2.

#include "lrt_setup/bloch_sums.h"

#include "cubic_plane_waves.h"

#include <algorithm>
#include <array>
#include <vector>

namespace taylor_test {

using V3 = cubic_waves::V3;
using Lattice = cubic_waves::Lattice;
constexpr double kAlat = 6.0;

struct TaylorCell {
    Lattice lat;
    numkernels::EnvelopeSetup env;
    lrt_setup::TailSumInputs tails;

    TaylorCell() {
        env.alat = kAlat;
        env.volume = kAlat * kAlat * kAlat;
        env.gplw = lat.gplw;
        env.count_hankel = static_cast<int>(lat.n.size()) - 1;
        env.count_interstitial = env.count_hankel;
        env.lmax_bound = 1;
        env.nsort_bound = 2;
        env.nkappa_bound = 2;
        env.sort_lmax = {1, 0};
        env.sort_radius = {2.1, 1.7};
        env.panel_nkappa = {2};
        env.energy = {-0.3, -1.0};
        env.channels.assign(8, numkernels::HankelChannel{true, 1.4, 0});
        auto channel = [&](int l, int sort, int kappa) -> numkernels::HankelChannel& {
            return env.channels[static_cast<std::size_t>(l + 2 * ((sort - 1) + 2 * (kappa - 1)))];
        };
        channel(0, 1, 1).count = env.count_hankel;
        channel(1, 1, 1).count = lat.last_of_shell(4);
        channel(0, 2, 1).count = lat.last_of_shell(3);
        channel(0, 2, 2).count = lat.last_of_shell(1);
        tails.nfour = lat.last_of_shell(1);
        tails.orbitals = {{1, 0, 0, 1, 1}, {1, 1, -1, 1, 2}, {1, 1, 0, 1, 3}, {1, 1, 1, 1, 4},
                          {2, 0, 0, 1, 5}, {2, 0, 0, 2, 6}};
        tails.envelopes = &env;
        tails.box = &lat.box;
        tails.ipan = 1;
        tails.tau = {{0.0, 0.0, 0.0}, {0.25, 0.3, 0.4}};
        tails.atom_sort = {1, 2};
    }
    TaylorCell(const TaylorCell&) = delete;
    TaylorCell& operator=(const TaylorCell&) = delete;
};

}  // namespace taylor_test
