// The model matrices and bands against closed forms: the s band of the
// simple cubic lattice, graphene with and without a sublattice mass, the
// spin-orbit levels of a p shell, the Zeeman splitting, the acoustic sum
// rule of the phonon model and the spin waves of a ferromagnetic chain.

#include "model_fixture.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tbmodel {
namespace {

using testing::ModelFixture;
using testing::Site;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<Site> cubic_neighbours(int atom = 1) {
    return {{atom, {1, 0, 0}}, {atom, {-1, 0, 0}}, {atom, {0, 1, 0}}, {atom, {0, -1, 0}}, {atom, {0, 0, 1}}, {atom, {0, 0, -1}}};
}

TEST(ModelBands, SBandOfTheSimpleCubicLattice) {
    ModelFixture f;
    f.build(1, 1, {0}, {{0}}, {{0, 0, 0}}, {cubic_neighbours()});
    const double e0 = -0.2, t = -0.15;
    f.set(1, 0, 0, 0, 0, 0, e0);
    for (int n = 1; n <= 6; ++n) f.set(1, n, 0, 0, 0, 0, t);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (int i = 0; i < 20; ++i) {
        const Vec3 k{u(gen), u(gen), u(gen)};
        const double expected = e0 + 2 * t * (std::cos(kTwoPi * k[0]) + std::cos(kTwoPi * k[1]) + std::cos(kTwoPi * k[2]));
        EXPECT_NEAR(f.bands(k)[0], expected, 1e-12);
    }
}

// Graphene: two sites, one hopping t between nearest neighbours.
struct Graphene : ModelFixture {
    static constexpr double t = -0.2;
    Graphene(double mass = 0.0) {
        const double r3 = std::sqrt(3.0);
        const Vec3 a1{1, 0, 0}, a2{0.5, r3 / 2, 0};
        const Vec3 tau2{0.5, 0.5 / r3, 0};
        auto bond = [](const Vec3& to, const Vec3& L, const Vec3& from) {
            return Vec3{to[0] + L[0] - from[0], to[1] + L[1] - from[1], to[2] + L[2] - from[2]};
        };
        const Vec3 zero{};
        const Vec3 mA1{-a1[0], -a1[1], 0}, mA2{-a2[0], -a2[1], 0};
        build(1, 1, {0, 0}, {{0}, {0}}, {zero, tau2},
              {{Site{2, bond(tau2, zero, zero)}, Site{2, bond(tau2, mA1, zero)}, Site{2, bond(tau2, mA2, zero)}},
               {Site{1, bond(zero, zero, tau2)}, Site{1, bond(zero, a1, tau2)}, Site{1, bond(zero, a2, tau2)}}});
        set(1, 0, 0, 0, 0, 0, mass);
        set(2, 0, 0, 0, 0, 0, -mass);
        for (int a = 1; a <= 2; ++a)
            for (int n = 1; n <= 3; ++n) set(a, n, 0, 0, 0, 0, t);
    }
    // |f(k)| = |1 + e^{-i k.a1} + e^{-i k.a2}| (k in 2 pi / a).
    static double f_abs(const Vec3& k) {
        const double r3 = std::sqrt(3.0);
        const cplx f = 1.0 + std::polar(1.0, -kTwoPi * k[0]) + std::polar(1.0, -kTwoPi * (0.5 * k[0] + 0.5 * r3 * k[1]));
        return std::abs(f);
    }
};

TEST(ModelBands, GrapheneDispersionGapAndBandwidth) {
    Graphene g;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 20; ++i) {
        const Vec3 k{u(gen), u(gen), 0.0};
        const auto e = sorted(g.bands(k));
        EXPECT_NEAR(e[0], -std::abs(Graphene::t) * Graphene::f_abs(k), 1e-12);
        EXPECT_NEAR(e[1], std::abs(Graphene::t) * Graphene::f_abs(k), 1e-12);
    }
    const Vec3 K{2.0 / 3.0, 0.0, 0.0};
    const auto eK = g.bands(K);
    EXPECT_NEAR(eK[0], eK[1], 1e-12);  // no gap at K
    const auto eG = sorted(g.bands({0, 0, 0}));
    EXPECT_NEAR(eG[1] - eG[0], 6.0 * std::abs(Graphene::t), 1e-12);  // the bandwidth

