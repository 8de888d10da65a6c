// The sphere exchange-correlation step: its angular quadrature, the spin
// reduction of the local density matrix, the gradient expansions in the
// i^l Y_lm convention, and robustness against negative densities.

#include "potential/sphere_gradients.h"
#include "potential/sphere_xc.h"
#include "../src/shell_xc_memo.h"

#include "../../density/tests/sphere_fixture.h"
#include "harmonics/ylm.h"
#include "engine/testing/run_until_stop.h"
#include "xc/functionals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>

namespace potential {
namespace {

using density::cplx;
using density::testing::Cell;
using density::testing::make_cell;
constexpr double PI = 3.141592653589793;
const double S4PI = std::sqrt(4 * PI);

SphereXcInputs inputs_of(const Cell& c, int ilda = 4, int igga = 0, int lsd = 1) {
    SphereXcInputs in;
    in.layout = &c.layout;
    in.comps = &c.comps;
    in.meshes = &c.meshes;
    in.ZNUC.assign(c.smt.size(), 8.0);
    in.SMT = c.smt;
    in.ILDA = ilda;
    in.IGGA = igga;
    in.LSD = lsd;
    return in;
}

TEST(SphereXc, AngularMeshWeightsSumToFourPiAndProjectHarmonicsExactly) {
    const int L = 4;
    const AngularMesh m = angular_mesh(2 * L + 3);
    double sum = 0;
    for (double w : m.weight) sum += w;
    EXPECT_NEAR(sum, 4 * PI, 1e-13);
    // Products of two harmonics up to L are integrated exactly.
    const int nlm = (L + 1) * (L + 1);
    std::vector<cplx> y(static_cast<std::size_t>(nlm));
    std::vector<cplx> overlap(static_cast<std::size_t>(nlm * nlm));
    for (std::size_t p = 0; p < m.dir.size(); ++p) {
        harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], L, y);
        for (int a = 0; a < nlm; ++a)
            for (int b = 0; b < nlm; ++b)
                overlap[static_cast<std::size_t>(a + nlm * b)] +=
                    m.weight[p] * y[static_cast<std::size_t>(a)] * std::conj(y[static_cast<std::size_t>(b)]);
    }
    for (int a = 0; a < nlm; ++a)
        for (int b = 0; b < nlm; ++b)
            EXPECT_NEAR(std::abs(overlap[static_cast<std::size_t>(a + nlm * b)] - (a == b ? 1.0 : 0.0)), 0.0, 1e-12);
}

TEST(SphereXc, ConstantDensityGivesRootFourPiTimesThePointPotential) {
    for (int mode : {1, 2}) {
        Cell c = make_cell({2.0}, 3, 1, 1, 100, 0.05);
        const double rho0 = 0.02;
        for (int i = 0; i <= 100; ++i) c.rho.RHO_MT(i, 0, 0, 0, 0) = S4PI * rho0;
        VEXCH(inputs_of(c), c.rho, c.pot, mode);
        xc::SpinDensities pt;
        pt.rho_up = pt.rho_dn = rho0 / 2;
        const xc::XcValues v = xc::EXCVXC(pt, 4, 0);
        const double expected = mode == 1 ? v.vxc_up : v.exc_up;
        for (int i : {0, 50, 100}) {
            EXPECT_NEAR(c.pot.V_MT(i, 0, 0, 0, 0).real(), S4PI * expected, 1e-12);
            for (int comp = 1; comp < c.comps.NLMC; ++comp) EXPECT_NEAR(std::abs(c.pot.V_MT(i, comp, 0, 0, 0)), 0.0, 1e-12);
        }
    }
}

// Spin-polarised points: which channel gets which potential.
TEST(SphereXc, SpinReductionFollowsTheLocalMajority) {
    struct Case {
        int norbs, lsd;
        double up, dn;      // block 0 spin densities
        cplx t1, t2;        // block 1 entries
    };
    for (const Case& k : {Case{1, 1, 0.01, 0.03, 0, 0}, Case{1, 1, 0.03, 0.01, 0, 0}, Case{1, 0, 0.03, 0.01, 0, 0},
                          Case{2, 1, 0.02, 0.02, {0.006, 0.0}, {-0.006, 0.0}}}) {
        Cell c = make_cell({2.0}, 0, 2, k.norbs, 60, 0.05);
        for (int i = 0; i <= 60; ++i) {
            c.rho.RHO_MT(i, 0, 0, 0, 0) = S4PI * k.up;
            c.rho.RHO_MT(i, 0, 0, 1, 0) = S4PI * k.dn;
            if (k.norbs == 2) {
                c.rho.RHO_MT(i, 0, 0, 0, 1) = S4PI * k.t1;
                c.rho.RHO_MT(i, 0, 0, 1, 1) = S4PI * k.t2;
            }
        }
        VEXCH(inputs_of(c, 4, 0, k.lsd), c.rho, c.pot, 1);
        const double nd = k.up + k.dn;
        const double mag = std::sqrt((k.up - k.dn) * (k.up - k.dn) + std::norm(k.t1) + std::norm(k.t2));
        xc::SpinDensities pt;
        pt.rho_up = k.lsd ? (nd + mag) / 2 : nd / 2;
        pt.rho_dn = k.lsd ? (nd - mag) / 2 : nd / 2;
        const xc::XcValues v = xc::EXCVXC(pt, 4, 0);
        double u1 = v.vxc_up, u2 = v.vxc_dn;
        if (!k.lsd) u1 = u2 = (u1 + u2) / 2;
        const double e1 = mag > 0 ? (k.up - k.dn) / mag : 0;
        const double v0 = c.pot.V_MT(30, 0, 0, 0, 0).real() / S4PI, v1 = c.pot.V_MT(30, 0, 0, 1, 0).real() / S4PI;
        EXPECT_NEAR(v0, (u1 + u2) / 2 + e1 * (u1 - u2) / 2, 1e-12);
        EXPECT_NEAR(v1, (u1 + u2) / 2 - e1 * (u1 - u2) / 2, 1e-12);
        if (k.norbs == 2) {
            EXPECT_NEAR(std::abs(c.pot.V_MT(30, 0, 0, 0, 1) / S4PI - k.t1 / mag * (u1 - u2) / 2.0), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(c.pot.V_MT(30, 0, 0, 1, 1) / S4PI - k.t2 / mag * (u1 - u2) / 2.0), 0.0, 1e-12);
        }
    }
}

