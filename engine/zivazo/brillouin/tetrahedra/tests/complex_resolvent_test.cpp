// Complex resolvent weights of one tetrahedron against quadrature in every
// degeneracy pattern, their derivatives, snapping, floors, branch handling
// and the logarithm-tail helpers.
#include "tetrahedra/complex_resolvent.h"

#include "reference/close_corners_reference.h"
#include "reference/complex_resolvent_reference.h"
#include "reference/near_corners_reference.h"
#include "reference/centred_corners_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tetrahedra {
namespace {

// Corner weights (corner 1 included) from a block.
CornerBlockC corners_of(const CornerBlockC& b) { return {b[0] - b[1] - b[2] - b[3], b[1], b[2], b[3]}; }

void expect_close(cplx a, cplx b, double rel, const std::string& what) {
    EXPECT_LE(std::abs(a - b), rel * std::abs(b) + 1e-13) << what << ": " << a << " vs " << b;
}

TEST(ComplexResolvent, WeightsAndDerivativesMatchQuadratureInEveryPattern) {
    int index = 0;
    for (const auto& c : kComplexResolventReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        CornerBlockC out, out2, out0, zero;
        TTR_CRESWGT(e, 1.0, c.z, out, out2, 1);
        TTR_CRESWGT(e, 1.0, c.z, out0, zero, 0);
        const auto w = corners_of(out), dw = corners_of(out2), w0 = corners_of(out0);
        // A distinct corner close to an equal pair costs the one-pair closed
        // form some digits through 1/(b - a).
        double closest = 1.0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                if (e[i] != e[j]) closest = std::min(closest, std::abs(e[i] - e[j]));
        const double rel = closest < 1e-3 ? 1e-6 : 1e-7;
        for (int i = 0; i < 4; ++i) {
            const std::string what = "case " + std::to_string(index) + " corner " + std::to_string(i + 1);
            expect_close(w[i], c.w[i], rel, what);
            expect_close(dw[i], c.dw[i], rel, what + " derivative");
            expect_close(w0[i], w[i], 1e-10, what + " mode 0");
            EXPECT_EQ(zero[i], cplx(0.0)) << what;
        }
        ++index;
    }
}

// Two or three corners 1e-4 down to 1e-8 apart, against the exact weights
// (30 digits).  Three error sources, each with its own bound:
//  - corners within 1e-5 are made equal, which moves a weight by about
//    gap / |z - e| (first order in the gap);
//  - two distinct corners just above that gap keep full accuracy: the
//    all-distinct sum has one small difference per term and its series;
//  - three distinct corners just above it lose digits in that sum (two small
//    factors in one denominator), about 1e-16 |z - e|^2 / gap^2 relative.
TEST(ComplexResolvent, NearlyEqualCornersAgainstExactWeights) {
    for (const auto& c : kCloseCornersReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        double dmin = 1e300;
        for (const auto& v : e) dmin = std::min(dmin, std::abs(c.z - v));
        const bool snapped = c.gap <= 1e-5;
        EXPECT_EQ(resolvent_equal_pairs(e), snapped ? (c.close == 3 ? 3 : 1) : 0) << c.gap;
        double bound = 1e-9;
        if (snapped)
            bound = 2.0 * c.gap / dmin;
        else if (c.close == 3)
            bound = 1e-14 / (c.gap * c.gap);
        CornerBlockC out, out2, out0, zero;
        TTR_CRESWGT(e, 1.0, c.z, out, out2, 1);
        TTR_CRESWGT(e, 1.0, c.z, out0, zero, 0);
        const auto w = corners_of(out), dw = corners_of(out2), w0 = corners_of(out0);
        for (int i = 0; i < 4; ++i) {
            const std::string what = "gap " + std::to_string(c.gap) + ", " + std::to_string(c.close) +
                                     " close corners, z " + std::to_string(c.z.imag()) + "i, corner " +
                                     std::to_string(i + 1);
            expect_close(w[i], c.w[i], bound, what);
            expect_close(w0[i], c.w[i], bound, what + " mode 0");
            expect_close(dw[i], c.dw[i], bound, what + " derivative");
        }
    }
}

// Corners 1.4e-5 to 3.5e-5 apart against a spread of 0.04 to 0.1 (a band
// of a magnet with spin-orbit coupling at Matsubara energies), above the
// gap that makes them equal: the weights to 1e-11 and their derivatives to
// 1e-10 of the exact ones (80 digits), from the corners themselves and
// from prepared corners, with and without the floor of repeated values.
TEST(ComplexResolvent, NearlyCoincidingCornersKeepTheirDigits) {
    const ResolventRules unfloored{25, false};
    for (const auto& c : kNearCornersReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        const ResolventCorners prepared = resolvent_corners(e);
        for (const ResolventRules& rules : {ResolventRules{}, unfloored})
            for (int mode : {0, 1})
                for (bool from_prepared : {false, true}) {
                    CornerBlockC out, out2;
                    if (from_prepared)
                        resolvent_weights(prepared, 0.5, c.z, out, out2, mode, rules);
                    else
                        TTR_CRESWGT(e, 0.5, c.z, out, out2, mode, rules);
                    const auto w = corners_of(out), dw = corners_of(out2);
                    for (int i = 0; i < 4; ++i) {
                        const std::string what = std::string(c.name) +
                                                 (rules.floor_repeated ? ", floored" : ", unfloored") + ", mode " +
                                                 std::to_string(mode) +
                                                 (from_prepared ? ", prepared" : "") + ", corner " + std::to_string(i + 1);
                        EXPECT_LE(std::abs(w[i] - 0.5 * c.w[i]), 1e-11 * std::abs(0.5 * c.w[i])) << what;
                        if (mode == 1) {
                            EXPECT_LE(std::abs(dw[i] - 0.5 * c.dw[i]), 1e-10 * std::abs(0.5 * c.dw[i])) << what;
                        }
                    }
                }
    }
}

// A corner exactly on the centre of its group of close corners has no
// offset from it, and its differences take the polynomials of the others
// alone: all corners in one group (energy far from them) and three close
// corners beside a distant one (energy between), the weights to 1e-11 and
// their derivatives to 1e-10 of the exact ones (80 digits), both modes,
// from the corners and from prepared corners.
TEST(ComplexResolvent, CornerOnTheCentreOfItsGroupKeepsItsDigits) {
    for (const auto& c : kCentredCornersReference) {
        const CornerBlockC e{c.e[0], c.e[1], c.e[2], c.e[3]};
        const ResolventCorners prepared = resolvent_corners(e);
        for (int mode : {0, 1})
            for (bool from_prepared : {false, true}) {
                CornerBlockC out, out2;
                if (from_prepared)
                    resolvent_weights(prepared, 0.5, c.z, out, out2, mode);
                else
                    TTR_CRESWGT(e, 0.5, c.z, out, out2, mode);
                const auto w = corners_of(out), dw = corners_of(out2);
                for (int i = 0; i < 4; ++i) {
                    const std::string what = std::string(c.name) + ", mode " + std::to_string(mode) +
                                             (from_prepared ? ", prepared" : "") + ", corner " + std::to_string(i + 1);
                    EXPECT_LE(std::abs(w[i] - 0.5 * c.w[i]), 1e-11 * std::abs(0.5 * c.w[i])) << what;
                    if (mode == 1) {
                        EXPECT_LE(std::abs(dw[i] - 0.5 * c.dw[i]), 1e-10 * std::abs(0.5 * c.dw[i])) << what;
                    }
                }
            }
    }
}

TEST(ComplexResolvent, QuotedDistinctCornersAndTheScale) {
    const CornerBlockC e{cplx(0.1, 0.01), cplx(-0.3, 0.02), cplx(0.5, 0), cplx(0.9, 0.03)};
    CornerBlockC out, out2;
    TTR_CRESWGT(e, 2.0, {0.2, 0.4}, out, out2, 1);
    const CornerBlockC quoted{{{-0.394899, -2.084245}, {0.027128, -0.544821}, {-0.151299, -0.519090}, {-0.205976, -0.462990}}};
    const CornerBlockC quoted2{{{3.726041, -1.299808}, {1.037167, 0.111320}, {0.913959, -0.537976}, {0.659390, -0.644715}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(std::abs(out[i] - 2.0 * quoted[i]), 2e-6) << i;
        EXPECT_LT(std::abs(out2[i] - 2.0 * quoted2[i]), 2e-6) << i;
    }
    EXPECT_LT(std::abs(out[0] - out[1] - out[2] - out[3] - 2.0 * cplx(-0.064752, -0.557345)), 2e-6);
}

TEST(ComplexResolvent, EqualCornersSnappingAndFloor) {
    const cplx z{0.2, 0.4};
    CornerBlockC out, out2, ref, ref2;
    // All equal.
    TTR_CRESWGT({0.3, 0.3, 0.3, 0.3}, 1.5, z, out, out2, 1);
    expect_close(out[0], 1.5 / (z - 0.3), 1e-15, "all equal");
    expect_close(out[2], 1.5 / (4.0 * (z - 0.3)), 1e-15, "all equal corner");
    expect_close(out2[0], -1.5 / ((z - 0.3) * (z - 0.3)), 1e-15, "all equal derivative");
    // Within 1e-5 absolute, or relative for large values: the snapped case.
    struct Case {
        CornerBlockC e, as;
    };
    const Case cases[] = {
        {{0.1, 0.1 + 5e-6, 0.5, 0.9}, {0.1, 0.1, 0.5, 0.9}},
        {{1000.0, 1000.005, 999.0, 1001.0}, {1000.0, 1000.0, 999.0, 1001.0}},
        {{0.0, 0.4, 0.5, 0.9}, {1e-8, 0.4, 0.5, 0.9}},
        {{-1e-9, 0.4, 0.5, 0.9}, {1e-8, 0.4, 0.5, 0.9}},
    };
    for (const auto& c : cases) {
        TTR_CRESWGT(c.e, 1.0, z, out, out2, 1);
        TTR_CRESWGT(c.as, 1.0, z, ref, ref2, 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i], ref[i]) << c.e[1];
            EXPECT_EQ(out2[i], ref2[i]) << c.e[1];
        }
    }
    // 1e-6 and 1.5e-5 are neither absolutely nor relatively close.
    TTR_CRESWGT({1e-6, 1.5e-5, 0.5, 0.9}, 1.0, z, out, out2, 0);
    TTR_CRESWGT({1e-6, 1e-6, 0.5, 0.9}, 1.0, z, ref, ref2, 0);
    EXPECT_NE(out[1], ref[1]);
}

