#pragma once
// A small cell for the Taylor-split pieces: simple cubic plane waves
// |n|^2 <= 6 ordered by length with an index box holding every difference,
// and pseudo-Hankel envelopes on two atoms: atom 1 (sort 1) s to the end of
// the list and p to |n|^2 = 4, atom 2 (sort 2) s of tail energy 1 to
// |n|^2 = 3 and s of tail energy 2 ending inside the Taylor sphere (|n|^2 <= 1),
// so that one orbital has no tail.  Orbitals (rows): s, p-1, p0, p+1 of
// atom 1, then the two s of atom 2.

#include "lrt_setup/bloch_sums.h"

#include <algorithm>
#include <array>
#include <vector>

namespace taylor_test {

using V3 = std::array<int, 3>;
constexpr double kAlat = 6.0;

struct Lattice {
    std::vector<V3> n;
    std::vector<double> gplw;
    std::vector<int> kvec, indg;
    numkernels::PlaneWaveBox box;
    int last_of_shell(int n2) const {  // last number with |n|^2 <= n2
        int last = -1;
        for (std::size_t i = 0; i < n.size(); ++i)
            if (n[i][0] * n[i][0] + n[i][1] * n[i][1] + n[i][2] * n[i][2] <= n2) last = static_cast<int>(i);
        return last;
    }
    Lattice() {
        for (int a = -2; a <= 2; ++a)
            for (int b = -2; b <= 2; ++b)
                for (int c = -2; c <= 2; ++c)
                    if (a * a + b * b + c * c <= 6) n.push_back({a, b, c});
        std::stable_sort(n.begin(), n.end(), [](const V3& x, const V3& y) {
            return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] < y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        });
        indg.assign(9 * 9 * 9, -1);
        for (std::size_t i = 0; i < n.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                gplw.push_back(n[i][k]);
                kvec.push_back(n[i][k]);
            }
            indg[static_cast<std::size_t>((n[i][0] + 4) + 9 * (n[i][1] + 4) + 81 * (n[i][2] + 4))] = static_cast<int>(i);
        }
        box = numkernels::PlaneWaveBox{kvec, {-4, -4, -4}, {4, 4, 4}, indg};
    }
};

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
