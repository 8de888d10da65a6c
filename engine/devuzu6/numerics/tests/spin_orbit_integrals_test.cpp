// RADINT_PHI and its per-atom integrals.  The integrals are checked against
// mpmath quadrature of the closed-form integrand (spin_orbit_reference.py
// beside this file gives the numbers and the set-up).

#include "numerics/spin_orbit_integrals.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace devuzu6 {
namespace {

constexpr int NR = 400;
constexpr double H = 0.02;
constexpr double Z = 26.0;
constexpr double Y00 = 0.28209479177387814;

// One sort, one atom, two spins, two tail energies, l = 0..1, the mesh
// r = B (exp(j h) - 1) reaching 2.5.
SpinOrbitPanel panel_of_one_atom() {
    SpinOrbitPanel p;
    p.norbs = p.nspin = 2;
    p.nk = p.nk1 = 2;
    p.lmax_b = p.lmax_tv = 1;
    SpinOrbitSort s;
    s.z = Z;
    s.lsco = true;
    s.lmaxt = s.lmaxb = 1;
    s.nr = NR;
    s.h = H;
    const double b = 2.5 / std::expm1(NR * H);
    for (int j = 0; j <= NR; ++j) {
        s.r.push_back(b * std::expm1(j * H));
        s.w.push_back(s.r.back() + b);
    }
    // e(l, k, s): the spin averages of l = 1 are -0.4 (k = 1) and 0.5 (k = 2)
    s.e = {-0.6, -0.5, -0.2, 0.4, -0.6, -0.3, -0.2, 0.6};
    s.f = {1.0, 0.7};
    s.a.assign(8, 1.0);
    s.b.assign(8, 0.0);
    s.c.assign(8, 0.0);
    s.d.assign(8, 1.0);
    p.sorts.push_back(s);
    SpinOrbitAtom a;
    a.sort = 1;
    a.basis.assign(4, 1);
    p.atoms.push_back(a);
    return p;
}

struct Reference {
    double pp, qp, qq;
};
// spin_orbit_reference.py at the right-hand tail's mean energy -0.4 and 0.5
const Reference REF[2] = {{0.00025300833134238543, 7.5155382297966777e-5, 2.3820948950577206e-5},
                          {0.00025300227551508547, 7.515358264119488e-5, 2.3820378451534941e-5}};

class OlderSpinOrbit : public ::testing::Test {
protected:
    SpinOrbitPanel panel = panel_of_one_atom();
    SpinOrbitTables t;
    std::vector<cplx> p, q;
    std::vector<double> u;
    const cplx i{0.0, 1.0};
    const cplx alpha[2] = {1.0, i};  // P(k, s) = alpha_k sigma_s r e^-r
    const double sigma[2] = {1.0, 2.0};
    const double tau[2] = {1.0, 0.5};  // Q(k) = tau_k r^2 e^-2r