TEST(ComplexResolvent, SeriesAndClosedFormMeetAtTheSwitch) {
    // |x12| = delta / 0.4 crosses 0.025 at delta = 0.01.
    auto at = [](double delta, int mode) {
        const CornerBlockC e{0.3, 0.3 + delta, -0.4, 0.8};
        CornerBlockC out, out2;
        TTR_CRESWGT(e, 1.0, cplx(0.3 + delta, 0.4), out, out2, mode);
        return std::pair{out, out2};
    };
    const auto below = at(0.01 * (1 - 1e-9), 1), above = at(0.01 * (1 + 1e-9), 1);
    for (int i = 0; i < 4; ++i) {
        expect_close(below.first[i], above.first[i], 1e-8, "weights");
        expect_close(below.second[i], above.second[i], 1e-8, "derivatives");
    }
}

TEST(ComplexResolvent, EnergyOnACornerValueStaysFinite) {
    CornerBlockC out, out2;
    for (const CornerBlockC& e : {CornerBlockC{0.2, 0.2, 0.7, 0.7}, CornerBlockC{0.2, 0.2, 0.2, 0.7},
                                  CornerBlockC{0.2, 0.5, 0.7, -0.1}, CornerBlockC{0.2, 0.2, 0.7, -0.1},
                                  CornerBlockC{0.2, 0.2, 0.2, 0.2}}) {
        TTR_CRESWGT(e, 1.0, 0.2, out, out2, 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].real()) && std::isfinite(out[i].imag()));
            EXPECT_TRUE(std::isfinite(out2[i].real()) && std::isfinite(out2[i].imag()));
        }
    }
}