// A spin density whose up part is spherical and whose down part depends on
// θ alone: directions of one ring repeat their pair of densities.  On odd
// radial points the local majority changes from ring to ring.  The projection must equal a
// direction-by-direction quadrature that evaluates the functional afresh.
TEST(SphereXc, RepeatedDensitiesAcrossDirectionsMatchAFreshQuadrature) {
    const int L = 2, nrad = 40;
    Cell c = make_cell({2.0}, L, 2, 1, nrad, 0.05);
    const int nlm = (L + 1) * (L + 1);
    auto comp = [&](int lm) { return c.comps.component(lm + 1, 0); };
    for (int i = 0; i <= nrad; ++i) {
        const double base = 0.02 * (1.0 + i / 40.0);
        c.rho.RHO_MT(i, comp(0), 0, 0, 0) = S4PI * base;
        c.rho.RHO_MT(i, comp(0), 0, 1, 0) = S4PI * (i % 2 == 0 ? 0.5 : 1.0) * base;
        c.rho.RHO_MT(i, comp(2), 0, 1, 0) = cplx{0.0, -0.4 * base};  // l = 1, m = 0: times 1/i
        c.rho.RHO_MT(i, comp(6), 0, 1, 0) = -0.2 * base;              // l = 2, m = 0: times i² = −1
    }
    for (int mode : {1, 2}) {
        density::PotentialArrays pot = c.pot;
        VEXCH(inputs_of(c), c.rho, pot, mode);
        const AngularMesh m = angular_mesh(2 * L + 3);
        std::vector<cplx> y(static_cast<std::size_t>(nlm));
        double largest = 0.0;
        for (int i = 0; i <= nrad; i += 3) {
            std::vector<cplx> ref(static_cast<std::size_t>(2 * nlm));
            for (std::size_t p = 0; p < m.dir.size(); ++p) {
                harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], L, y);
                for (int l = 0; l <= L; ++l)
                    for (int mm = -l; mm <= l; ++mm) y[static_cast<std::size_t>(l * l + l + mm)] *= density::i_power(l);
                double rho[2] = {0.0, 0.0};
                for (int s = 0; s < 2; ++s)
                    for (int lm = 0; lm < nlm; ++lm)
                        rho[s] += (c.rho.RHO_MT(i, comp(lm), 0, s, 0) * y[static_cast<std::size_t>(lm)]).real();
                const double nd = rho[0] + rho[1], mag = std::fabs(rho[0] - rho[1]);
                xc::SpinDensities pt;
                pt.rho_up = (nd + mag) / 2;
                pt.rho_dn = (nd - mag) / 2;
                const xc::XcValues v = xc::EXCVXC(pt, 4, 0);
                const double u1 = mode == 1 ? v.vxc_up : v.exc_up, u2 = mode == 1 ? v.vxc_dn : v.exc_dn;
                const double e1 = mag > 1e-14 ? (rho[0] - rho[1]) / mag : 0.0;
                for (int s = 0; s < 2; ++s) {
                    const double vs = (u1 + u2) / 2 + (s == 0 ? 1.0 : -1.0) * e1 * (u1 - u2) / 2;
                    for (int lm = 0; lm < nlm; ++lm)
                        ref[static_cast<std::size_t>(s * nlm + lm)] += m.weight[p] * vs * std::conj(y[static_cast<std::size_t>(lm)]);
                }
            }
            for (int s = 0; s < 2; ++s)
                for (int lm = 0; lm < nlm; ++lm) {
                    const cplx want = ref[static_cast<std::size_t>(s * nlm + lm)];
                    largest = std::max(largest, std::abs(want));
                    EXPECT_NEAR(std::abs(pot.V_MT(i, comp(lm), 0, s, 0) - want), 0.0, 1e-12)
                        << "mode " << mode << " point " << i << " spin " << s << " lm " << lm;
                }
        }
        EXPECT_GT(largest, 0.1);  // the comparison is not between zeros
    }
}

// The shell memo evaluates each distinct pair once, keyed on both densities
// bit for bit (±0 apart), and forgets everything at the next shell.
TEST(SphereXc, ShellMemoKeysOnBothDensitiesExactly) {
    ShellXcMemo memo(4);
    int calls = 0;
    auto value = [&](double up, double dn) {
        return memo.value(up, dn, [&] {
            ++calls;
            return xc::XcValues{up, dn, up + dn, up - dn};
        });
    };
    struct Case {
        double up, dn;
        bool fresh;
    };
    memo.next_shell();
    for (const Case& k : {Case{0.3, 0.1, true}, Case{0.3, 0.2, true}, Case{0.2, 0.3, true}, Case{0.3, 0.1, false},
                          Case{0.0, 0.1, true}, Case{-0.0, 0.1, true}, Case{0.2, 0.3, false}, Case{0.1, 0.1, true}}) {
        const int before = calls;
        const xc::XcValues v = value(k.up, k.dn);
        EXPECT_EQ(calls - before, k.fresh ? 1 : 0) << k.up << " " << k.dn;
        EXPECT_EQ(v.exc_up, k.up);
        EXPECT_EQ(v.exc_dn, k.dn);
    }
    EXPECT_TRUE(std::signbit(value(-0.0, 0.1).exc_up));
    memo.next_shell();
    const int before = calls;
    value(0.3, 0.1);
    EXPECT_EQ(calls - before, 1);
}

