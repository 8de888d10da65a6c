// Complex resolvent weights of one tetrahedron under the older engine's
// rules: divided-difference references in every degeneracy pattern (series
// and closed-form branches, corners that nearly coincide), the switch to
// the confluent differences of close corners, the linear-tetrahedron
// density of states at E + i0, continuity across the series switch,
// derivatives against finite differences, and the stops on an energy at a
// repeated corner value.
#include "tetra/complex_resolvent_older.h"

#include "engine/testing/run_until_stop.h"
#include "tetrahedra/occupation_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace devuzu6 {
namespace {

using namespace std::complex_literals;

struct ResolventCaseRef {
    const char* name;
    cplx e[4];
    cplx z;
    cplx w[4];   // corner weights, corner 1 included
    cplx dw[4];  // their z-derivatives
};
#include "complex_resolvent_reference.inc"

// Corner weights (corner 1 included) from a block.
CornerBlockC corners_of(const CornerBlockC& b) { return {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]}; }

double rel_error(cplx a, cplx b) { return std::abs(a - b) / std::abs(b); }

TEST(OlderComplexResolvent, WeightsAndDerivativesMatchDividedDifferencesInEveryPattern) {
    for (const auto& c : kResolventReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        for (int mode : {0, 1}) {
            CornerBlockC out, out2;
            TTR_CRESWGT(e, 0.5, c.z, out, out2, mode);
            const auto w = corners_of(out), dw = corners_of(out2);
            for (int i = 0; i < 4; ++i) {
                EXPECT_LT(rel_error(w[i], 0.5 * c.w[i]), 1e-11) << c.name << " mode " << mode << " corner " << i + 1;
                if (mode == 1)
                    EXPECT_LT(rel_error(dw[i], 0.5 * c.dw[i]), 1e-10) << c.name << " derivative, corner " << i + 1;
                else
                    EXPECT_EQ(out2[i], cplx(0.0)) << c.name;
            }
        }
    }
}

TEST(OlderComplexResolvent, FourEqualCornersGiveTheSingleResolvent) {
    const cplx e(0.3, 0.1), z(0.7, 0.2);
    const double share = 0.25;
    CornerBlockC out, out2;
    TTR_CRESWGT({e, e, e, e}, share, z, out, out2, 1);
    EXPECT_LT(rel_error(out[0], share / (z - e)), 1e-15);
    EXPECT_LT(rel_error(out2[0], -share / ((z - e) * (z - e))), 1e-15);
    for (int i = 1; i < 4; ++i) {
        EXPECT_LT(rel_error(out[i], share / (4.0 * (z - e))), 1e-15);
        EXPECT_LT(rel_error(out2[i], -share / (4.0 * (z - e) * (z - e))), 1e-15);
    }
}

TEST(OlderComplexResolvent, OtherModesGiveZeroExceptForFourEqualCorners) {
    const cplx e(0.3, 0.1), z(0.7, 0.2);
    CornerBlockC out, out2;
    TTR_CRESWGT({0.1, -0.2, 0.4, 0.9}, 1.0, z, out, out2, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i] + out2[i], cplx(0.0)) << i;
    TTR_CRESWGT({e, e, e, e}, 1.0, z, out, out2, -1);
    EXPECT_LT(rel_error(out[0], 1.0 / (z - e)), 1e-15);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out2[i], cplx(0.0)) << i;
}