TEST(ComplexResolvent, FarEnergyAndPermutedCorners) {
    CornerBlockC out, out2;
    TTR_CRESWGT({0.1, -0.3, 0.5, 0.9}, 1.0, 10000.0, out, out2, 0);
    EXPECT_NEAR(out[0].real(), 1.00003e-4, 1e-9);
    EXPECT_NEAR(out[1].real(), 2.5e-5, 1e-8);
    const CornerBlockC e{cplx(0.1, 0.01), cplx(-0.3, 0.02), cplx(0.5, 0), cplx(0.9, 0.03)};
    std::array<int, 4> perm{0, 1, 2, 3};
    CornerBlockC base;
    TTR_CRESWGT(e, 1.0, {0.2, 0.4}, base, out2, 0);
    const auto w = corners_of(base);
    while (std::next_permutation(perm.begin(), perm.end())) {
        CornerBlockC ep, o;
        for (int i = 0; i < 4; ++i) ep[i] = e[perm[i]];
        TTR_CRESWGT(ep, 1.0, {0.2, 0.4}, o, out2, 0);
        const auto wp = corners_of(o);
        for (int i = 0; i < 4; ++i) expect_close(wp[i], w[perm[i]], 1e-12, "permuted");
    }
}

TEST(ComplexResolvent, NamedKernelsAgree) {
    const CornerBlockC ep{cplx(0.1, 0.01), cplx(0.1, 0.01), cplx(0.5, 0), cplx(0.9, 0.03)};
    const cplx z{0.2, 0.4};
    EXPECT_EQ(TTR_CRES2(z, ep, 3, 4, 1), TTR_CRES3(z, ep, 3, 4, 1));
    const double h = 1e-6;
    const cplx numeric = (TTR_CRES3(z + h, ep, 4, 3, 1) - TTR_CRES3(z - h, ep, 4, 3, 1)) / (2 * h);
    expect_close(TTR_CRES4(z, ep, 4, 3, 1), numeric, 1e-7, "CRES4");
    CornerBlockC out, out2, out0, zero{1.0, 1.0, 1.0, 1.0};
    TTR_CRESWGT(ep, 0.5, z, out, out2, 0);
    TTR_CRESWGT0(ep, 0.5, z, out0, zero, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out0[i], out[i]);
        EXPECT_EQ(zero[i], cplx(0.0));
    }
    // The three-equal and two-pair kernels return weights with derivatives.
    CornerBlockC w, dw;
    TTR_CRESD3(z, {0.3, 0.3, 0.3, 0.8}, w, dw);
    TTR_CRESWGT({0.3, 0.3, 0.3, 0.8}, 1.0, z, out, out2, 1);
    expect_close(w[3], out[3], 1e-14, "CRESD3");
    expect_close(dw[3], out2[3], 1e-14, "CRESD3 derivative");
    TTR_CRESD22(z, {0.3, 0.3, 0.8, 0.8}, w, dw);
    TTR_CRESWGT({0.3, 0.3, 0.8, 0.8}, 1.0, z, out, out2, 1);
    expect_close(w[2], out[2], 1e-14, "CRESD22");
}