// The memo of the gradient-corrected points keys on all four numbers bit
// for bit: a key that differs in any one of them, or only in the sign of a
// zero, is evaluated afresh; a repeated one is not.
TEST(SphereXc, FourNumberMemoKeysOnEveryNumberExactly) {
    PointXcMemo<4> memo(8);
    int calls = 0;
    using Key = PointXcMemo<4>::Key;
    auto value = [&](const Key& k) {
        return memo.value(k, [&] {
            ++calls;
            return xc::XcValues{k[0], k[1], k[2], k[3]};
        });
    };
    struct Case {
        Key key;
        bool fresh;
    };
    memo.next_shell();
    const double up = std::nextafter(0.3, 1.0);
    for (const Case& c : {Case{{0.3, 0.1, 0.2, 0.4}, true}, Case{{0.3, 0.1, 0.2, 0.4}, false},
                          Case{{up, 0.1, 0.2, 0.4}, true}, Case{{0.3, 0.2, 0.2, 0.4}, true},
                          Case{{0.3, 0.1, 0.3, 0.4}, true}, Case{{0.3, 0.1, 0.2, 0.5}, true},
                          Case{{0.3, 0.1, 0.0, 0.4}, true}, Case{{0.3, 0.1, -0.0, 0.4}, true},
                          Case{{0.3, 0.1, -0.0, 0.4}, false}, Case{{0.4, 0.3, 0.2, 0.1}, true},
                          Case{{up, 0.1, 0.2, 0.4}, false}}) {
        const int before = calls;
        const xc::XcValues v = value(c.key);
        EXPECT_EQ(calls - before, c.fresh ? 1 : 0) << c.key[0] << " " << c.key[1] << " " << c.key[2] << " " << c.key[3];
        EXPECT_EQ(v.exc_up, c.key[0]);
        EXPECT_EQ(v.vxc_dn, c.key[3]);
        EXPECT_EQ(std::signbit(v.vxc_up), std::signbit(c.key[2]));
    }
    memo.next_shell();
    const int before = calls;
    value({0.3, 0.1, 0.2, 0.4});
    EXPECT_EQ(calls - before, 1);
}

// A slot's mark holds 16 bits of its shell's stamp: 65536 shells on, a key
// kept then has the same mark as a new one of the current shell, and must
// still be evaluated afresh (and be kept from then on).
TEST(SphereXc, MemoKeyOfAShell65536BackIsEvaluatedAfresh) {
    PointXcMemo<4> memo(8);
    int calls = 0;
    const PointXcMemo<4>::Key key{0.3, 0.1, 0.2, 0.4};
    const auto value = [&] {
        return memo.value(key, [&] {
            ++calls;
            return xc::XcValues{key[0], key[1], key[2], key[3]};
        });
    };
    memo.next_shell();
    value();
    for (int shell = 0; shell < 65536; ++shell) memo.next_shell();
    for (int fresh : {1, 0}) {
        const int before = calls;
        const xc::XcValues v = value();
        EXPECT_EQ(calls - before, fresh);
        EXPECT_EQ(v.vxc_dn, key[3]);
        EXPECT_EQ(memo.stored(), 1u);
    }
}

// A capped table keeps the first pairs up to half its slots; later new
// pairs are evaluated every time they come, kept ones are not, and every
// value is the evaluation's own.  The next set of points starts empty.
TEST(SphereXc, CappedShellMemoKeepsTheFirstPairsAndEvaluatesTheRest) {
    ShellXcMemo memo(1000, 16);  // 16 slots: 8 pairs kept
    int calls = 0;
    auto value = [&](double up) {
        return memo.value(up, 0.5, [&] {
            ++calls;
            return xc::XcValues{up, 0.5, 2 * up, 0.0};
        });
    };
    memo.next_shell();
    for (int pass = 0; pass < 3; ++pass)
        for (int k = 0; k < 12; ++k) {
            const int before = calls;
            const xc::XcValues v = value(0.01 * k);
            EXPECT_EQ(v.exc_up, 0.01 * k);
            EXPECT_EQ(v.vxc_up, 0.02 * k);
            EXPECT_EQ(calls - before, pass == 0 || k >= 8 ? 1 : 0) << "pass " << pass << " pair " << k;
        }
    memo.next_shell();
    const int before = calls;
    for (int k = 11; k >= 4; --k) value(0.01 * k);
    value(0.11);
    EXPECT_EQ(calls - before, 8);
}

// f = e^(−r²/2) (2 + z): the l = 1 coefficient carries 1/i.  The expansion
// of the gradient, evaluated with i^l Y_lm, must give e_μ·∇f and the
// Laplacian; the same table without the factor i^l must not.
TEST(SphereGradients, GradientOfAKnownFunctionNeedsTheFactorIPowerL) {
    const int L = 3;
    for (bool with_il : {true, false}) {
        Cell c = make_cell({4.0}, L, 1, 1, 800, 0.015);
        const int c10 = c.comps.component(3, 0);
        for (int i = 0; i <= 800; ++i) {
            const double r = c.meshes.r(i, 0), g = std::exp(-r * r / 2);
            c.rho.RHO_MT(i, 0, 0, 0, 0) = S4PI * 2 * g;
            const cplx coeff = std::sqrt(4 * PI / 3) * r * g;  // z = √(4π/3) r Y10
            c.rho.RHO_MT(i, c10, 0, 0, 0) = with_il ? coeff / cplx(0, 1) : coeff;
        }
        const harmonics::GauntTable gnt = harmonics::make_gaunt_table(L + 1);
        const DensityDerivatives der = sphere_density_derivatives(c.layout, c.comps, c.meshes, 4.0, c.rho.RHO_MT, 0, gnt);
        double worst = 0;
        for (int i : {300, 500, 650}) {
            const double r = c.meshes.r(i, 0);
            for (const std::array<double, 3>& u : {std::array<double, 3>{0.6, 0.0, 0.8}, {0.0, -0.6, 0.8}, {0.48, 0.6, -0.64}}) {
                std::vector<cplx> yl(16);
                harmonics::LIB_YLM(u[0], u[1], u[2], L, yl);
                for (int l = 0; l <= L; ++l)
                    for (int m = -l; m <= l; ++m) yl[static_cast<std::size_t>(l * l + l + m)] *= density::i_power(l);
                const PointDerivatives pd = synthesize(der, i, yl);
                const double x = r * u[0], y = r * u[1], z = r * u[2], g = std::exp(-r * r / 2);
                const double fx = -x * (2 + z) * g, fy = -y * (2 + z) * g, fz = (1 - z * (2 + z)) * g;
                const std::array<cplx, 3> exact{cplx(fx, -fy) / std::sqrt(2.0), cplx(fz, 0), -cplx(fx, fy) / std::sqrt(2.0)};
                for (std::size_t a = 0; a < 3; ++a) worst = std::max(worst, std::abs(pd.g[0][0][a] - exact[a]));
                xc::SpinDensities out;
                std::array<std::array<cplx, 2>, 2> pv{};
                pv[0][0] = (2 + z) * g;
                reduce_to_local_spins(pv, pd, 1, 1, 1, out);
                const double lap = g * (2 * (r * r - 3) + z * (r * r - 5));
                worst = std::max(worst, std::fabs(out.lap_up + out.lap_dn - lap));
            }
        }
        if (with_il)
            EXPECT_LT(worst, 1e-5);  // second derivatives by mesh differences
        else
            EXPECT_GT(worst, 0.1);
    }
}