    const double m = 0.05;
    Graphene gm(m);
    const auto eKm = sorted(gm.bands(K));
    EXPECT_NEAR(eKm[1] - eKm[0], 2.0 * m, 1e-12);
}

TEST(ModelBands, SpinOrbitLevelsOfAPShell) {
    ModelFixture f;
    f.build(2, 2, {1}, {{1}}, {{0, 0, 0}}, {{}});
    const double alpha = 0.03;
    f.hop.alsc(1, 1) = alpha;
    const auto e = sorted(f.bands({0.1, 0.2, 0.3}));
    ASSERT_EQ(e.size(), 6u);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], -alpha, 1e-14);
    for (int i = 2; i < 6; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], alpha / 2, 1e-14);
}

TEST(ModelBands, ZeemanSplitsByTheField) {
    struct Case {
        int norbs;
        Vec3 axis;
    };
    for (const Case& c : {Case{1, {0, 0, 1}}, Case{2, {0.6, 0.0, 0.8}}, Case{2, {0.0, 1.0, 0.0}}}) {
        ModelFixture f;
        f.build(2, c.norbs, {0}, {{0}}, {{0, 0, 0}}, {cubic_neighbours()});
        const double b = 0.01, e0 = 0.1, t = -0.05;
        f.set_all_spins(1, 0, 0, 0, 0, 0, e0);
        for (int n = 1; n <= 6; ++n) f.set_all_spins(1, n, 0, 0, 0, 0, t);
        f.hop.bmag(0, 1) = b;
        f.hop.axext(0, 1) = c.axis;
        const Vec3 k{0.1, 0.3, -0.2};
        const double band = e0 + 2 * t * (std::cos(kTwoPi * k[0]) + std::cos(kTwoPi * k[1]) + std::cos(kTwoPi * k[2]));
        const auto e = sorted(f.bands(k));
        EXPECT_NEAR(e[0], band - b, 1e-14) << c.norbs;
        EXPECT_NEAR(e[1], band + b, 1e-14) << c.norbs;
    }
}

TEST(ModelBands, AcousticSumRuleGivesThreeZeroModesAtGamma) {
    // A chain of two different atoms with p states along x; isotropic force
    // constants -kappa between neighbours.
    ModelFixture f;
    f.build(1, 1, {1, 1}, {{1}, {1}}, {{0, 0, 0}, {0.5, 0, 0}},
            {{Site{2, {0.5, 0, 0}}, Site{2, {-0.5, 0, 0}}}, {Site{1, {0.5, 0, 0}}, Site{1, {-0.5, 0, 0}}}}, MODEL_PHONONS);
    const double kappa = 0.4;
    for (int a = 1; a <= 2; ++a)
        for (int n = 1; n <= 2; ++n)
            for (int m = -1; m <= 1; ++m) f.set(a, n, 1, m, 1, m, -kappa);
    f.run.s.mass = {12.0, 30.0};
    const auto e = sorted(f.bands({0, 0, 0}));
    ASSERT_EQ(e.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], 0.0, 1e-10) << i;
    // The optical modes of the diatomic chain: omega^2 = 2 kappa (1/M1 + 1/M2)
    // in the mass scale.
    const double optical = phonon_frequency(2.0 * kappa * PHONON_MASS_SCALE * (1.0 / 12.0 + 1.0 / 30.0));
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], optical, 1e-12) << i;
    EXPECT_EQ(phonon_frequency(-4.0), -2.0 * PHONON_FREQUENCY);
}