TEST(LogarithmTails, SumsAndTheirDerivatives) {
    const cplx x{0.3, 0.2};
    EXPECT_EQ(TTR_LOGTAIL(x, 5, 4, 0), cplx(0.0));
    EXPECT_LT(std::abs(TTR_LOGTAIL(x, 1, 30, 0) - cplx(-0.317439, -0.278300)), 1e-6);
    EXPECT_LT(std::abs(TTR_LOGTAILALT(x, 1, 30, 0) - cplx(0.274061, 0.152649)), 1e-6);
    EXPECT_LT(std::abs(TTR_LOGTAIL(x, 1, 60, 0) - std::log(1.0 - x)), 1e-14);
    EXPECT_LT(std::abs(TTR_LOGTAILALT(x, 1, 60, 0) - std::log(1.0 + x)), 1e-14);
    EXPECT_LT(std::abs(TTR_LOGTAIL(x, 4, 4, 3) + x / 4.0), 1e-16);
    EXPECT_LT(std::abs(TTR_LOGTAILALT(x, 4, 4, 3) + x / 4.0), 1e-16);
    EXPECT_LT(std::abs(TTR_LOGTAILDER(x, 4, 4, 3) + 0.25), 1e-16);
    const double h = 1e-6;
    for (int k : {0, 3, 5}) {
        const cplx d1 = (TTR_LOGTAIL(x + h, 4, 25, k) - TTR_LOGTAIL(x - h, 4, 25, k)) / (2 * h);
        const cplx d2 = (TTR_LOGTAILALT(x + h, 4, 25, k) - TTR_LOGTAILALT(x - h, 4, 25, k)) / (2 * h);
        EXPECT_LT(std::abs(TTR_LOGTAILDER(x, 4, 25, k) - d1), 1e-8 * (1 + std::abs(d1))) << k;
        EXPECT_LT(std::abs(TTR_LOGTAILALTDER(x, 4, 25, k) - d2), 1e-8 * (1 + std::abs(d2))) << k;
    }
}

