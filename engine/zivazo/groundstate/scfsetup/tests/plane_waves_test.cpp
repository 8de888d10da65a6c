// Plane-wave sets, the difference set and the Fourier components of the
// muffin-tin step function.

#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

namespace scfsetup {
namespace {

using lattice::operator*;
using lattice::operator+;

using engine::testing::CapturedOutput;
constexpr double PI = std::numbers::pi;
constexpr lattice::Mat3 UNIT{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

PlaneWaveInput simple_cubic(std::array<int, 3> n) {
    PlaneWaveInput in;
    in.nfftg = n;
    in.gbas = UNIT;
    in.par = 5.0;
    in.strain = UNIT;
    in.strain_inv = UNIT;
    return in;
}

TEST(PlaneWavesTest, SimpleCubicSetOrderAndCutoff) {
    CapturedOutput out;
    const auto pw = MAKEPLW(simple_cubic({8, 8, 8}));
    ASSERT_EQ(pw.NPLW, 122);
    EXPECT_NEAR(pw.ECUTPLW, 9.0 * std::pow(2.0 * PI / 5.0, 2), 1e-12);
    const std::array<int, 3> first[] = {{0, 0, 0},  {0, -1, 0}, {-1, 0, 0}, {0, 0, -1},
                                        {1, 0, 0},  {0, 1, 0},  {0, 0, 1},  {1, -1, 0}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pw.KVEC[static_cast<std::size_t>(i)], first[i]) << i;
    EXPECT_EQ(pw.KVEC[122], (std::array<int, 3>{0, 0, 3}));
    for (int i = 0; i <= pw.NPLW; ++i) EXPECT_EQ(pw.indg(pw.KVEC[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(pw.indg({4, 0, 0}), -1);
    EXPECT_EQ(pw.indg({2, 2, 2}), -1);  // length sqrt(12) > 3
    EXPECT_EQ(out.lines_containing(" Number of plane waves to be used     122"), 1);
    EXPECT_EQ(out.lines_containing(" Fast fourier transform divisions   8   8   8 "), 1);
}

TEST(PlaneWavesTest, DifferenceSetHoldsEveryDistinctDifferenceOnce) {
    CapturedOutput out;
    auto pw = MAKEPLW(simple_cubic({8, 8, 8}));
    PLW2MSH(pw);
    std::set<std::array<int, 3>> distinct;
    for (const auto& a : pw.KVEC)
        for (const auto& b : pw.KVEC) distinct.insert({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
    EXPECT_EQ(pw.NG2PLW + 1, static_cast<int>(distinct.size()));
    EXPECT_EQ(pw.G2PLW[0], (lattice::Vec3{0, 0, 0}));
    for (const auto& d : distinct) {
        ASSERT_LE(std::abs(d[0]), 6);
        const int k = pw.INDG2[pw.diff_index(d)];
        ASSERT_GE(k, 0);
        EXPECT_EQ(pw.G2PLW[static_cast<std::size_t>(k)], (lattice::Vec3{double(d[0]), double(d[1]), double(d[2])}));
    }
}

// The shifts that spare a row its columns are found on the threads for a
// large set: one thread and four number the differences alike and make
// each vector from the same pair.
TEST(PlaneWavesTest, ALargeSetsDifferencesAreTheSameOnAnyNumberOfThreads) {
    CapturedOutput out;
    const auto large = MAKEPLW(simple_cubic({46, 46, 46}));
    ASSERT_GT(26 * (large.NPLW + 1), 1 << 20);
    const int before = omp_get_max_threads();
    std::vector<PlaneWaves> made;
    for (const int threads : {1, 4}) {
        omp_set_num_threads(threads);
        made.push_back(large);
        PLW2MSH(made.back());
    }
    omp_set_num_threads(before);
    EXPECT_TRUE(made[0].INDG2 == made[1].INDG2);
    EXPECT_TRUE(made[0].G2PLW == made[1].G2PLW);
}

// The product's coefficients on the difference set, summed at a point, give
// conj(a(r)) b(r) of the two series summed there; single waves give single
// differences.
TEST(PlaneWavesTest, ProductOfTwoSeriesIsTheirProductInSpace) {
    CapturedOutput out;
    auto pw = MAKEPLW(simple_cubic({8, 8, 8}));
    PLW2MSH(pw);
    using cplx = std::complex<double>;
    const std::size_t n = static_cast<std::size_t>(pw.NPLW + 1);
    auto value = [](const std::vector<lattice::Vec3>& g, const std::vector<cplx>& c, const lattice::Vec3& r) {
        cplx s{};
        for (std::size_t k = 0; k < c.size(); ++k)
            s += c[k] * std::polar(1.0, 2 * PI * (g[k][0] * r[0] + g[k][1] * r[1] + g[k][2] * r[2]));
        return s;
    };
    std::vector<cplx> a(n), b(n), y;
    for (std::size_t k = 0; k < n; ++k) {
        a[k] = cplx(std::sin(0.7 * double(k) + 0.2), std::cos(1.3 * double(k))) / (1.0 + double(k));
        b[k] = cplx(std::cos(0.4 * double(k)), std::sin(2.1 * double(k) + 0.5)) / (1.0 + 0.5 * double(k));
    }
    FRC_PLWPROD(pw, a, b, y);
    ASSERT_EQ(y.size(), static_cast<std::size_t>(pw.NG2PLW + 1));
    for (const lattice::Vec3& r : {lattice::Vec3{0.1, 0.2, 0.3}, lattice::Vec3{0.77, -0.31, 0.05}}) {
        const cplx direct = std::conj(value(pw.GPLW, a, r)) * value(pw.GPLW, b, r);
        EXPECT_LT(std::abs(value(pw.G2PLW, y, r) - direct), 1e-12 * std::abs(direct));
    }

    struct Case {
        std::array<int, 3> g0, g1;
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{1, -1, 0}, {1, -1, 0}}, Case{{1, 0, 2}, {-2, 1, 0}}}) {
        std::vector<cplx> d0(n), d1(n);
        d0[static_cast<std::size_t>(pw.indg(c.g0))] = 1.0;
        d1[static_cast<std::size_t>(pw.indg(c.g1))] = 1.0;
        FRC_PLWPROD(pw, d0, d1, y);
        const int k = pw.INDG2[pw.diff_index({c.g1[0] - c.g0[0], c.g1[1] - c.g0[1], c.g1[2] - c.g0[2]})];
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], cplx(i == static_cast<std::size_t>(k) ? 1.0 : 0.0));
    }
}

// The product to the bit of the plain loop over every pair, the first
// factor's waves outside: the force terms and the dynamical matrix rely on
// that rounding.  Factors of widely spread sizes make any other order of a
// difference's products show in its last bits; zeros of the first factor
// are skipped; lists in the order of length, of a skew cell, and reversed.
TEST(PlaneWavesTest, ProductHasTheBitsOfThePlainPairLoop) {
    using cplx = std::complex<double>;
    struct Case {
        const char* name;
        std::array<int, 3> n;
        lattice::Mat3 gbas;
        bool reversed;
    };
    const Case cases[] = {
        {"simple cubic", {8, 8, 8}, UNIT, false},
        {"monoclinic", {8, 10, 8}, {{{1, 0, 0}, {0, 1.1, 0}, {0.3, 0, 1}}}, false},
        {"simple cubic, list reversed", {8, 8, 8}, UNIT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedOutput out;
        PlaneWaveInput in = simple_cubic(c.n);
        in.gbas = c.gbas;
        auto pw = MAKEPLW(in);
        if (c.reversed) {
            std::reverse(pw.KVEC.begin() + 1, pw.KVEC.end());
            std::reverse(pw.GPLW.begin() + 1, pw.GPLW.end());
        }
        PLW2MSH(pw);
        const std::size_t n = static_cast<std::size_t>(pw.NPLW + 1);
        std::vector<cplx> a(n), b(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double x = double(k);
            a[k] = k % 7 == 3 ? cplx{} : cplx(std::sin(0.7 * x + 0.2), std::cos(1.3 * x)) * std::pow(10.0, double(k % 5) - 2);
            b[k] = cplx(std::cos(0.4 * x), std::sin(2.1 * x + 0.5)) * std::pow(10.0, 1.0 - double(k % 3));
        }
        std::vector<cplx> want(static_cast<std::size_t>(pw.NG2PLW + 1)), y;
        for (std::size_t k1 = 0; k1 < n; ++k1) {
            if (a[k1] == cplx{}) continue;
            for (std::size_t k2 = 0; k2 < n; ++k2) {
                const auto& g1 = pw.KVEC[k1];
                const auto& g2 = pw.KVEC[k2];
                const int d = pw.INDG2[pw.diff_index({g2[0] - g1[0], g2[1] - g1[1], g2[2] - g1[2]})];
                want[static_cast<std::size_t>(d)] += b[k2] * std::conj(a[k1]);
            }
        }
        FRC_PLWPROD(pw, a, b, y);
        ASSERT_EQ(y.size(), want.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < y.size(); ++i) differ += y[i] == want[i] ? 0 : 1;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(PlaneWavesTest, TiesKeepTheExchangeSortsOrderAndDifferencesComeByTheirFirstPair) {
    // Stored densities rely on both orders.  A monoclinic cell has ties of
    // length between unrelated vectors as well as the +-g pairs.
    CapturedOutput out;
    PlaneWaveInput in = simple_cubic({8, 10, 8});
    in.gbas = {{{1, 0, 0}, {0, 1.1, 0}, {0.3, 0, 1}}};
    auto pw = MAKEPLW(in);
    PLW2MSH(pw);
    // The set in the order it is generated (g3 outer, g1 inner), sorted by
    // exchanges of strictly shorter later vectors.
    std::vector<std::array<int, 3>> k(pw.KVEC);
    std::sort(k.begin(), k.end(), [](const auto& a, const auto& b) {
        return std::array<int, 3>{a[2], a[1], a[0]} < std::array<int, 3>{b[2], b[1], b[0]};
    });
    const auto length = [&](const std::array<int, 3>& g) {
        return lattice::norm(double(g[0]) * in.gbas[0] + double(g[1]) * in.gbas[1] + double(g[2]) * in.gbas[2]);
    };
    for (std::size_t i = 0; i < k.size(); ++i)
        for (std::size_t j = i + 1; j < k.size(); ++j)
            if (length(k[j]) < length(k[i])) std::swap(k[i], k[j]);
    ASSERT_EQ(pw.KVEC, k);
    std::size_t ties = 0;
    for (std::size_t i = 1; i < k.size(); ++i) ties += length(k[i]) == length(k[i - 1]) ? 1 : 0;
    EXPECT_GT(ties, 50u);

    std::vector<std::array<int, 3>> first_seen;
    std::set<std::array<int, 3>> seen;
    for (const auto& a : pw.KVEC)
        for (const auto& b : pw.KVEC) {
            const std::array<int, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            if (seen.insert(d).second) first_seen.push_back(d);
        }
    ASSERT_EQ(pw.NG2PLW + 1, static_cast<int>(first_seen.size()));
    for (std::size_t i = 0; i < first_seen.size(); ++i) {
        ASSERT_EQ(pw.INDG2[pw.diff_index(first_seen[i])], static_cast<int>(i));
        const auto& d = first_seen[i];
        const lattice::Vec3 want = double(d[0]) * in.gbas[0] + double(d[1]) * in.gbas[1] + double(d[2]) * in.gbas[2];
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(pw.G2PLW[i][static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], 1e-12);
    }
}

// The difference set by the plain loop over every pair: each difference at
// its first pair (ig outer, jg inner), as GPLW(jg) - GPLW(ig).
void expect_differences_of_every_pair(const PlaneWaves& pw) {
    std::vector<int> indg2(pw.INDG2.size(), -1);
    std::vector<lattice::Vec3> g2;
    for (std::size_t ig = 0; ig < pw.KVEC.size(); ++ig)
        for (std::size_t jg = 0; jg < pw.KVEC.size(); ++jg) {
            const auto& a = pw.KVEC[ig];
            const auto& b = pw.KVEC[jg];
            const std::size_t k = pw.diff_index({b[0] - a[0], b[1] - a[1], b[2] - a[2]});
            if (indg2[k] != -1) continue;
            indg2[k] = static_cast<int>(g2.size());
            g2.push_back({pw.GPLW[jg][0] - pw.GPLW[ig][0], pw.GPLW[jg][1] - pw.GPLW[ig][1], pw.GPLW[jg][2] - pw.GPLW[ig][2]});
        }
    ASSERT_EQ(pw.NG2PLW + 1, static_cast<int>(g2.size()));
    EXPECT_TRUE(pw.INDG2 == indg2);
    EXPECT_TRUE(pw.G2PLW == g2);
}

TEST(PlaneWavesTest, DifferenceSetOfSkewAndStrainedCellsAndOfAHandMadeList) {
    // Rows visit only the columns a shift to an earlier row cannot account
    // for: the set must be the plain loop's, to the bit and in its order.
    struct Case {
        const char* name;
        std::array<int, 3> n;
        lattice::Mat3 gbas;
        double stretch;  // of direction 3 by the strain
    };
    const Case cases[] = {
        {"bcc (reciprocal of fcc)", {12, 12, 12}, {{{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}}, 1.0},
        {"hexagonal", {10, 10, 8}, {{{1, 0.5773502691896258, 0}, {0, 1.1547005383792517, 0}, {0, 0, 0.6}}}, 1.0},
        {"monoclinic, strained", {8, 10, 8}, {{{1, 0, 0}, {0, 1.1, 0}, {0.3, 0, 1}}}, 1.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneWaveInput in = simple_cubic(c.n);
        in.gbas = c.gbas;
        in.strain = {{{1, 0, 0}, {0, 1, 0}, {0, 0, c.stretch}}};
        in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.0 / c.stretch}}};
        CapturedOutput out;
        auto pw = MAKEPLW(in);
        PLW2MSH(pw);
        expect_differences_of_every_pair(pw);
    }
    // A list put together by hand, without the Miller index of its vectors,
    // and one whose index went stale: both still get every difference.
    CapturedOutput out;
    auto pw = MAKEPLW(simple_cubic({8, 8, 8}));
    std::reverse(pw.KVEC.begin() + 1, pw.KVEC.end());
    std::reverse(pw.GPLW.begin() + 1, pw.GPLW.end());
    PLW2MSH(pw);
    expect_differences_of_every_pair(pw);
    pw.INDG.clear();
    PLW2MSH(pw);
    expect_differences_of_every_pair(pw);
}

TEST(PlaneWavesTest, StrainChoosesTheSetAndVectorsAreStoredUnstrained) {
    auto in = simple_cubic({8, 8, 8});
    // Stretching reciprocal direction 3 shortens the allowed g3 range.
    in.strain = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.5}}};
    in.strain_inv = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.0 / 1.5}}};
    CapturedOutput out;
    const auto pw = MAKEPLW(in);
    for (std::size_t i = 0; i < pw.GPLW.size(); ++i) {
        const auto& k = pw.KVEC[i];
        ASSERT_LE(std::hypot(k[0], k[1], 1.5 * k[2]), 3.0 + 1e-9);
        EXPECT_NEAR(pw.GPLW[i][2], k[2], 1e-12);
    }
    in.istrn = 0;
    EXPECT_EQ(MAKEPLW(in).NPLW, 122);
}