// The derivatives of a run of points on a whole mesh, made by one matrix
// product with the harmonics that occur, are those of the point-by-point
// synthesis above, for two spins and a density with a few components.
TEST(SphereGradients, ValuesOfARunOfPointsAreThoseOfEachPoint) {
    const int L = 3;
    Cell c = make_cell({3.0}, L, 2, 1, 200, 0.03);
    const int c10 = c.comps.component(3, 0), c32 = c.comps.component(15, 0);
    for (int i = 0; i <= 200; ++i) {
        const double r = c.meshes.r(i, 0), g = std::exp(-r * r);
        for (int s = 0; s < 2; ++s) {
            c.rho.RHO_MT(i, 0, 0, s, 0) = (1.0 + 0.3 * s) * g;
            c.rho.RHO_MT(i, c10, 0, s, 0) = cplx(0.2, -0.1 * s) * r * g;
            c.rho.RHO_MT(i, c32, 0, s, 0) = cplx(0.0, 0.05) * r * r * r * g;
        }
    }
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(L + 1);
    const DensityDerivatives der = sphere_density_derivatives(c.layout, c.comps, c.meshes, 3.0, c.rho.RHO_MT, 0, gnt);
    // The gradients alone: the same first derivatives, the room of the
    // second ones kept and zero.
    const DensityDerivatives first =
        sphere_density_derivatives(c.layout, c.comps, c.meshes, 3.0, c.rho.RHO_MT, 0, gnt, true);
    EXPECT_EQ(first.d1, der.d1);
    EXPECT_EQ(first.d2.size(), der.d2.size());
    EXPECT_EQ(first.megabytes(), der.megabytes());
    EXPECT_TRUE(std::all_of(first.d2.begin(), first.d2.end(), [](const cplx& x) { return x == cplx{}; }));
    EXPECT_FALSE(std::all_of(der.d2.begin(), der.d2.end(), [](const cplx& x) { return x == cplx{}; }));
    const std::vector<std::array<double, 3>> dirs = {{0.6, 0.0, 0.8}, {0.0, -0.6, 0.8}, {0.48, 0.6, -0.64}, {0, 0, -1}};
    const std::size_t nlm = 16;
    std::vector<cplx> ytab(nlm * dirs.size());
    for (std::size_t p = 0; p < dirs.size(); ++p)
        harmonics::LIB_YLM(dirs[p][0], dirs[p][1], dirs[p][2], L, std::span<cplx>(ytab.data() + nlm * p, nlm));
    DerivativeValues values, gradients;
    const OccurringHarmonics kept = occurring_harmonics(der);
    ASSERT_EQ(kept.size(), 24u);
    std::vector<int> all;
    for (const std::vector<int>& set : kept) {
        EXPECT_LT(set.size(), nlm);
        all.insert(all.end(), set.begin(), set.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_LT(all.size(), nlm);  // from m = 0 and m = 2 two derivatives never reach m = −3
    values.fill(der, 40, 30, ytab, static_cast<int>(dirs.size()), kept);
    gradients.fill(der, 40, 30, ytab, static_cast<int>(dirs.size()), kept, true);
    EXPECT_TRUE(values.holds(69));
    EXPECT_FALSE(values.holds(70));
    double worst = 0.0, size = 0.0;
    for (int i = 40; i < 70; ++i)
        for (std::size_t p = 0; p < dirs.size(); ++p) {
            const PointDerivatives a = values.at(i, static_cast<int>(p));
            const PointDerivatives ga = gradients.at(i, static_cast<int>(p));
            const PointDerivatives b = synthesize(der, i, std::span<const cplx>(ytab.data() + nlm * p, nlm));
            for (std::size_t s = 0; s < 2; ++s) {
                for (std::size_t k = 0; k < 3; ++k) {
                    worst = std::max(worst, std::abs(a.g[0][s][k] - b.g[0][s][k]));
                    worst = std::max(worst, std::abs(ga.g[0][s][k] - b.g[0][s][k]));
                }
                for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(ga.h[0][s][k], cplx{});
                for (std::size_t k = 0; k < 9; ++k) {
                    worst = std::max(worst, std::abs(a.h[0][s][k] - b.h[0][s][k]));
                    size = std::max(size, std::abs(b.h[0][s][k]));
                }
            }
        }
    EXPECT_GT(size, 0.1);
    EXPECT_LT(worst, 1e-13 * size);

    // Two atoms whose expansions keep the same harmonics (the second's
    // another multiple of each column), their values made together for
    // runs of 8 and 16 points, potentials' and energies' sets: each atom's
    // values are those of its own fill, bit for bit.
    DensityDerivatives other = der;
    for (std::vector<cplx>* part : {&other.d1, &other.d2})
        for (cplx& x : *part) x *= cplx(0.7, -0.2);
    ASSERT_EQ(occurring_harmonics(other), kept);
    const std::array<const DensityDerivatives*, 2> both{&der, &other};
    for (const int count : {8, 16})
        for (const bool gradients_only : {false, true}) {
            DerivativeValues first_alone, other_alone, first_together, other_together;
            first_alone.fill(der, 40, count, ytab, static_cast<int>(dirs.size()), kept, gradients_only);
            other_alone.fill(other, 40, count, ytab, static_cast<int>(dirs.size()), kept, gradients_only);
            const std::array<DerivativeValues*, 2> group{&first_together, &other_together};
            DerivativeValues::fill_together(group, both, 40, count, ytab, static_cast<int>(dirs.size()), kept,
                                            gradients_only);
            for (int i = 40; i < 40 + count; ++i)
                for (int p = 0; p < static_cast<int>(dirs.size()); ++p)
                    for (const auto& [alone, together] :
                         {std::pair{&first_alone, &first_together}, std::pair{&other_alone, &other_together}}) {
                        const PointDerivatives a = alone->at(i, p), t = together->at(i, p);
                        EXPECT_EQ(std::memcmp(&a, &t, sizeof a), 0) << count << " " << gradients_only << " " << i;
                    }
        }
}

TEST(SphereGradients, MagneticPointFeedsTheMajorityGradientToTheUpChannel) {
    PointDerivatives pd;
    // Spherical components of real gradients: g_−1 = −conj(g_+1).
    pd.g[0][0] = {cplx(0.1, 0.3), cplx(0.2), cplx(-0.1, 0.3)};
    pd.g[0][1] = {cplx(-0.4, 0.2), cplx(0.5), cplx(0.4, 0.2)};
    for (double sign : {1.0, -1.0}) {
        std::array<std::array<cplx, 2>, 2> pv{};
        pv[0][0] = 0.5 + 0.2 * sign;
        pv[0][1] = 0.5 - 0.2 * sign;
        xc::SpinDensities out;
        reduce_to_local_spins(pv, pd, 2, 1, 1, out);
        const std::size_t major = sign > 0 ? 0 : 1, minor = 1 - major;
        for (std::size_t a = 0; a < 3; ++a) {
            EXPECT_NEAR(std::abs(out.grad_up[a] - pd.g[0][major][a]), 0.0, 1e-15);
            EXPECT_NEAR(std::abs(out.grad_dn[a] - pd.g[0][minor][a]), 0.0, 1e-15);
        }
        // Without spin density the two channels share the total.
        reduce_to_local_spins(pv, pd, 2, 1, 0, out);
        for (std::size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(std::abs(out.grad_up[a] - (pd.g[0][0][a] + pd.g[0][1][a]) / 2.0), 0.0, 1e-15);
    }
}

// A density that is negative in part of the sphere (a strong l = 1 term)
// must not reach the gradient-corrected functional as a negative density.
TEST(SphereXc, NegativeDensityRegionsGiveFinitePotentials) {
    Cell c = make_cell({2.5}, 2, 2, 1, 300, 0.03);
    const int c10 = c.comps.component(3, 0);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 300; ++i) {
            const double r = c.meshes.r(i, 0), g = std::exp(-r);
            c.rho.RHO_MT(i, 0, 0, s, 0) = S4PI * (s == 0 ? 0.6 : 0.4) * g;
            c.rho.RHO_MT(i, c10, 0, s, 0) = cplx(0, -3.0) * g;
        }
    SphereXcInputs in = inputs_of(c, 5, 2);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(3);
    in.gaunt = &gnt;
    engine::MemoryBook book;
    in.book = &book;
    VEXCH(in, c.rho, c.pot, 1);
    for (const cplx& v : c.pot.V_MT.data()) ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    EXPECT_EQ(book.peak_routine(), "<VEXCH> Subroutine");
    EXPECT_NEAR(book.current(), 0.0, 1e-12);
}

// Without spin blocks or gradients the shells are done as whole-mesh passes
// (all directions synthesised, then evaluated, then projected).  Every
// potential component must equal, bit for bit, the direction-by-direction
// form: density of each direction summed over components in lm order, a fresh
// functional evaluation, and w v conj(y) added in mesh order onto what the
// array held.  Two atoms of different densities, complex components, a
// region of negative density, spin-polarised and spin-averaged cases.
TEST(SphereXc, ShellPassesEqualTheDirectionByDirectionFormBitForBit) {
    struct Case {
        int nspin, lsd;
    };
    const int L = 3, nrad = 24;
    const int nlm = (L + 1) * (L + 1);
    // With `rings` only the m = 0 components are set on most shells, so the
    // directions of one polar angle repeat their densities; every third
    // shell breaks that with m ≠ 0 components, and the directions that
    // matched before must not reuse each other's values there.
    for (const Case& k : {Case{1, 1}, Case{2, 1}, Case{2, 0}})
        for (int variant = 0; variant < 4; ++variant) {
            const bool rings = variant >= 2;
            const int mode = 1 + variant % 2;
            Cell c = make_cell({2.0}, L, k.nspin, 1, nrad, 0.05, 2);
            for (int a = 0; a < 2; ++a)
                for (int s = 0; s < k.nspin; ++s)
                    for (int i = 0; i <= nrad; ++i)
                        for (int lm = 0; lm < nlm; ++lm) {
                            const double x = std::sin(1.3 * lm + 0.7 * i + 2.1 * s + 0.9 * a);
                            // Shell 5 of atom 1 has almost no spherical part: negative directions.
                            const double base = (a == 1 && i == 5) ? 0.001 : 0.05 * (1.0 + 0.3 * s + 0.1 * a);
                            const int l = static_cast<int>(std::sqrt(lm + 0.5));
                            const bool kept = !rings || lm == l * l + l || i % 3 == 1;
                            c.rho.RHO_MT(i, c.comps.component(lm + 1, a), a, s, 0) =
                                lm == 0 ? cplx{S4PI * base, 0.0}
                                        : kept ? cplx{0.01 * x, 0.007 * std::cos(2.3 * lm + i)} : cplx{};
                            c.pot.V_MT(i, c.comps.component(lm + 1, a), a, s, 0) = cplx{0.1 * x, -0.05 * x};
                        }
            density::PotentialArrays want = c.pot;
            const AngularMesh m = angular_mesh(2 * L + 3);
            std::vector<cplx> y(static_cast<std::size_t>(nlm));
            for (int a = 0; a < 2; ++a)
                for (int i = 0; i <= nrad; ++i)
                    for (std::size_t p = 0; p < m.dir.size(); ++p) {
                        harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], L, y);
                        for (int l = 0; l <= L; ++l)
                            for (int mm = -l; mm <= l; ++mm) y[static_cast<std::size_t>(l * l + l + mm)] *= density::i_power(l);
                        double rho[2] = {0.0, 0.0};
                        for (int s = 0; s < k.nspin; ++s)
                            for (int lm = 0; lm < nlm; ++lm)
                                rho[s] += (c.rho.RHO_MT(i, c.comps.component(lm + 1, a), a, s, 0) * y[static_cast<std::size_t>(lm)]).real();
                        const double last = rho[k.nspin - 1];
                        const double nd = (rho[0] + last) * k.nspin / 2.0, mag = std::fabs(rho[0] - last);
                        xc::SpinDensities pt;
                        pt.rho_up = k.lsd ? (nd + mag) / 2.0 : nd / 2.0;
                        pt.rho_dn = k.lsd ? (nd - mag) / 2.0 : nd / 2.0;
                        pt.rho_up = std::max(pt.rho_up, 0.0);
                        pt.rho_dn = std::max(pt.rho_dn, 0.0);
                        const xc::XcValues v = xc::EXCVXC(pt, 4, 0);
                        double u1 = mode == 1 ? v.vxc_up : v.exc_up, u2 = mode == 1 ? v.vxc_dn : v.exc_dn;
                        if (!k.lsd) u1 = u2 = (u1 + u2) / 2.0;
                        const double un = k.nspin == 2 ? u2 : u1;
                        const bool magnetic = mag > 1e-14;
                        const double e1 = magnetic ? (rho[0] - last) / mag : 0.0;
                        for (int s = 0; s < k.nspin; ++s) {
                            const double g = s == 0 ? 1.0 : -1.0;
                            const cplx vs = (u1 + un) / 2.0 + (magnetic ? g * e1 * (u1 - un) / 2.0 : 0.0);
                            const cplx wv = m.weight[p] * vs;
                            for (int lm = 0; lm < nlm; ++lm)
                                want.V_MT(i, c.comps.component(lm + 1, a), a, s, 0) += wv * std::conj(y[static_cast<std::size_t>(lm)]);
                        }
                    }
            VEXCH(inputs_of(c, 4, 0, k.lsd), c.rho, c.pot, mode);
            const std::vector<cplx>& got = c.pot.V_MT.data();
            ASSERT_EQ(got.size(), want.V_MT.data().size());
            for (std::size_t j = 0; j < got.size(); ++j) {
                ASSERT_EQ(got[j].real(), want.V_MT.data()[j].real())
                    << "nspin " << k.nspin << " lsd " << k.lsd << " rings " << rings << " mode " << mode << " entry " << j;
                ASSERT_EQ(got[j].imag(), want.V_MT.data()[j].imag())
                    << "nspin " << k.nspin << " lsd " << k.lsd << " rings " << rings << " mode " << mode << " entry " << j;
            }
        }
}

