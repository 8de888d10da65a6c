// The screening inversion against the Thomas-Fermi dielectric function
// eps = 1 + kappa^2 / q^2 and, for full matrices, against the Dyson
// equation W = v + v chi W that the screened interaction obeys.

#include "phonon_ptb/screening_inversion.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace phonon_ptb {
namespace {

using lattice::Vec3;
constexpr double kPi = std::numbers::pi;

// Coulomb kernel 8 pi / k^2 of q + G (units 2 pi / a).
double kernel(const Vec3& g, double alat) {
    // The vector must not be zero, since the kernel divides by k^2. With alat = 2 pi the length is
    // used as it is: 0.2 gives 8 pi / 0.04.
    const double k = 2.0 * kPi * std::sqrt(lattice::dot(g, g)) / alat;
    return 8.0 * kPi / (k * k);
}

// Keeps the waves and the polarizability in the layout SCREEN reads. nplzmem is the leading
// dimension and may exceed the number of waves, which input() takes from qg.
struct Screening {
    std::vector<Vec3> qg;
    std::vector<cplx> plz;
    int nplzmem = 0, nspin = 1;
    ScreeningInput input(double alat, int lscreen = 1) const {
        ScreeningInput in;
        in.nplz = static_cast<int>(qg.size());
        in.nplzmem = nplzmem;
        in.qgplz = qg;
        in.plzmat = plz;
        in.nspin = nspin;
        in.alat = alat;
        in.lscreen = lscreen;
        return in;
    }
    cplx& chi(int i, int j, int s) {
        // Indices count from 1, the row runs fastest and the spin slowest: with nplzmem = 2,
        // chi(2, 1, 1) is entry 1 and chi(1, 2, 1) entry 2.
        return plz[static_cast<std::size_t>((i - 1) + nplzmem * ((j - 1) + nplzmem * (s - 1)))];
    }
};

TEST(ScreeningInversion, OneWaveGivesTheThomasFermiConstants) {
    // a = 2 pi, so k = |q + G|; chi = -N(EF) with kappa^2 = 8 pi N(EF) gives
    // eps = 1 + kappa^2 / q^2 = 1 + 0.25 / 0.04 = 7.25 and a screening
    // radius kappa = 0.5.
    Screening s{{{0.2, 0.0, 0.0}}, std::vector<cplx>(1), 1, 1};
    s.chi(1, 1, 1) = -0.25 / (8.0 * kPi);
    ScreeningMatrices out;
    const auto run = engine::testing::run_until_stop([&] { SCREEN(s.input(2.0 * kPi), out); });
    ASSERT_FALSE(run.stopped) << run.message;
    // The matrix out.eps holds the inverse of eps, hence 1 / 7.25; W is the bare kernel times it.
    EXPECT_NEAR(std::abs(out.eps(1, 1, 1) - 1.0 / 7.25), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(out.w(1, 1, 1) - 8.0 * kPi / 0.04 / 7.25), 0.0, 1e-10);
    const std::vector<std::string> expected = {
        " From Pi( 1, 1) found  response constants --->",
        " Q=|q+G|  length (2pi/a) = ( 0.2000000E+00, 0.0000000E+00)",
        " Screened radius (2pi/a) = ( 0.5000000E+00, 0.0000000E+00)",
        " Sqrt(Q^2+Ksc^2) (2pi/a) = ( 0.5385165E+00, 0.0000000E+00)",
        " Dielectric Constant     = ( 0.7250000E+01, 0.0000000E+00)",
    };
    EXPECT_EQ(run.lines(), expected);
}

// W is put back into its own equation, so the test needs no second inversion to compare with.
TEST(ScreeningInversion, TheScreenedInteractionSolvesTheDysonEquation) {
    // Three members of different length in matrices of leading dimension 4;
    // with two spins both channels add.
    for (int nspin : {1, 2}) {
        SCOPED_TRACE("spins " + std::to_string(nspin));
        Screening s{{{0.3, 0.0, 0.0}, {-0.7, 0.0, 0.0}, {0.3, 1.0, 0.0}}, std::vector<cplx>(16 * nspin), 4, nspin};
        for (int sp = 1; sp <= nspin; ++sp)
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    s.chi(i, j, sp) = cplx(-0.004 * (i == j ? 3.0 : 0.5) / sp + 0.0007 * (i - j), 0.0003 * (i + 2 * j));
        const double alat = 5.0;
        ScreeningMatrices out;
        const auto run = engine::testing::run_until_stop([&] { SCREEN(s.input(alat), out); });
        ASSERT_FALSE(run.stopped) << run.message;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) {
                cplx vchiw = 0.0;
                for (int m = 1; m <= 3; ++m) {
                    cplx chi = 0.0;
                    for (int sp = 1; sp <= nspin; ++sp) chi += s.chi(r, m, sp);
                    vchiw += chi * out.w(m, c, 4);
                }
                // The kernel belongs to the row wave r. As the three lengths differ, taking it
                // from the column instead would show.
                const double v = kernel(s.qg[static_cast<std::size_t>(r - 1)], alat);
                const cplx dyson = (r == c ? v : 0.0) + v * vchiw;
                EXPECT_LT(std::abs(out.w(r, c, 4) - dyson), 1e-12 * v) << r << ", " << c;
            }
        // Five report lines for each of the three waves, with one spin as with two.
        EXPECT_EQ(run.lines().size(), 15u);
    }
}