TEST(PlaneWavesTest, NoSetWithoutPlaneWaveMethodAndNoneBelowFourDivisions) {
    auto in = simple_cubic({8, 8, 8});
    in.method = 1;
    auto pw = MAKEPLW(in);
    EXPECT_EQ(pw.NPLW, -1);
    PLW2MSH(pw);
    EXPECT_EQ(pw.NG2PLW, -1);
    in.method = 2;
    in.nfftg = {8, 2, 8};
    const auto r = engine::testing::run_until_stop([&] { MAKEPLW(in); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("at least 4"), std::string::npos);
}

TEST(PlaneWavesTest, DifferenceSetStopsOnAListThatDisagreesWithItsCount) {
    CapturedOutput out;
    const PlaneWaves good = MAKEPLW(simple_cubic({8, 8, 8}));
    struct Case {
        const char* name;
        void (*spoil)(PlaneWaves&);
        const char* message;
    };
    const Case cases[] = {
        {"a triple short", [](PlaneWaves& pw) { pw.KVEC.pop_back(); }, "Miller triples"},
        {"a vector short", [](PlaneWaves& pw) { pw.GPLW.pop_back(); }, "Miller triples"},
        {"count beyond the lists", [](PlaneWaves& pw) { ++pw.NPLW; }, "NPLW+1"},
        {"triple outside the box", [](PlaneWaves& pw) { pw.KVEC.back()[1] = 2 * pw.h[1] + 1; }, "outside the box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneWaves pw = good;
        c.spoil(pw);
        const auto r = engine::testing::run_until_stop([&] { PLW2MSH(pw); });
        EXPECT_TRUE(r.stopped);
        EXPECT_NE(r.printed.find("PLW2MSH"), std::string::npos);
        EXPECT_NE(r.printed.find(c.message), std::string::npos) << r.printed;
    }
}

SphereSet two_spheres() {
    SphereSet s;
    s.par = 6.0;
    s.vcell = 216.0;
    s.tau = {{0, 0, 0}, {0.5, 0.5, 0.5}};
    s.smt = {1.5, 1.2};
    return s;
}

TEST(StepFunctionTest, ZeroVectorGivesVolumes) {
    const auto s = two_spheres();
    const double v1 = 4.0 * PI / 3.0 * std::pow(1.5, 3), v2 = 4.0 * PI / 3.0 * std::pow(1.2, 3);
    EXPECT_NEAR(MTSTEP_FT(s, {0, 0, 0}, 0).real(), v1, 1e-12);
    EXPECT_EQ(MTSTEP_FT(s, {0, 0, 0}, 0).imag(), 0.0);
    EXPECT_NEAR(LIB_PHASES(s, {0, 0, 0}).real(), 216.0 - v1 - v2, 1e-12);
    const std::vector<lattice::Vec3> g2 = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_NEAR(MAKEPLW_WINT(s, g2)[0].real(), 216.0 - v1 - v2, 1e-12);
}

TEST(StepFunctionTest, SphereTermEqualsRadialQuadratureOfThePlaneWave) {
    // Integral over a sphere at t of exp(i k.r) = exp(i k.t) 4 pi int r^2 j0(kr) dr.
    const auto s = two_spheres();
    const lattice::Vec3 q{1.0, 2.0, -1.0};
    const double k = 2.0 * PI * std::sqrt(6.0) / s.par;
    const double r = s.smt[1];
    const int n = 2000;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double x = r * i / n;
        const double f = x == 0.0 ? 0.0 : x * x * std::sin(k * x) / (k * x);
        sum += f * (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0));
    }
    const double radial = 4.0 * PI * sum * (r / n) / 3.0;
    const auto phase = std::exp(std::complex<double>(0.0, 2.0 * PI * (0.5 + 1.0 - 0.5)));
    const auto v = MTSTEP_FT(s, q, 1);
    EXPECT_NEAR(v.real(), (radial * phase).real(), 1e-9);
    EXPECT_NEAR(v.imag(), (radial * phase).imag(), 1e-9);
    // The first root of tan(x) = x makes the term vanish.
    const double root = 4.493409457909064;
    const lattice::Vec3 qr{root * s.par / (2.0 * PI * s.smt[0]), 0, 0};
    EXPECT_NEAR(std::abs(MTSTEP_FT(s, qr, 0)), 0.0, 1e-12);
}