// Tables kept between calls serve cells of other l cuts, spin blocks and
// gradient corrections in turn: each call gives what a call that makes its
// own tables gives, bit for bit.
TEST(SphereXc, KeptTablesGiveTheResultOfFreshOnes) {
    struct Case {
        int L, nspin, norbs, igga;
    };
    const auto tables = make_sphere_xc_tables();
    for (int round = 0; round < 2; ++round)
        for (const Case& k : {Case{3, 2, 1, 0}, Case{2, 2, 1, 0}, Case{3, 2, 2, 0}, Case{2, 1, 1, 1}, Case{3, 1, 1, 0}}) {
            const int nrad = 30, nlm = (k.L + 1) * (k.L + 1);
            Cell c = make_cell({2.0}, k.L, k.nspin, k.norbs, nrad, 0.05, 2);
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < k.norbs; ++b)
                    for (int s = 0; s < k.nspin; ++s)
                        for (int i = 0; i <= nrad; ++i)
                            for (int lm = 0; lm < nlm; ++lm) {
                                const double x = std::sin(0.9 * lm + 0.4 * i + 1.7 * s + 0.6 * a + 2.9 * b + round);
                                c.rho.RHO_MT(i, c.comps.component(lm + 1, a), a, s, b) =
                                    lm == 0 && b == 0 ? cplx{S4PI * 0.04 * (1.0 + 0.2 * s), 0.0}
                                                      : cplx{0.004 * x, 0.003 * std::cos(1.1 * lm + i)};
                            }
            SphereXcInputs in = inputs_of(c, 4, k.igga, 1);
            harmonics::GauntTable gaunt;
            if (k.igga != 0) {
                gaunt = harmonics::make_gaunt_table(k.L);
                in.gaunt = &gaunt;
            }
            for (int mode : {1, 2}) {
                density::PotentialArrays fresh = c.pot, kept = c.pot;
                VEXCH(in, c.rho, fresh, mode);
                in.tables = tables;
                VEXCH(in, c.rho, kept, mode);
                in.tables = nullptr;
                ASSERT_EQ(fresh.V_MT.data().size(), kept.V_MT.data().size());
                for (std::size_t j = 0; j < fresh.V_MT.data().size(); ++j)
                    ASSERT_EQ(fresh.V_MT.data()[j], kept.V_MT.data()[j])
                        << "L " << k.L << " norbs " << k.norbs << " igga " << k.igga << " mode " << mode << " entry " << j;
            }
        }
}