TEST(ModelBands, FerromagneticMagnonChain) {
    ModelFixture f;
    f.build(1, 1, {1}, {{1}}, {{0, 0, 0}}, {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}}}, MODEL_MAGNONS);
    const double J = -0.01, S = 1.5;
    f.hop.aspin[0] = {0.0, 0.0, S};
    for (int n = 1; n <= 2; ++n)
        for (int m = -1; m <= 1; ++m) f.set(1, n, 1, m, 1, m, J);
    auto omega = [&](double q) { return sorted(f.bands({q, 0, 0})).back(); };
    EXPECT_NEAR(omega(0.0), 0.0, 1e-12);
    for (double q : {0.1, 0.25, 0.4, 0.5})
        EXPECT_NEAR(omega(q) / (1.0 - std::cos(kTwoPi * q)), 2.0 * std::abs(J) / S, 1e-12) << q;
    // A spin along -z turns the frame by pi about x and gives the same waves.
    f.hop.aspin[0] = {0.0, 0.0, -S};
    EXPECT_NEAR(omega(0.25), 2.0 * std::abs(J) / S, 1e-12);
    EXPECT_NE(engine::testing::run_until_stop([&] {
                  f.hop.aspin[0] = {0.0, 0.0, 0.0};
                  f.bands({0.1, 0, 0});
              }).message.find("SVAL=0"),
              std::string::npos);
}

TEST(ModelBands, ExpressionsInKOfTheFunkMode) {
    // One s orbital whose energy and overlap are given as functions of k:
    // no Bloch phase is applied, the k-components enter the expressions.
    ModelFixture f;
    f.build(1, 1, {0}, {{0}}, {{0, 0, 0}}, {{}});
    zivazo::HopModel& h = f.hop;
    h.hopmod = HOPMOD_FUNK;
    f.run.s.hopmod = HOPMOD_FUNK;
    h.funk_nlm = 1;
    h.funk_natom = 1;
    h.funk_nspin = 1;
    h.funk_norbs = 1;
    h.funkenergy.assign(2, std::string(50, ' '));
    h.funkoverlap = h.funkenergy;
    h.funkenergy[h.funk_index(1, 1, 1, 1, 1, 1, 1)] = "-0.2*cos(2*pi*kx)+0.05*ky";
    h.funkenergy[h.funk_index(1, 1, 1, 1, 1, 1, 2)] = "0.0";
    h.funkoverlap[h.funk_index(1, 1, 1, 1, 1, 1, 1)] = "1.0+0.1*akx";
    h.funkoverlap[h.funk_index(1, 1, 1, 1, 1, 1, 2)] = "0.0";
    h.funknames = {"kx        ", "ky        ", "kz        ", "ak        ", "pi        ", "akx       "};
    h.funklengths = {2, 2, 2, 2, 2, 3};
    h.funkvalues = {0, 0, 0, 0, std::numbers::pi, 0};
    const Vec3 k{0.1, 0.3, 0.0};
    const double kabs = std::sqrt(0.1 * 0.1 + 0.3 * 0.3);
    // "akx" begins with "ak": it takes |k| too.
    h.kunits = 1;
    EXPECT_NEAR(f.bands(k)[0], (-0.2 * std::cos(kTwoPi * 0.1) + 0.05 * 0.3) / (1.0 + 0.1 * kabs), 1e-14);
    // Units "real": the components in 1/a.u., 2 pi / a times those of the mesh.
    h.kunits = 2;
    f.run.s.alat = 4.0;
    const double s = kTwoPi / 4.0;
    EXPECT_NEAR(f.bands(k)[0], (-0.2 * std::cos(kTwoPi * 0.1 * s) + 0.05 * 0.3 * s) / (1.0 + 0.1 * kabs * s), 1e-14);
}

TEST(ModelBands, EigenvectorsCarryThePhaseOfTheirPoint) {
    Graphene g;
    const Vec3 k{0.1, 0.2, 0.0};
    g.run.s.kband = {k, k};
    FTB_ALLOCATE(g.run, 'A');
    std::vector<std::vector<cplx>> z;
    for (int p = 1; p <= 2; ++p) {
        FTB_HAMK(g.run, p, LIST_BAND);
        FTB_FTBBND(g.run, p, LIST_BAND);
        z.push_back(g.run.m.Z);
    }
    for (std::size_t i = 0; i < z[0].size(); ++i) EXPECT_NEAR(std::abs(z[1][i] - z[0][i] * std::polar(1.0, 1.0)), 0.0, 1e-13);
}

}  // namespace
}  // namespace tbmodel