    void SetUp() override {
        const auto& r = panel.sorts[0].r;
        const std::size_t n1 = NR + 1;
        p.assign(n1 * 8, 3.0);  // l = 0 holds values that must not show
        q.assign(n1 * 8, 3.0);
        u.resize(n1);
        for (std::size_t j = 0; j < n1; ++j) {
            u[j] = 2.0 * Z * std::exp(-r[j]);
            for (int s = 0; s < 2; ++s)
                for (int k = 0; k < 2; ++k) {
                    const std::size_t col = n1 * (1 + 2 * (static_cast<std::size_t>(k) + 2 * static_cast<std::size_t>(s)));
                    p[col + j] = alpha[k] * sigma[s] * r[j] * std::exp(-r[j]);
                    q[col + j] = tau[k] * r[j] * r[j] * std::exp(-2.0 * r[j]);
                }
        }
        t.nk1 = 2;
        t.lmax_b = t.lmax_tv = 1;
        t.nsort = 1;
        t.norbs = 2;
        t.SOPP.assign(32, 9.0);
        t.SOQP = t.SOPQ = t.SOQQ = t.SOPP;
        t.to_allocate = false;
    }
};

TEST_F(OlderSpinOrbit, IntegralsMatchQuadratureOfTheClosedForm) {
    spin_orbit_atom_integrals(panel, panel.atoms[0], p, q, u, t);
    const double f = 0.7;
    for (int s1 = 1; s1 <= 2; ++s1)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int k = 1; k <= 2; ++k)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    SCOPED_TRACE(testing::Message() << "k " << k << " k' " << k2 << " s " << s1 << s2);
                    const Reference& ref = REF[k2 - 1];
                    const cplx pl = std::conj(alpha[k - 1] * sigma[s1 - 1]), pr = alpha[k2 - 1] * sigma[s2 - 1];
                    const cplx want[4] = {pl * pr * ref.pp, f * tau[k - 1] * pr * ref.qp, f * pl * tau[k2 - 1] * ref.qp,
                                          f * f * tau[k - 1] * tau[k2 - 1] * ref.qq};
                    const cplx got[4] = {t.pp(k, k2, 1, 1, s1, s2), t.qp(k, k2, 1, 1, s1, s2), t.pq(k, k2, 1, 1, s1, s2),
                                         t.qq(k, k2, 1, 1, s1, s2)};
                    // the mesh of 401 points gives 4e-9 (P-P) to 1e-8 (Q-Q) relative;
                    // the wrong tail's mean energy would be off by 2.4e-5
                    for (int n = 0; n < 4; ++n)
                        EXPECT_LT(std::abs(got[n] - want[n]), 2e-8 * std::abs(want[n])) << "table " << n << got[n];
                    EXPECT_EQ(t.pp(k, k2, 0, 1, s1, s2), cplx(0.0));
                    EXPECT_EQ(t.qp(k, k2, 0, 1, s1, s2), cplx(0.0));
                    EXPECT_EQ(t.pq(k, k2, 0, 1, s1, s2), cplx(0.0));
                    EXPECT_EQ(t.qq(k, k2, 0, 1, s1, s2), cplx(0.0));
                }
}

// The second tail energy of l = 1 is outside the basis: its P rows and
// columns are zero, Q-Q stays.
TEST_F(OlderSpinOrbit, OrbitalsOutsideTheBasisKeepOnlyWhatTheyEnter) {
    panel.atoms[0].basis = {1, 1, 1, 0};
    spin_orbit_atom_integrals(panel, panel.atoms[0], p, q, u, t);
    for (int k = 1; k <= 2; ++k)
        for (int k2 = 1; k2 <= 2; ++k2) {
            SCOPED_TRACE(testing::Message() << "k " << k << " k' " << k2);
            EXPECT_EQ(t.pp(k, k2, 1, 1, 1, 2) == cplx(0.0), k == 2 || k2 == 2);
            EXPECT_EQ(t.qp(k, k2, 1, 1, 1, 2) == cplx(0.0), k2 == 2);
            EXPECT_EQ(t.pq(k, k2, 1, 1, 1, 2) == cplx(0.0), k == 2);
            EXPECT_NEAR(t.qq(k, k2, 1, 1, 1, 2).real(), 0.49 * tau[k - 1] * tau[k2 - 1] * REF[k2 - 1].qq, 1e-12);
        }
}

