// The closing pieces of the density step: the L.S table against its
// eigenvalues, the spin-orbit lines, and the occupation matrices.

#include "bandmode/density_closing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace bandmode {
namespace {

TEST(LsTable, HasTheEigenvaluesOfTheTwoTotalMoments) {
    // L.S = l/2 for j = l + 1/2 and -(l + 1)/2 for j = l - 1/2, so
    // (L.S - l/2)(L.S + (l + 1)/2) vanishes and the trace is zero.
    for (int l = 0; l <= 3; ++l) {
        const auto t = ls_table(l);
        const int d = 2 * l + 1, n = 2 * d;
        std::vector<cplx> M(static_cast<std::size_t>(n * n));
        auto m = [&](int i, int j) -> cplx& { return M[static_cast<std::size_t>(i + n * j)]; };
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < d; ++j) {
                const auto e = static_cast<std::size_t>(i + d * j);
                m(i, j) = t[0][e];
                m(i + d, j + d) = t[1][e];
                m(i, j + d) = t[2][e];
                m(i + d, j) = t[3][e];
            }
        cplx trace = 0.0;
        for (int i = 0; i < n; ++i) trace += m(i, i);
        EXPECT_NEAR(std::abs(trace), 0.0, 1e-14) << l;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cplx p = 0.0;
                for (int k = 0; k < n; ++k)
                    p += (m(i, k) - (i == k ? 0.5 * l : 0.0)) * (m(k, j) + (k == j ? 0.5 * (l + 1) : 0.0));
                EXPECT_NEAR(std::abs(p), 0.0, 1e-14) << l << " " << i << " " << j;
            }
    }
}

TEST(SpinOrbitEnergy, FiveLines) {
    std::ostringstream log;
    print_spin_orbit_energy({cplx(1.0, 0.5), 0.0, 0.0, cplx(-0.25, 0.0)}, log);
    EXPECT_EQ(log.str(),
              " SO-energy = (     0.7500000,     0.5000000)\n"
              " up-up     = (     1.0000000,     0.5000000)\n"
              " dn-dn     = (     0.0000000,     0.0000000)\n"
              " up-dn     = (     0.0000000,     0.0000000)\n"
              " dn-up     = (    -0.2500000,     0.0000000)\n");
}

// One atom with lmaxb 1 and lmaxt 1, one tail energy, records of ones.
OccupationInputs one_atom(int scheme, int norbs, int nspin) {
    OccupationInputs in;
    in.hub_scheme = scheme;
    in.norbs = norbs;
    in.nspin = nspin;
    in.natom = 1;
    in.lmaxb_of_atom = {1};
    in.record = [](int c, int s, int, int, int) {
        SiteRecord r;
        r.lb = r.lt = 4;
        r.hh.assign(16, cplx(1.0 * c * s));
        r.th.assign(16, cplx(0.5));
        r.ht.assign(16, cplx(0.25));
        r.tt.assign(16, cplx(2.0));
        return r;
    };
    in.overlap = [](int, int, int, int, int, int) { return OverlapParameters{1.0, 1.0, 1.0, 1.0}; };
    in.head_channel = [](int l, int, int) { return l == 1; };
    return in;
}

TEST(LocalOccupations, BuiltOnlyForTheStaticCorrelatedSchemes) {
    std::map<std::array<int, 3>, std::vector<cplx>> store;
    OccupationMatrices n = [&](int c, int s, int a) -> std::vector<cplx>& { return store[{c, s, a}]; };
    for (int scheme : {0, 3, 6}) {
        FULLRHO_AUX2(one_atom(scheme, 1, 1), n);
        EXPECT_TRUE(store.empty()) << scheme;
    }
    FULLRHO_AUX2(one_atom(2, 2, 2), n);
    auto at = [&](int c, int s) -> const std::vector<cplx>& { return store[{c, s, 1}]; };
    // l = 0 has no head channel: only the tail-tail term, 2.  l = 1 adds
    // HH - HT - TH = c s - 0.75; the off-diagonal block is divided by +-sqrt 2.
    ASSERT_EQ(at(1, 1).size(), 10u);
    EXPECT_EQ(at(1, 1)[0], cplx(2.0));
    EXPECT_EQ(at(1, 1)[1 + 4], cplx(2.0 + 1.0 - 0.75));
    EXPECT_EQ(at(1, 2)[1], cplx(2.0 + 2.0 - 0.75));
    EXPECT_NEAR(std::abs(at(2, 1)[0] - cplx(2.0 / std::sqrt(2.0))), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(at(2, 2)[9] - cplx(-(2.0 + 4.0 - 0.75) / std::sqrt(2.0))), 0.0, 1e-15);
}

}  // namespace
}  // namespace bandmode