// The tails sum both parts side by side; the bits must be those of the
// complex arithmetic the kernels were written in, also where a power
// overflows and the complex product rescues its infinities (a product
// taken as the plain formula alone gives NaN there), for negative starting
// powers and both signs.
TEST(LogarithmTails, AreTheComplexArithmeticBitForBit) {
    auto plain = [](cplx x, int lo, int hi, int k, bool alternating) {
        cplx sum(0.0);
        if (hi < lo) return sum;
        cplx t(1.0);
        for (int i = 0; i < std::abs(lo - k); ++i) t = t * x;
        if (lo - k < 0) t = cplx(1.0) / t;
        if (alternating && lo % 2 != 0) t = -t;
        for (int n = lo; n <= hi; ++n) {
            sum += t / static_cast<double>(n);
            t = alternating ? -(t * x) : t * x;
        }
        return -sum;
    };
    // Bit for bit, except that a not-a-number part only has to be one on
    // both sides: the sign the processor gives a NaN made by an invalid
    // operation is not defined, and differs between builds of one source.
    auto same_part = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    auto same = [&](cplx a, cplx b) { return same_part(a.real(), b.real()) && same_part(a.imag(), b.imag()); };
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        cplx x;
        int lo, hi, k;
    } cases[] = {
        {{0.3, 0.2}, 1, 30, 0},     {{0.024, -0.0031}, 4, 30, 3}, {{-1e-9, 3e-10}, 3, 30, 2},
        {{-0.0, 0.0}, 4, 30, 3},    {{0.7, -0.7}, 1, 60, 0},      {{2.0, 0.5}, 2, 8, 5},
        {{1e30, 1e30}, 4, 30, 3},   {{-1e200, 3.0}, 1, 6, 0},     {{inf, 1.0}, 1, 3, 0},
    };
    for (const auto& c : cases)
        for (bool alternating : {false, true}) {
            const cplx got = alternating ? TTR_LOGTAILALT(c.x, c.lo, c.hi, c.k) : TTR_LOGTAIL(c.x, c.lo, c.hi, c.k);
            const cplx want = plain(c.x, c.lo, c.hi, c.k, alternating);
            EXPECT_TRUE(same(got, want)) << c.x << " " << c.lo << ".." << c.hi << " k " << c.k << " alternating "
                                         << alternating << ": " << got << " against " << want;
        }
    // The series stop once the terms can no longer change the sum: over the
    // arguments of the kernels' series (|x| up to the switch and beyond it
    // to 1), parts of very different size, a part of exactly zero, and
    // moduli just below 1, where the terms shrink slowly; a stop one term
    // early or a bound taken from the wrong part changes a last bit here.
    std::mt19937 gen(51u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const struct {
        double scale, imag_share;
        int lo, hi, k;
    } sweeps[] = {
        {0.025, 1.0, 4, 30, 3},  {0.025, 1.0, 3, 30, 2}, {0.025, 1.0, 4, 30, 2}, {0.025, 1e-9, 4, 30, 3},
        {0.025, 0.0, 4, 30, 3},  {1e-6, 1.0, 4, 30, 3},  {0.3, 1.0, 4, 30, 3},   {0.7, 1.0, 1, 60, 0},
        {0.999, 0.0, 2, 200, 1}, {0.025, 1e6, 3, 30, 2},
    };
    for (const auto& w : sweeps)
        for (int i = 0; i < 300; ++i) {
            cplx x(w.scale * unit(gen), w.scale * w.imag_share * unit(gen));
            if (w.imag_share > 1.0) x = cplx(x.real() / w.imag_share, x.imag() / w.imag_share);
            for (bool alternating : {false, true}) {
                const cplx got = alternating ? TTR_LOGTAILALT(x, w.lo, w.hi, w.k) : TTR_LOGTAIL(x, w.lo, w.hi, w.k);
                const cplx want = plain(x, w.lo, w.hi, w.k, alternating);
                ASSERT_TRUE(same(got, want)) << x << " " << w.lo << ".." << w.hi << " k " << w.k << " alternating "
                                             << alternating << ": " << got << " against " << want;
            }
        }
}