TEST(StepFunctionTest, CellSumIsTheVolumeLessEverySphereToTheBit) {
    // LIB_PHASES shares the sphere factor between atoms of one radius; the
    // sum must stay the one of the sphere terms taken atom by atom, also
    // where the radii alternate along the list.
    SphereSet s = two_spheres();
    s.tau = {{0, 0, 0}, {0.5, 0.5, 0.5}, {0.25, 0.1, 0.7}, {0.5, 0, 0.5}, {0.9, 0.3, 0.05}};
    s.smt = {1.5, 1.2, 1.2, 1.5, 1.2};
    const std::vector<lattice::Vec3> qs = {{0, 0, 0}, {1, 0, 0}, {1.0, 2.0, -1.0}, {-3.5, 0.25, 7.0}, {1e-12, 0, 0}};
    const std::vector<cplx> all = MAKEPLW_WINT(s, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) {
        const double x = 2.0 * PI * lattice::norm(qs[i]) / s.par;
        cplx direct = x <= 1e-10 ? cplx(s.vcell, 0.0) : cplx(0.0, 0.0);
        for (int a = 0; a < 5; ++a) direct -= MTSTEP_FT(s, qs[i], a);
        EXPECT_EQ(LIB_PHASES(s, qs[i]), direct) << i;
        EXPECT_EQ(all[i], direct) << i;
    }
    // The phase is the complex exponential's, to the bit.
    const lattice::Vec3 q{-3.5, 0.25, 7.0};
    const double r = s.smt[2], k = 2.0 * PI * lattice::norm(q) / s.par;
    const cplx phase = std::exp(cplx(0.0, 2.0 * PI * lattice::dot(q, s.tau[2])));
    EXPECT_EQ(MTSTEP_FT(s, q, 2), 4.0 * PI * (std::sin(k * r) - k * r * std::cos(k * r)) / (k * k * k) * phase);
}

TEST(StepFunctionTest, GradientFormVanishesAtZeroDifferenceAndMatchesComponents) {
    const auto s = two_spheres();
    const std::vector<lattice::Vec3> g2 = {{0, 0, 0}, {1, 1, 0}};
    const lattice::Vec3 q{1, 1, 0};
    for (int m : {-1, 0, 1}) EXPECT_EQ(std::abs(MTSTEP_FTGRAD(s, g2, q, m, 0)[1]), 0.0);
    // d = -q = (-1, -1, 0): s_-1 = (-1 + i)/sqrt 2, s_0 = 0.
    const auto gm = MTSTEP_FTGRAD(s, g2, q, -1, 0)[0];
    const auto expected = std::complex<double>(0.0, 2.0 * PI / s.par) * std::complex<double>(-1.0, 1.0) / std::sqrt(2.0) *
                          MTSTEP_FT(s, {-1, -1, 0}, 0);
    EXPECT_NEAR(std::abs(gm - expected), 0.0, 1e-12);
    EXPECT_EQ(std::abs(MTSTEP_FTGRAD(s, g2, q, 0, 0)[0]), 0.0);
}

}  // namespace
}  // namespace scfsetup