// At E + i0 the weights' imaginary parts are -pi times the linear
// tetrahedron's density-of-states corner weights.
TEST(OlderComplexResolvent, ImaginaryPartAtTheRealAxisIsTheTetrahedronDensityOfStates) {
    struct Row {
        tetrahedra::Corner4 e;
        double energy;
    };
    const Row rows[] = {
        {{-0.2, 0.1, 0.35, 0.6}, -0.05}, {{-0.2, 0.1, 0.35, 0.6}, 0.2},  {{-0.2, 0.1, 0.35, 0.6}, 0.5},
        {{0.6, -0.2, 0.35, 0.1}, 0.3},   {{0.1, 0.1, 0.4, 0.7}, 0.25},   {{0.1, 0.4, 0.7, 0.1}, 0.55},
        {{0.1, 0.5, 0.1, 0.5}, 0.3},     {{0.1, 0.1, 0.1, 0.6}, 0.35},   {{0.6, 0.1, 0.6, 0.6}, 0.35},
    };
    for (const auto& r : rows) {
        const auto ref = tetrahedra::TTR_INTSEL(r.e, r.energy, 1.0, 'T');
        CornerBlockC out, out2;
        TTR_CRESWGT({r.e[0], r.e[1], r.e[2], r.e[3]}, 1.0, cplx(r.energy, 1e-12), out, out2, 0);
        const auto w = corners_of(out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(-w[i].imag() / M_PI, ref.dw[i], 2e-6 * ref.dos) << "E " << r.energy << " corner " << i + 1;
        EXPECT_NEAR(-out[0].imag() / M_PI, ref.dos, 2e-6 * ref.dos) << "E " << r.energy;
    }
}

// Each pattern with the energy placed so that its expansion variable lies
// just below and just above 0.025: series and closed form agree there (the
// closed form keeps about eight digits at the switch).
TEST(OlderComplexResolvent, SeriesAndClosedFormsMeetAtTheSwitch) {
    const cplx dir = std::polar(1.0, 1.1);
    struct Row {
        const char* name;
        CornerBlockC e;
        cplx anchor, gap;  // |gap / (z - anchor)| = 0.025 at the switch
    };
    const Row rows[] = {
        {"distinct", {0.01, 0.0, 0.5 + 0.1i, -0.4 + 0.05i}, 0.0, 0.01},
        {"one pair", {0.0, 0.0, 0.01 + 0.002i, 0.7 - 0.1i}, 0.01 + 0.002i, 0.01 + 0.002i},
        {"two pairs", {0.0, 0.0, 0.012, 0.012}, 0.012, 0.012},
        {"three equal", {0.0, 0.0, 0.0, 0.015 + 0.003i}, 0.015 + 0.003i, 0.015 + 0.003i},
    };
    for (const auto& r : rows) {
        for (int mode : {0, 1}) {
            CornerBlockC below, below2, above, above2;
            const double reach = std::abs(r.gap) / 0.025;
            TTR_CRESWGT(r.e, 1.0, r.anchor + reach * (1.0 + 1e-12) * dir, below, below2, mode);
            TTR_CRESWGT(r.e, 1.0, r.anchor + reach * (1.0 - 1e-12) * dir, above, above2, mode);
            for (int i = 0; i < 4; ++i) {
                EXPECT_LT(rel_error(below[i], above[i]), 1e-8) << r.name << " element " << i + 1;
                if (mode == 1) {
                    EXPECT_LT(rel_error(below2[i], above2[i]), 1e-8) << r.name << " derivative " << i + 1;
                }
            }
        }
    }
}

// Corners closer than a tenth of the spread take the confluent differences
// instead of the closed forms: the two meet at the switch (the closed forms
// keep about thirteen digits there), for a close pair of distinct corners
// and for a corner close to a pair.
TEST(OlderComplexResolvent, ClosedFormsAndConfluentDifferencesMeetAtTheCloseCornerSwitch) {
    struct Row {
        const char* name;
        CornerBlockC e;  // corner 2 moves from corner 1 towards corner 3
        double spread;   // the largest corner distance, which that keeps
    };
    const Row rows[] = {
        {"distinct", {0.1 - 0.001i, 0.1 - 0.001i, 0.03 - 0.001i, -0.05 - 0.001i}, 0.15},
        {"pair (1,4)", {-0.2 - 0.001i, -0.2 - 0.001i, -0.25 - 0.001i, -0.2 - 0.001i}, 0.05},
    };
    for (const auto& r : rows)
        for (int mode : {0, 1}) {
            CornerBlockC below = r.e, above = r.e;
            below[1] -= 0.1 * r.spread * (1.0 - 1e-9);
            above[1] -= 0.1 * r.spread * (1.0 + 1e-9);
            CornerBlockC wb, db, wa, da;
            TTR_CRESWGT(below, 1.0, 0.2i, wb, db, mode);
            TTR_CRESWGT(above, 1.0, 0.2i, wa, da, mode);
            for (int i = 0; i < 4; ++i) {
                EXPECT_LT(rel_error(wb[i], wa[i]), 1e-9) << r.name << " element " << i + 1;
                if (mode == 1) {
                    EXPECT_LT(rel_error(db[i], da[i]), 1e-9) << r.name << " derivative " << i + 1;
                }
            }
        }
}

TEST(OlderComplexResolvent, DerivativesMatchCentralDifferences) {
    const double h = 1e-5;
    for (const auto& c : kResolventReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        CornerBlockC out, out2, plus, minus, unused;
        TTR_CRESWGT(e, 1.0, c.z, out, out2, 1);
        for (const cplx step : {cplx(h, 0.0), cplx(0.0, h)}) {
            TTR_CRESWGT(e, 1.0, c.z + step, plus, unused, 0);
            TTR_CRESWGT(e, 1.0, c.z - step, minus, unused, 0);
            for (int i = 0; i < 4; ++i)
                EXPECT_LT(rel_error((plus[i] - minus[i]) / (2.0 * step), out2[i]), 1e-8) << c.name << " element " << i + 1;
        }
    }
}

// Without the floor an energy within 1e-8 of the single value of a
// three-equal tetrahedron drops the equal corners' logarithm, and on the
// value itself the single corner's term takes its limit: finite weights that
// join those of nearby energies.
TEST(OlderComplexResolvent, EnergyOnTheSingleValueOfThreeEqualCornersIsFinite) {
    const cplx t(0.1, 0.0), s(0.4, 0.02);
    for (int mode : {0, 1}) {
        CornerBlockC on, on2, near, near2;
        TTR_CRESWGT({t, t, s, t}, 1.0, s, on, on2, mode);
        TTR_CRESWGT({t, t, s, t}, 1.0, s + cplx(3e-9, 2e-9), near, near2, mode);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(on[i].real()) && std::isfinite(on[i].imag())) << i;
            EXPECT_LT(rel_error(on[i], near[i]), 1e-7) << "mode " << mode << " element " << i + 1;
        }
    }
}