// The weights' logarithm has the bits of std::log: a seeded sweep over the
// quotients of nearby denominators (moduli about 1, every quadrant, the
// parts in either order), the edges of the region the library takes its
// exact x^2 + y^2 - 1 in (larger part 0.5 and just below 1, |z|^2 near 0.5,
// the smaller part near 2^-53 and zero), and arguments outside it.
TEST(ResolventLog, HasTheBitsOfTheLibraryLogarithm) {
    auto same_part = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    auto check = [&](cplx z) {
        const cplx got = resolvent_log(z), want = std::log(z);
        return same_part(got.real(), want.real()) && same_part(got.imag(), want.imag());
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const cplx edges[] = {{0.5, 0.5},
                          {0.5, 0.0},
                          {std::nextafter(1.0, 0.0), 0.3},
                          {1.0, 0.3},
                          {0.6, std::sqrt(0.5 - 0.36)},
                          {0.6, std::nextafter(std::sqrt(0.5 - 0.36), 0.0)},
                          {0.9, 0x1p-53},
                          {0.9, std::nextafter(0x1p-53, 0.0)},
                          {-0.9, -0.0},
                          {0.0, 0.8},
                          {-0.3, 0.75},
                          {0.0, 0.0},
                          {inf, 0.5},
                          {0.7, nan},
                          {1e-310, 1e-310},
                          {3.0, -2.0}};
    for (const cplx& z : edges) EXPECT_TRUE(check(z)) << z << ": " << resolvent_log(z) << " against " << std::log(z);
    std::mt19937 gen(87u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const struct {
        double radius, spread, imag_share;
    } sweeps[] = {{1.0, 0.3, 1.0}, {1.0, 1e-3, 1.0}, {1.0, 1e-3, 1e-9}, {0.72, 0.02, 1.0}, {0.75, 0.25, 1.0}};
    for (const auto& w : sweeps)
        for (int i = 0; i < 20000; ++i) {
            const double r = w.radius + w.spread * unit(gen), t = 3.14159 * unit(gen) * w.imag_share;
            const cplx z(r * std::cos(t), r * std::sin(t));
            ASSERT_TRUE(check(z)) << z << ": " << resolvent_log(z) << " against " << std::log(z);
        }
}

// The weights alone (complex arithmetic: the twelve terms of distinct
// corners formed first, their series two at a time in one loop) have the
// bits of the values that the weights with derivatives carry (dual numbers,
// each term and series on its own): distinct corners, energies near (every
// term closed), far (every term a series) and between (both kinds, an odd
// number of series).
TEST(ComplexResolvent, WeightsAloneHaveTheBitsOfTheWeightsWithDerivatives) {
    std::mt19937 gen(88u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int series_mixed = 0;
    for (int c = 0; c < 400; ++c) {
        CornerBlockC e{};
        for (auto& v : e) v = cplx(0.3 * unit(gen), -0.05 - 0.05 * std::fabs(unit(gen)));
        ASSERT_EQ(resolvent_equal_pairs(e), 0);
        const double far = c % 4 == 0 ? 0.5 : c % 4 == 1 ? 5.0 : c % 4 == 2 ? 40.0 : 400.0;
        const cplx z(far * unit(gen), far * std::fabs(unit(gen)) + 0.01);
        CornerBlockC w0{}, w1{}, d0{}, d1{};
        TTR_CRESWGT(e, 0.25, z, w0, d0, 0);
        TTR_CRESWGT(e, 0.25, z, w1, d1, 1);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(0, std::memcmp(&w0[k], &w1[k], sizeof(cplx)))
                << "corner " << k << " z " << z << ": " << w0[k] << " against " << w1[k];
        series_mixed += far == 40.0;
    }
    EXPECT_GT(series_mixed, 0);
}

// Corners prepared once serve energy after energy with the bits of
// TTR_CRESWGT on the corners themselves: every degeneracy pattern of the
// reference table (complex corners) and real corners as the band part of
// the k-sum has them, at energies near and far, both modes, one prepared
// set for the whole run of energies.
TEST(ComplexResolvent, PreparedCornersHaveTheBitsOfTheWeightsAtEveryEnergy) {
    std::vector<CornerBlockC> sets;
    for (const auto& c : kComplexResolventReference) sets.push_back({c.e[0], c.e[1], c.e[2], c.e[3]});
    for (const auto& c : kNearCornersReference) sets.push_back({c.e[0], c.e[1], c.e[2], c.e[3]});
    std::mt19937 gen(91u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int c = 0; c < 40; ++c) {
        CornerBlockC e{};
        for (auto& v : e) v = 0.4 * unit(gen);
        if (c % 5 == 1) e[2] = e[0];
        if (c % 5 == 2) e[3] = e[2] = e[1];
        sets.push_back(e);
    }
    std::vector<cplx> energies;
    for (double far : {0.02, 0.5, 5.0, 40.0, 400.0})
        for (int n = 0; n < 3; ++n) energies.emplace_back(far * unit(gen), far * std::fabs(unit(gen)) + 0.01);
    int patterns[7] = {};
    for (std::size_t q = 0; q < sets.size(); ++q) {
        const CornerBlockC& e = sets[q];
        const ResolventCorners prepared = resolvent_corners(e);
        ++patterns[prepared.equal_pairs];
        for (const cplx z : energies)
            for (int mode : {0, 1}) {
                CornerBlockC w{}, d{}, wp{}, dp{};
                TTR_CRESWGT(e, 0.25, z, w, d, mode);
                resolvent_weights(prepared, 0.25, z, wp, dp, mode);
                // The weights alone against those the dual numbers carry
                // (each term on its own), where the corners are distinct.
                if (mode == 1 && prepared.equal_pairs == 0) {
                    CornerBlockC w0{}, d0{};
                    resolvent_weights(prepared, 0.25, z, w0, d0, 0);
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(0, std::memcmp(&w0[k], &wp[k], sizeof(cplx))) << "set " << q << " z " << z << " corner " << k;
                }
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(0, std::memcmp(&w[k], &wp[k], sizeof(cplx)))
                        << "set " << q << " z " << z << " mode " << mode << " corner " << k;
                    ASSERT_EQ(0, std::memcmp(&d[k], &dp[k], sizeof(cplx)))
                        << "set " << q << " z " << z << " mode " << mode << " corner " << k;
                }
            }
    }
    for (int count : {0, 1, 2, 3, 6}) EXPECT_GT(patterns[count], 0) << count << " equal pairs";
}

}  // namespace
}  // namespace tetrahedra