TEST(ScreeningInversion, TheZeroWaveHasNoKernel) {
    // q = 0 with the zero wave and one star member: the zero wave's column
    // of eps is the unit column, so eps^-1(2, 2) = 1 / (1 - v chi(2, 2)).
    Screening s{{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, std::vector<cplx>(4), 2, 1};
    // The first column of chi is deliberately large: were it used with any kernel, eps(2, 1) would
    // no longer vanish and the (2, 2) element of the inverse would change.
    s.chi(1, 1, 1) = 0.3;
    s.chi(2, 1, 1) = 0.2;
    s.chi(1, 2, 1) = -0.01;
    s.chi(2, 2, 1) = -0.02;
    const double alat = 2.0 * kPi, v = 8.0 * kPi;
    for (int lscreen : {1, 0}) {
        SCOPED_TRACE("lscreen " + std::to_string(lscreen));
        ScreeningMatrices out;
        const auto run = engine::testing::run_until_stop([&] { SCREEN(s.input(alat, lscreen), out); });
        ASSERT_FALSE(run.stopped) << run.message;
        // The zero wave's diagonal is set to exactly 1e-14, and the report shows its reciprocal,
        // 0.1E+15, as the dielectric constant.
        EXPECT_EQ(out.eps(1, 1, 2), cplx(1e-14, 0.0));
        // v chi(2, 2) is -0.02 * 8 pi = -0.503, so the inverse is about 1 / 1.503 = 0.665,
        // whatever lscreen is.
        EXPECT_NEAR(std::abs(out.eps(2, 2, 2) - 1.0 / (1.0 + 0.02 * v)), 0.0, 1e-14);
        EXPECT_NEAR(std::abs(out.eps(2, 1, 2)), 0.0, 1e-15);
        EXPECT_EQ(out.w(1, 1, 2), cplx(0.0));
        EXPECT_EQ(out.w(1, 2, 2), cplx(0.0));
        if (lscreen == 1) {
            EXPECT_NEAR(std::abs(out.w(2, 2, 2) - v / (1.0 + 0.02 * v)), 0.0, 1e-12);
        } else {
            EXPECT_EQ(out.w(2, 2, 2), cplx(v, 0.0));  // the bare kernel
            EXPECT_EQ(out.w(2, 1, 2), cplx(0.0));
        }
        EXPECT_EQ(run.lines()[4], " Dielectric Constant     = ( 0.1000000E+15, 0.0000000E+00)");
    }
}

TEST(ScreeningInversion, WithoutShellsNothingIsTouched) {
    Screening s{{{0.2, 0.0, 0.0}}, std::vector<cplx>(1, 0.1), 1, 1};
    ScreeningInput in = s.input(5.0);
    in.lplz = 0;
    ScreeningMatrices out;
    // The old value 7 has to survive the call, which shows that the output is neither cleared nor
    // resized.
    out.epsinv = {cplx(7.0)};
    const auto run = engine::testing::run_until_stop([&] { SCREEN(in, out); });
    EXPECT_FALSE(run.stopped);
    EXPECT_TRUE(run.printed.empty());
    EXPECT_EQ(out.epsinv, std::vector<cplx>{cplx(7.0)});
    EXPECT_TRUE(out.scrw.empty());
}

TEST(ScreeningInversion, ASingularOrEmptyMatrixStops) {
    Screening singular{{{0.2, 0.0, 0.0}}, std::vector<cplx>(1), 1, 1};
    // With chi = 1 / v the single element 1 - v chi vanishes and there is nothing to divide by.
    singular.chi(1, 1, 1) = 1.0 / kernel({0.2, 0.0, 0.0}, 5.0);  // eps = 0
    // No waves at all although the leading dimension is 2; this must end in the same fatal stop as
    // the singular matrix.
    Screening empty{{}, std::vector<cplx>(4), 2, 1};
    for (const Screening* s : {&singular, &empty}) {
        ScreeningMatrices out;
        const auto stop = engine::testing::run_until_stop([&] { SCREEN(s->input(5.0), out); });
        ASSERT_TRUE(stop.stopped);
        EXPECT_EQ(stop.kind, engine::StopKind::fatal);
        EXPECT_EQ(stop.message, "<SCREEN>:: ERROR IN INVERSION");
    }
}

}  // namespace
}  // namespace phonon_ptb
