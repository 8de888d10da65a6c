// The dynamical-matrix eigenproblem on a spring model of fcc.

#include "phonon_ptb/phonon_modes.h"

#include "engine/testing/run_until_stop.h"
#include "spring_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace phonon_ptb {
namespace {

using engine::testing::run_until_stop;
using namespace phonon_ptb::testing;

// eV per sqrt(Ry bohr^-2 amu^-1) with the engine's constants.
const double FACTOR = std::sqrt(kMassScaleSingle) * kEigenToEv;

struct Modes {
    std::vector<double> freq;
    std::vector<cplx> pol;
};

Modes solve(int natom, const std::vector<cplx>& D, const std::vector<double>& amas = masses()) {
    Modes m;
    const std::vector<int> isort = sorts_of(natom);
    PHN_DYNEIG(1, natom, D, isort, amas, {0, 0, 0}, m.freq, m.pol);
    return m;
}

// Reference values from data/fcc_spring_modes.py (eV); the three acoustic
// modes of the four-atom cell at q = 0 are zero.
TEST(PhononModes, SpringModelAgainstReference) {
    struct Case {
        int natom;
        Vec3 q;
        std::vector<double> freq;
    };
    const Case cases[] = {
        {1, {0, 0, 0}, {0, 0, 0}},
        {1, {1, 0, 0}, {2.528722875837014e-02, 2.528722875837014e-02, 3.576154186491801e-02}},
        {1, {.5, .5, .5}, {1.788077093245900e-02, 1.788077093245900e-02, 3.576154186491801e-02}},
        {1, {1, .5, 0}, {2.528722875837014e-02, 3.097040373351972e-02, 3.097040373351972e-02}},
        {1, {.3, .1, .2}, {1.090766485028479e-02, 1.329530663983331e-02, 2.165766083063558e-02}},
        {4, {0, 0, 0}, {0, 0, 0, 3.093484266034393e-02, 3.093484266034393e-02, 3.093484266034394e-02,
                        3.880719935029665e-02, 3.880719935029665e-02, 3.880719935029665e-02, 5.190835087618594e-02,
                        5.190835087618595e-02, 5.190835087618596e-02}},
        {4, {.5, 0, 0}, {2.044841543811146e-02, 2.044841543811148e-02, 2.528722875837014e-02, 2.744083381945294e-02,
                         2.744083381945294e-02, 3.880719935029663e-02, 3.880719935029663e-02, 3.880719935029665e-02,
                         4.156085857826099e-02, 4.156085857826100e-02, 4.752891837734681e-02, 4.752891837734682e-02}},
        {4, {.2, .3, .1}, {1.418069246949318e-02, 1.703749531930687e-02, 2.402883357584966e-02, 2.953434851441207e-02,
                           3.053457069832778e-02, 3.437110993279700e-02, 3.527765167770228e-02, 3.913828471077761e-02,
                           4.221422191828918e-02, 4.570876377800472e-02, 4.745609041491814e-02, 5.017794393170530e-02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.natom << " atoms, q = " << c.q[0] << " " << c.q[1] << " " << c.q[2]);
        const std::vector<cplx> D = spring_matrix(c.natom, c.q);
        const Modes m = solve(c.natom, D);
        const int n = 3 * c.natom;
        ASSERT_EQ(m.freq.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(m.pol.size(), static_cast<std::size_t>(n * n));
        // 1e-13 eV resolves the 1e-8 between the single-precision and the
        // decimal mass scale; the acoustic zeros are rounding only.
        for (int l = 0; l < n; ++l) {
            const double ref = c.freq[static_cast<std::size_t>(l)];
            EXPECT_NEAR(m.freq[static_cast<std::size_t>(l)], ref, ref == 0 ? 1e-8 : 1e-13) << l;
        }
        // Each polarization is a unit eigenvector of the mass-scaled matrix,
        // orthogonal to the others.
        const std::vector<int> isort = sorts_of(c.natom);
        for (int l = 0; l < n; ++l) {
            const double w = m.freq[static_cast<std::size_t>(l)] / FACTOR;
            for (int r = 0; r < n; ++r) {
                cplx he = 0;
                for (int s = 0; s < n; ++s) {
                    const double mr = masses()[static_cast<std::size_t>(isort[static_cast<std::size_t>(r / 3)] - 1)];
                    const double ms = masses()[static_cast<std::size_t>(isort[static_cast<std::size_t>(s / 3)] - 1)];
                    he += D[static_cast<std::size_t>(r + n * s)] / std::sqrt(mr * ms) * m.pol[static_cast<std::size_t>(s + n * l)];
                }
                EXPECT_NEAR(std::abs(he - w * std::abs(w) * m.pol[static_cast<std::size_t>(r + n * l)]), 0.0, 1e-10) << l << " " << r;
            }
            for (int k = 0; k < n; ++k) {
                cplx o = 0;
                for (int r = 0; r < n; ++r)
                    o += std::conj(m.pol[static_cast<std::size_t>(r + n * k)]) * m.pol[static_cast<std::size_t>(r + n * l)];
                EXPECT_NEAR(std::abs(o - cplx(k == l ? 1.0 : 0.0)), 0.0, 1e-10) << k << " " << l;
            }
        }
    }
}

// The closed forms at X: omega_L = sqrt(2) omega_T = sqrt(8 kappa / M); the
// four-atom cell folds X onto q = 0 (three X points: six T and three L).
TEST(PhononModes, ClosedFormsAtX) {
    const double wt = std::sqrt(4 * KAPPA / MASS_A) * FACTOR, wl = std::sqrt(8 * KAPPA / MASS_A) * FACTOR;
    const Modes one = solve(1, spring_matrix(1, {1, 0, 0}));
    EXPECT_NEAR(one.freq[0], wt, 1e-13);
    EXPECT_NEAR(one.freq[1], wt, 1e-13);
    EXPECT_NEAR(one.freq[2], wl, 1e-13);
    EXPECT_NEAR(one.freq[2], std::sqrt(2.0) * one.freq[0], 1e-13);
    const Modes four = solve(4, spring_matrix(4, {0, 0, 0}), {MASS_A, MASS_A});
    for (int l = 0; l < 12; ++l)
        EXPECT_NEAR(four.freq[static_cast<std::size_t>(l)], l < 3 ? 0.0 : l < 9 ? wt : wl, 1e-8) << l;
}

// Before scaling: parts of modulus <= 1e-5 become 0, the diagonal loses
// its imaginary part, the matrix is hermitised; 1.1e-5 enters.
TEST(PhononModes, CleaningBeforeScaling) {
    const Vec3 q{.2, .3, .1};
    const std::vector<cplx> clean = spring_matrix(4, q);
    std::vector<cplx> dirty = clean;
    dirty[at(0, 1, 0, 1, 4)] += cplx(0, 0.3);       // diagonal imaginary part
    dirty[at(1, 2, 1, 2, 4)] += cplx(0, -7.0);
    dirty[at(0, 1, 1, 3, 4)] += cplx(0.02, -0.01);  // non-Hermitian: averaged with its partner
    dirty[at(1, 3, 0, 1, 4)] -= cplx(0.02, 0.01);
    for (int a = 0; a < 3; ++a) {  // zero elements get parts at the flush limit
        dirty[at(a, 1, (a + 1) % 3, 1, 4)] = cplx(1e-5, -1e-5);
        dirty[at(a, 2, (a + 2) % 3, 2, 4)] = cplx(-1e-5, 0);
    }
    ASSERT_EQ(clean[at(0, 1, 1, 1, 4)], cplx(0));
    const Modes a = solve(4, clean), b = solve(4, dirty);
    for (std::size_t l = 0; l < 12; ++l) EXPECT_NEAR(a.freq[l], b.freq[l], 1e-14) << l;

    std::vector<cplx> enters = clean;
    enters[at(0, 1, 1, 1, 4)] = enters[at(1, 1, 0, 1, 4)] = 1.1e-5;
    const Modes c = solve(4, enters);
    double moved = 0;
    for (std::size_t l = 0; l < 12; ++l) moved = std::max(moved, std::abs(c.freq[l] - a.freq[l]));
    EXPECT_GT(moved, 1e-9);
}

// A negative eigenvalue is an unstable mode: minus the modulus, the order
// ascending; small negative acoustic eigenvalues stay negative.
TEST(PhononModes, UnstableModesAreNegative) {
    const Modes m = solve(1, spring_matrix(1, {1, 0, 0}, -KAPPA));
    const double wt = std::sqrt(4 * KAPPA / MASS_A) * FACTOR, wl = std::sqrt(8 * KAPPA / MASS_A) * FACTOR;
    EXPECT_NEAR(m.freq[0], -wl, 1e-13);
    EXPECT_NEAR(m.freq[1], -wt, 1e-13);
    EXPECT_NEAR(m.freq[2], -wt, 1e-13);
    std::vector<cplx> D = spring_matrix(1, {0, 0, 0});
    D[at(2, 1, 2, 1, 1)] = -4e-5;
    const Modes g = solve(1, D);
    EXPECT_NEAR(g.freq[0], -std::sqrt(4e-5 / MASS_A) * FACTOR, 1e-15);
    EXPECT_EQ(g.freq[1], 0.0);
}

TEST(PhononModes, GateAndStops) {
    const std::vector<int> isort = sorts_of(4);
    std::vector<double> freq{9.0};
    std::vector<cplx> pol{cplx(9.0)};
    // Not a dynmat run: nothing changes, even a broken matrix is not looked at.
    std::vector<cplx> D = spring_matrix(4, {.5, 0, 0});
    D[at(1, 2, 2, 3, 4)] = std::numeric_limits<double>::quiet_NaN();
    PHN_DYNEIG(0, 4, D, isort, masses(), {.5, 0, 0}, freq, pol);
    EXPECT_EQ(freq, std::vector<double>{9.0});

    // A non-finite element names the atom pair; a failed eigenproblem (here
    // a sort of mass zero) names q.  Neither leaves a spectrum behind.
    const auto nan = run_until_stop([&] { PHN_DYNEIG(1, 4, D, isort, masses(), {.5, 0, 0}, freq, pol); });
    EXPECT_TRUE(nan.stopped);
    EXPECT_NE(nan.printed.find("DYNQ) element of atoms 2 and 3, components (y,z) is not a finite number."),
              std::string::npos) << nan.printed;
    const auto massless = run_until_stop([&] {
        PHN_DYNEIG(1, 4, spring_matrix(4, {.5, 0, 0}), isort, std::vector<double>{MASS_A, 0.0}, {.5, 0, 0}, freq, pol);
    });
    EXPECT_TRUE(massless.stopped);
    EXPECT_NE(massless.printed.find("dynamical matrix at q =  0.5000000E+00 ,  0.0000000E+00 ,  0.0000000E+00"),
              std::string::npos) << massless.printed;
    EXPECT_NE(massless.printed.find("no phonon spectrum is written."), std::string::npos);
    EXPECT_EQ(freq, std::vector<double>{9.0});
    EXPECT_EQ(pol, std::vector<cplx>{cplx(9.0)});
}

}  // namespace
}  // namespace phonon_ptb