namespace {

using tetrahedra::cplx;
using tetrahedra::resolvent_divide;

// The weights' division has the bits of the complex division: parts of
// every magnitude with both signs, zeros of either sign, the range limits
// and just beyond, subnormal numbers, infinities and NaN, in every place.
TEST(ResolventDivide, HasTheBitsOfTheComplexDivision) {
    auto same_part = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    auto check = [&](cplx n, cplx d) {
        const cplx got = resolvent_divide(n, d), want = n / d;
        return same_part(got.real(), want.real()) && same_part(got.imag(), want.imag());
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double parts[] = {0.0,  -0.0, 1.0, -1.0, 3.0, -0.7, 1e-5, 0x1p-250, std::nextafter(0x1p-250, 0.0), 0x1p250,
                            std::nextafter(0x1p250, inf), -0x1p-250, 1e-310, 1e300, -1e-300, inf, -inf, nan};
    for (double a : parts)
        for (double b : parts)
            for (double c : parts)
                for (double d : parts)
                    EXPECT_TRUE(check({a, b}, {c, d})) << cplx(a, b) << " / " << cplx(c, d) << ": " << resolvent_divide({a, b}, {c, d})
                                                       << " against " << cplx(a, b) / cplx(c, d);
    std::mt19937_64 gen(51u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-260, 260), narrow(-8, 8);
    for (int i = 0; i < 200000; ++i) {
        auto part = [&](bool wide) { return std::ldexp(unit(gen), wide ? exponent(gen) : narrow(gen)); };
        const bool wide = i % 2 == 0;
        const cplx n(part(wide), part(wide)), d(part(wide), i % 7 == 0 ? 0.0 : part(wide));
        ASSERT_TRUE(check(n, d)) << n << " / " << d << ": " << resolvent_divide(n, d) << " against " << n / d;
    }
}

}  // namespace