TEST(OlderComplexResolvent, EnergyOnARepeatedValueStopsTheRun) {
    const cplx a(0.1, 0.01), b(0.5, 0.0);
    struct Row {
        CornerBlockC e;
        cplx z;
        int mode;
        const char* message;
    };
    const Row rows[] = {
        {{a, b, b, a}, a, 0, "MCTTRINT5_AEK22IDN, ERROR1"}, {{a, b, b, a}, b, 0, "MCTTRINT5_AEK22IDN, ERROR2"},
        {{b, a, b, a}, b, 0, "MCTTRINT5_AEK22IDN, ERROR1"}, {{a, b, b, a}, a, 1, "MCTTRINT5_DEK22IDN, ERROR1"},
        {{a, b, b, a}, b, 1, "MCTTRINT5_DEK22IDN, ERROR2"}, {{b, a, a, a}, a, 1, "MCTTRINT5_DEK3IDN, ERROR1"},
        {{b, a, a, a}, a, 0, "Error in subroutine ek3idn"},
    };
    for (const auto& r : rows) {
        const auto stop = engine::testing::run_until_stop([&] {
            CornerBlockC out, out2;
            TTR_CRESWGT(r.e, 1.0, r.z, out, out2, r.mode);
        });
        EXPECT_TRUE(stop.stopped) << r.message;
        EXPECT_EQ(stop.kind, engine::StopKind::fatal) << r.message;
        EXPECT_EQ(stop.message, r.message);
    }
    const auto stop = engine::testing::run_until_stop([&] {
        CornerBlockC out, out2;
        TTR_CRESWGT({b, a, a, a}, 1.0, a, out, out2, 0);
    });
    const std::vector<std::string> lines{" Error in subroutine ek3idn:",
                                         " Eigenvalue at corner 3        0.10000000      0.01000000",
                                         " is equal energy value z       0.10000000      0.01000000"};
    EXPECT_EQ(stop.lines(), lines);
}

TEST(OlderComplexResolvent, DegenerateKernelsStopOnTheirRepeatedValues) {
    const cplx a(0.1, 0.01), b(0.5, 0.0);
    CornerBlockC w, dw;
    EXPECT_EQ(engine::testing::run_until_stop([&] { TTR_CRESD22(a, {a, a, b, b}, w, dw); }).message,
              "MCTTRINT5_DEK22IDN, ERROR1");
    EXPECT_EQ(engine::testing::run_until_stop([&] { TTR_CRESD22(b, {a, a, b, b}, w, dw); }).message,
              "MCTTRINT5_DEK22IDN, ERROR2");
    EXPECT_EQ(engine::testing::run_until_stop([&] { TTR_CRESD3(a, {a, a, a, b}, w, dw); }).message,
              "MCTTRINT5_DEK3IDN, ERROR1");
    // Away from the values they give the weights of the whole routine.
    const cplx z(0.3, 0.2);
    CornerBlockC out, out2;
    TTR_CRESD3(z, {a, a, a, b}, w, dw);
    TTR_CRESWGT({a, a, a, b}, 1.0, z, out, out2, 1);
    EXPECT_LT(rel_error(w[3], out[3]), 1e-14);
    EXPECT_LT(rel_error(dw[3], out2[3]), 1e-14);
    TTR_CRESD22(z, {a, a, b, b}, w, dw);
    TTR_CRESWGT({a, a, b, b}, 1.0, z, out, out2, 1);
    EXPECT_LT(rel_error(w[2], out[2]), 1e-14);
    EXPECT_LT(rel_error(dw[2], out2[2]), 1e-14);
}

}  // namespace
}  // namespace devuzu6