TEST(SphereXc, CoreRadiusBeyondTheSphereStops) {
    Cell c = make_cell({0.05}, 0, 1, 1, 60, 0.05);
    SphereXcInputs in = inputs_of(c);
    in.ZNUC = {90.0};  // 0.03 ∛90 = 0.134 > 0.05
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { VEXCH(in, c.rho, c.pot, 1); });
    EXPECT_TRUE(st.stopped);
    EXPECT_EQ(st.message, "<VEXCH>:RCUT>SMT NOT ASSUMED");
}

}  // namespace
}  // namespace potential

namespace potential {
namespace {

// A spherical density with gradient corrections: the full angular pipeline
// (derivative expansions, synthesis, spin reduction, projection) must give
// the functional of the radial density and its radial derivatives.
TEST(SphereXc, GradientCorrectedSphericalDensityMatchesTheRadialForm) {
    for (int nspin : {1, 2}) {
        Cell c = make_cell({3.0}, 2, nspin, 1, 900, 0.012);
        const double split = nspin == 2 ? 0.3 : 0.0;
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= 900; ++i) {
                const double r = c.meshes.r(i, 0);
                const double w = nspin == 1 ? 1.0 : (s == 0 ? 0.5 + split / 2 : 0.5 - split / 2);
                c.rho.RHO_MT(i, 0, 0, s, 0) = S4PI * w * 2.0 * std::exp(-2.0 * r);
            }
        SphereXcInputs in = inputs_of(c, 5, 2);
        in.ZNUC = {1.0};
        const harmonics::GauntTable gnt = harmonics::make_gaunt_table(3);
        in.gaunt = &gnt;
        VEXCH(in, c.rho, c.pot, 1);
        for (int i : {500, 650, 800}) {
            const double r = c.meshes.r(i, 0), rho = 2.0 * std::exp(-2.0 * r);
            const double up = nspin == 1 ? 0.5 : 0.5 + split / 2, dn = 1.0 - up;
            const xc::SpinDensities pt =
                xc::spherical_point(up * rho, dn * rho, -2 * up * rho, -2 * dn * rho, 4 * up * rho, 4 * dn * rho, r);
            const xc::XcValues v = xc::EXCVXC(pt, 5, 2);
            EXPECT_NEAR(c.pot.V_MT(i, 0, 0, 0, 0).real() / S4PI, v.vxc_up, 1e-5 * std::fabs(v.vxc_up)) << nspin << " " << r;
            if (nspin == 2) {
                EXPECT_NEAR(c.pot.V_MT(i, 0, 0, 1, 0).real() / S4PI, v.vxc_dn, 1e-5 * std::fabs(v.vxc_dn)) << r;
            }
        }
    }
}

// With gradient corrections the density, its derivatives and the
// projection of a run of radial shells come from matrix products; they must
// give the direction-by-direction form (each direction's density summed over
// the components, its derivatives synthesised from the expansions, a fresh
// evaluation, w v conj(y) added onto what the array held) to rounding.  Two
// atoms, complex components of every l and m, both direction meshes (inner
// and outer shells), one and two spins, potential and energy.
TEST(SphereXc, GradientCorrectedShellsEqualTheDirectionByDirectionForm) {
    const int L = 3, nrad = 40, nlm = (L + 1) * (L + 1);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(L + 1);
    for (int nspin : {1, 2})
        for (int mode : {1, 2}) {
            Cell c = make_cell({2.0}, L, nspin, 1, nrad, 0.08, 2);
            for (int a = 0; a < 2; ++a)
                for (int s = 0; s < nspin; ++s)
                    for (int i = 0; i <= nrad; ++i) {
                        const double r = c.meshes.r(i, 0), g = std::exp(-r);
                        for (int lm = 0; lm < nlm; ++lm) {
                            const double x = std::sin(1.3 * lm + 0.7 * s + 0.9 * a);
                            const int comp = c.comps.component(lm + 1, a);
                            c.rho.RHO_MT(i, comp, a, s, 0) =
                                lm == 0 ? cplx{S4PI * (0.4 + 0.1 * s + 0.05 * a) * g, 0.0}
                                        : cplx{0.03 * x, 0.02 * std::cos(2.3 * lm + a)} * r * g;
                            c.pot.V_MT(i, comp, a, s, 0) = cplx{0.1 * x, -0.05 * x};
                        }
                    }
            SphereXcInputs in = inputs_of(c, 5, 2);
            in.gaunt = &gnt;
            density::PotentialArrays want = c.pot;
            const double r2 = 0.3 * std::cbrt(in.ZNUC[0]);
            bool both_meshes[2] = {false, false};
            for (int a = 0; a < 2; ++a) {
                const DensityDerivatives der = sphere_density_derivatives(c.layout, c.comps, c.meshes, 2.0, c.rho.RHO_MT, a, gnt);
                for (int i = 0; i <= nrad; ++i) {
                    const bool inner = c.meshes.r(i, 0) <= r2;
                    both_meshes[inner] = true;
                    const AngularMesh m = angular_mesh(inner ? 2 * L + 3 : 2 * (2 * L + 3));
                    std::vector<cplx> y(static_cast<std::size_t>(nlm));
                    for (std::size_t p = 0; p < m.dir.size(); ++p) {
                        harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], L, y);
                        for (int l = 0; l <= L; ++l)
                            for (int mm = -l; mm <= l; ++mm) y[static_cast<std::size_t>(l * l + l + mm)] *= density::i_power(l);
                        std::array<std::array<cplx, 2>, 2> pv{};
                        for (int s = 0; s < nspin; ++s)
                            for (int lm = 0; lm < nlm; ++lm)
                                pv[0][static_cast<std::size_t>(s)] +=
                                    c.rho.RHO_MT(i, c.comps.component(lm + 1, a), a, s, 0) * y[static_cast<std::size_t>(lm)];
                        xc::SpinDensities pt;
                        reduce_to_local_spins(pv, synthesize(der, i, y), nspin, 1, 1, pt);
                        const double up = pv[0][0].real(), last = pv[0][static_cast<std::size_t>(nspin - 1)].real();
                        const double nd = (up + last) * nspin / 2.0, mag = std::fabs(up - last);
                        pt.rho_up = std::max((nd + mag) / 2.0, 0.0);
                        pt.rho_dn = std::max((nd - mag) / 2.0, 0.0);
                        const xc::XcValues v = xc::EXCVXC(pt, 5, 2);
                        const double u1 = mode == 1 ? v.vxc_up : v.exc_up, u2 = mode == 1 ? v.vxc_dn : v.exc_dn;
                        const double un = nspin == 2 ? u2 : u1;
                        const bool magnetic = mag > 1e-14;
                        const double e1 = magnetic ? (up - last) / mag : 0.0;
                        for (int s = 0; s < nspin; ++s) {
                            const double sign = s == 0 ? 1.0 : -1.0;
                            const cplx wv = m.weight[p] * ((u1 + un) / 2.0 + (magnetic ? sign * e1 * (u1 - un) / 2.0 : 0.0));
                            for (int lm = 0; lm < nlm; ++lm)
                                want.V_MT(i, c.comps.component(lm + 1, a), a, s, 0) += wv * std::conj(y[static_cast<std::size_t>(lm)]);
                        }
                    }
                }
            }
            ASSERT_TRUE(both_meshes[0] && both_meshes[1]);
            VEXCH(in, c.rho, c.pot, mode);
            const std::vector<cplx>& got = c.pot.V_MT.data();
            double worst = 0.0, size = 0.0;
            for (std::size_t j = 0; j < got.size(); ++j) {
                worst = std::max(worst, std::abs(got[j] - want.V_MT.data()[j]));
                size = std::max(size, std::abs(want.V_MT.data()[j]));
            }
            EXPECT_GT(size, 0.1);
            EXPECT_LT(worst, 1e-12 * size) << "nspin " << nspin << " mode " << mode;
        }
}