// Through the radial solver: a screened nuclear potential of equal energies
// for both tails and both spins, real coefficients.
class OlderSpinOrbitRun : public ::testing::Test {
protected:
    SpinOrbitPanel panel = panel_of_one_atom();
    zivazo::RunState run;
    SpinOrbitTables t;
    void SetUp() override {
        auto& s = panel.sorts[0];
        s.e = {-0.8, -0.3, -0.8, -0.3, -0.8, -0.3, -0.8, -0.3};
        s.a = {1.0, 0.9, 1.0, 0.9, 1.0, 0.9, 1.0, 0.9};
        s.b = {0.1, 0.3, 0.1, 0.3, 0.1, 0.3, 0.1, 0.3};
        s.c = {0.2, -0.4, 0.2, -0.4, 0.2, -0.4, 0.2, -0.4};
        s.d = {1.0, 1.1, 1.0, 1.1, 1.0, 1.1, 1.0, 1.1};
        auto& a = panel.atoms[0];
        for (int j = 0; j <= NR; ++j) {
            const double r = s.r[static_cast<std::size_t>(j)];
            // V = -2 Z e^-r / r, and 5 % deeper for spin 2
            a.v1.push_back(j == 0 ? 0.0 : -2.0 * Z * std::exp(-r) / r / Y00);
            a.v2.push_back(1.05 * a.v1.back());
        }
    }
};

TEST_F(OlderSpinOrbitRun, EqualEnergiesGiveTheAdjointPairAndNoCouplingGivesZero) {
    RADINT_PHI(run, panel, t);
    ASSERT_FALSE(t.to_allocate);
    for (int s1 = 1; s1 <= 2; ++s1)
        for (int s2 = 1; s2 <= 2; ++s2)
            for (int k = 1; k <= 2; ++k)
                for (int k2 = 1; k2 <= 2; ++k2) {
                    SCOPED_TRACE(testing::Message() << "k " << k << " k' " << k2 << " s " << s1 << s2);
                    const cplx v = t.pp(k, k2, 1, 1, s1, s2);
                    EXPECT_GT(v.real(), 0.0);  // r dV/dr > 0 for the attractive potential
                    EXPECT_EQ(v.imag(), 0.0);
                    EXPECT_NEAR(std::abs(v - t.pp(k2, k, 1, 1, s2, s1)), 0.0, 1e-12 * std::abs(v));
                    EXPECT_NEAR(std::abs(t.qp(k, k2, 1, 1, s1, s2) - t.pq(k2, k, 1, 1, s2, s1)), 0.0,
                                1e-12 * std::abs(v));
                }
    panel.sorts[0].lsco = false;
    RADINT_PHI(run, panel, t);
    for (const auto* table : {&t.SOPP, &t.SOQP, &t.SOPQ, &t.SOQQ})
        for (const cplx v : *table) EXPECT_EQ(v, cplx(0.0));
}

TEST_F(OlderSpinOrbitRun, WithoutCouplingOrOnAbortNothingIsMade) {
    panel.norbs = 1;
    RADINT_PHI(run, panel, t);
    EXPECT_TRUE(t.to_allocate);
    EXPECT_TRUE(t.SOPP.empty());

    panel.norbs = 2;
    const auto abort_file = engine::testing::unique_temp_path("devuzu6-so-abort");
    std::ofstream(abort_file) << "";
    run.files.ABORT_NAME = abort_file.string();
    const auto r = engine::testing::run_until_stop([&] { RADINT_PHI(run, panel, t); });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.kind, engine::StopKind::aborted);
    EXPECT_TRUE(t.to_allocate);
    std::filesystem::remove(abort_file);
}

// A panel larger than the tables of the first call is refused; so is a mesh
// whose point count Simpson's rule cannot take.
TEST_F(OlderSpinOrbitRun, PanelsThatDoNotFitStop) {
    RADINT_PHI(run, panel, t);
    SpinOrbitPanel wider = panel;
    wider.nk = 3;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { RADINT_PHI(run, wider, t); }).stopped);

    SpinOrbitPanel even = panel;
    auto& s = even.sorts[0];
    s.nr = NR - 1;  // 400 points
    const auto r = engine::testing::run_until_stop([&] { spin_orbit_atom_integrals(even, even.atoms[0],
        std::vector<cplx>(8 * NR, 1.0), std::vector<cplx>(8 * NR, 1.0), std::vector<double>(NR, 1.0), t); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE((r.printed + r.message).find("QD WORKS ONLY"), std::string::npos) << r.printed << r.message;
}

}  // namespace
}  // namespace devuzu6