// The room of the derivatives and of a run's values serves atom after atom:
// each atom's potential must be its own density's, bit for bit, whichever
// atom came before, also where one run of points holds an atom's whole mesh.
// Two atoms of one sort with their densities swapped must swap potentials.
TEST(SphereXc, GradientCorrectedAtomsDoNotReadTheAtomBefore) {
    const int L = 3, nlm = (L + 1) * (L + 1);
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(L + 1);
    // A sphere of 0.5 lies within the inner mesh's radius (0.6 here): its
    // 11 points are one run.
    struct Case {
        double smt;
        int nrad, nspin, mode;
    };
    for (const Case& k : {Case{0.5, 10, 1, 1}, Case{0.5, 10, 1, 2}, Case{0.5, 10, 2, 1}, Case{2.0, 40, 1, 1},
                          Case{2.0, 40, 2, 2}}) {
        std::array<density::PotentialArrays, 2> pot;
        Cell cells[2] = {make_cell({k.smt}, L, k.nspin, 1, k.nrad, 0.3, 2), make_cell({k.smt}, L, k.nspin, 1, k.nrad, 0.3, 2)};
        for (int swap = 0; swap < 2; ++swap) {
            Cell& c = cells[swap];
            for (int a = 0; a < 2; ++a) {
                const int which = a ^ swap;  // the density this atom gets
                for (int s = 0; s < k.nspin; ++s)
                    for (int i = 0; i <= k.nrad; ++i) {
                        const double r = c.meshes.r(i, 0), g = std::exp(-r);
                        for (int lm = 0; lm < nlm; ++lm) {
                            const int comp = c.comps.component(lm + 1, a);
                            const double x = std::sin(1.3 * lm + 0.7 * s + 1.9 * which);
                            c.rho.RHO_MT(i, comp, a, s, 0) =
                                lm == 0 ? cplx{S4PI * (0.4 + 0.1 * s + 0.3 * which) * g, 0.0}
                                        : cplx{0.03 * x, 0.02 * std::cos(2.3 * lm + which)} * r * g;
                        }
                    }
            }
            SphereXcInputs in = inputs_of(c, 5, 2);
            in.gaunt = &gnt;
            VEXCH(in, c.rho, c.pot, k.mode);
            pot[static_cast<std::size_t>(swap)] = c.pot;
        }
        const auto bits = [](const cplx& z) {
            return std::array<std::uint64_t, 2>{std::bit_cast<std::uint64_t>(z.real()), std::bit_cast<std::uint64_t>(z.imag())};
        };
        int compared = 0, differ = 0;
        for (int a = 0; a < 2; ++a)
            for (int s = 0; s < k.nspin; ++s)
                for (int i = 0; i <= k.nrad; ++i)
                    for (int lm = 0; lm < nlm; ++lm) {
                        const cplx x = pot[0].V_MT(i, cells[0].comps.component(lm + 1, a), a, s, 0);
                        const cplx y = pot[1].V_MT(i, cells[1].comps.component(lm + 1, 1 - a), 1 - a, s, 0);
                        ++compared;
                        differ += bits(x) != bits(y);
                    }
        EXPECT_GT(compared, 0);
        EXPECT_EQ(differ, 0) << "nrad " << k.nrad << " nspin " << k.nspin << " mode " << k.mode;
        // The two atoms' potentials are not the same: the test tells them apart.
        EXPECT_NE(bits(pot[0].V_MT(3, 0, 0, 0, 0)), bits(pot[0].V_MT(3, 0, 1, 0, 0)));
    }
}


// Atoms of one sort go through the shells together and share the shell's
// table of the functional's keys.  Three atoms, the second the first's
// mirror image in z = 0 (nearly all of its keys are the first's bit for
// bit) and the third another density: each atom's potential and energy is
// that of a cell holding that atom alone, bit for bit, also with tables
// that served another cell before.
TEST(SphereXc, AtomsSharingTheShellTablesGiveTheOneAtomResults) {
    const int L = 3, nlm = (L + 1) * (L + 1), nrad = 40;
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(L + 1);
    const auto density_of = [&](Cell& c, int a, int which) {
        for (int i = 0; i <= nrad; ++i) {
            const double r = c.meshes.r(i, 0), g = std::exp(-r);
            for (int l = 0; l <= L; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * l + l + m;
                    const double mirror = which == 1 && (l + m) % 2 != 0 ? -1.0 : 1.0;
                    const double x = std::sin(1.3 * lm + 1.9 * (which == 2));
                    c.rho.RHO_MT(i, c.comps.component(lm + 1, a), a, 0, 0) =
                        lm == 0 ? cplx{S4PI * (0.4 + 0.2 * (which == 2)) * g, 0.0}
                                : mirror * cplx{0.03 * x, 0.02 * std::cos(2.3 * lm)} * r * g;
                }
        }
    };
    const auto tables = make_sphere_xc_tables();
    for (int mode : {1, 2}) {
        Cell other = make_cell({2.0}, L, 1, 1, nrad, 0.3, 2);
        density_of(other, 0, 2);
        density_of(other, 1, 0);
        SphereXcInputs prior = inputs_of(other, 5, 2);
        prior.gaunt = &gnt;
        prior.tables = tables;
        VEXCH(prior, other.rho, other.pot, mode);

        Cell three = make_cell({2.0}, L, 1, 1, nrad, 0.3, 3);
        for (int a = 0; a < 3; ++a) density_of(three, a, a);
        SphereXcInputs in = inputs_of(three, 5, 2);
        in.gaunt = &gnt;
        in.tables = tables;
        VEXCH(in, three.rho, three.pot, mode);
        for (int a = 0; a < 3; ++a) {
            Cell one = make_cell({2.0}, L, 1, 1, nrad, 0.3, 1);
            density_of(one, 0, a);
            SphereXcInputs alone = inputs_of(one, 5, 2);
            alone.gaunt = &gnt;
            VEXCH(alone, one.rho, one.pot, mode);
            int differ = 0;
            for (int i = 0; i <= nrad; ++i)
                for (int lm = 0; lm < nlm; ++lm) {
                    const cplx x = three.pot.V_MT(i, three.comps.component(lm + 1, a), a, 0, 0);
                    const cplx y = one.pot.V_MT(i, one.comps.component(lm + 1, 0), 0, 0, 0);
                    differ += std::bit_cast<std::uint64_t>(x.real()) != std::bit_cast<std::uint64_t>(y.real()) ||
                              std::bit_cast<std::uint64_t>(x.imag()) != std::bit_cast<std::uint64_t>(y.imag());
                }
            EXPECT_EQ(differ, 0) << "mode " << mode << " atom " << a;
        }
        // The mirror image's potential is not the first atom's.
        EXPECT_NE(three.pot.V_MT(20, three.comps.component(3, 0), 0, 0, 0),
                  three.pot.V_MT(20, three.comps.component(3, 1), 1, 0, 0));
    }
}

}  // namespace
}  // namespace potential
