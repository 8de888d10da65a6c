// Multipole moments: the sphere moments of known densities, the nuclear
// charge, and the plane-wave moments against the same plane wave expanded
// in the spheres (i^l Y_lm, Rayleigh).

#include "density/multipoles.h"
#include "../src/boundary_terms.h"

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"
#include "engine/testing/run_until_stop.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace density {
namespace {

// The boundary terms of the auxiliary charge, two lanes side by side, round
// as the complex operators do: the same bits over a run of sums with signs,
// zeros and magnitudes of every kind.
TEST(Multipoles, BoundaryTermsRoundAsTheComplexOperators) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0), e(-30.0, 30.0);
    const auto value = [&](int k) {
        if (k % 7 == 0) return -0.0;
        if (k % 11 == 0) return 0.0;
        return u(gen) * std::pow(10.0, e(gen) / 10.0);
    };
    std::array<cplx, 2> got{}, want{};
    for (int k = 0; k < 2000; ++k) {
        const double jf = value(k + 1), gl = std::fabs(value(k + 3)) + 1e-3;
        const cplx rho{value(k), value(k + 2)}, aux{value(k + 4), value(k + 5)}, t{value(k + 6), value(k + 8)};
        add_boundary_terms(got, jf, rho, aux, t, gl);
        want[0] += jf * rho * t / gl;
        want[1] += jf * aux * t / gl;
        for (std::size_t j = 0; j < 2; ++j) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[j].real()), std::bit_cast<std::uint64_t>(want[j].real())) << k;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[j].imag()), std::bit_cast<std::uint64_t>(want[j].imag())) << k;
        }
    }
}

constexpr double PI = 3.141592653589793;

MomentInputs inputs_of(const testing::Cell& c, double znuc) {
    MomentInputs in;
    in.layout = &c.layout;
    in.comps = &c.comps;
    in.meshes = &c.meshes;
    in.ZNUC.assign(c.smt.size(), znuc);
    in.SMT = c.smt;
    in.TAU.assign(static_cast<std::size_t>(c.layout.NATOM), {0, 0, 0});
    in.lmax_rsmh = 4;
    in.RSMH.assign(static_cast<std::size_t>(5 * c.layout.NSORT), 1.0);
    return in;
}

TEST(Multipoles, NeutralSphereAndADipoleShell) {
    testing::Cell c = testing::make_cell({3.0}, 2, 2, 1, 1200, 0.01);
    // 1s-like charge of 1 electron per spin inside the sphere; a dipole shell r e^−r.
    const double norm = 1.0 / (1 - std::exp(-6.0) * (1 + 6 + 18));  // ∫_0^3 4 r² e^−2r = 1 − e^−6(1 + 6 + 18)
    const int c10 = c.comps.component(3, 0);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 1200; ++i) {
            const double r = c.meshes.r(i, 0);
            c.rho.RHO_MT(i, 0, 0, s, 0) = std::sqrt(4 * PI) * norm * std::exp(-2 * r) / PI;
            c.rho.RHO_MT(i, c10, 0, s, 0) = {r * std::exp(-r), -r * std::exp(-r)};
        }
    Moments m;
    RHO_BESEXP(inputs_of(c, 2.0), c.rho, m);
    const double dip = std::sqrt(4 * PI) / 3.0 * 24 * (1 - std::exp(-3.0) * (1 + 3 + 4.5 + 4.5 + 3.375));
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(std::abs(m.qmom_mt(0, 0, s, 0)), 0.0, 1e-9);  // Simpson, fourth order in h
        EXPECT_NEAR(std::abs(m.qmom_mt(c10, 0, s, 0) - cplx(dip, -dip)), 0.0, 5e-8);
        for (int comp = 0; comp < c.comps.NLMC; ++comp) {
            EXPECT_EQ(m.qmom_pw(comp, 0, s, 0), cplx(0.0));  // no plane waves
            EXPECT_EQ(m.caux(comp, 0, s), cplx(0.0));
        }
    }
}

// A plane wave e^(iG·(r+τ)) seen from the sphere has the i^l Y_lm components
// 4π j_l(Gr) conj(Y_lm(Ĝ)) e^(iG·τ): its sphere moments must equal the
// plane-wave moments, and the auxiliary charge must vanish.
TEST(Multipoles, PlaneWaveMomentsEqualTheMomentsOfItsRayleighExpansion) {
    const int L = 3;
    testing::Cell c = testing::make_cell({2.0}, L, 1, 1, 600, 0.02, 1, 1);
    MomentInputs in = inputs_of(c, 0.0);
    in.PAR = 5.0;
    in.GPLW = {{0, 0, 0}, {1.0, -0.5, 0.7}};
    in.TAU = {{0.1, 0.2, -0.3}};
    c.rho.RHO_PW(1, 0, 0) = {0.3, 0.1};
    c.rho.RHO_PW(0, 0, 0) = {0.05, 0.0};
    const lattice::Vec3 gv = in.GPLW[1];
    const double gx = 2 * PI * gv[0] / in.PAR, gy = 2 * PI * gv[1] / in.PAR, gz = 2 * PI * gv[2] / in.PAR;
    const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
    std::vector<cplx> y(16);
    harmonics::LIB_YLM(gx / g, gy / g, gz / g, L, y);
    const cplx phase = std::polar(1.0, 2 * PI * (gv[0] * 0.1 + gv[1] * 0.2 - gv[2] * 0.3));
    std::vector<double> j(static_cast<std::size_t>(L + 1)), dj(j.size());
    for (int i = 0; i <= 600; ++i) {
        lattice::LIB_BESSR(g * c.meshes.r(i, 0), j, dj, L);
        for (int l = 0; l <= L; ++l)
            for (int mm = -l; mm <= l; ++mm) {
                const int lm = l * l + l + mm;
                c.rho.RHO_MT(i, c.comps.component(lm + 1, 0), 0, 0, 0) =
                    4 * PI * j[static_cast<std::size_t>(l)] * std::conj(y[static_cast<std::size_t>(lm)]) * phase *
                    c.rho.RHO_PW(1, 0, 0);
            }
        c.rho.RHO_MT(i, 0, 0, 0, 0) += std::sqrt(4 * PI) * c.rho.RHO_PW(0, 0, 0);
    }
    Moments m;
    RHO_BESEXP(in, c.rho, m);
    for (int comp = 0; comp < c.comps.NLMC; ++comp) {
        EXPECT_NEAR(std::abs(m.qmom_mt(comp, 0, 0, 0) - m.qmom_pw(comp, 0, 0, 0)), 0.0, 3e-6) << comp;
        EXPECT_NEAR(std::abs(m.caux(comp, 0, 0)), 0.0, 3e-7) << comp;
    }
    EXPECT_GT(std::abs(m.qmom_pw(c.comps.component(7, 0), 0, 0, 0)), 1e-3);  // l = 2 is really probed
}

}  // namespace
}  // namespace density

namespace density {
namespace {

// A charged sphere and a plane-wave density whose G = 0 part is off by 0.3
// electrons: the auxiliary charge takes up exactly the surplus.
TEST(AuxiliaryCharge, NeutralisesTheCellAndStopsWhenItCannot) {
    testing::Cell c = testing::make_cell({2.0}, 1, 2, 1, 400, 0.025, 1, 1);
    MomentInputs in = inputs_of(c, 3.0);
    in.PAR = 5.0;
    in.VCELL = 125.0;
    in.FILL = in.ZVTOT = 8.0;
    in.GPLW = {{0, 0, 0}, {1, 0, 0}};
    for (int s = 0; s < 2; ++s) {
        c.rho.RHO_PW(0, s, 0) = 0.15 / 125.0;
        c.rho.RHO_PW(1, s, 0) = {0.001, 0.002};
        for (int i = 0; i <= 400; ++i) c.rho.RHO_MT(i, 0, 0, s, 0) = std::exp(-c.meshes.r(i, 0));
    }
    Moments m;
    RHO_BESEXP(in, c.rho, m);
    MULTFTR(in, c.rho, m);
    EXPECT_NEAR(125.0 * (c.rho.RHO_PW(0, 0, 0) + c.rho.AUX_PW(0, 0, 0) + c.rho.RHO_PW(0, 1, 0) + c.rho.AUX_PW(0, 1, 0)).real(),
                0.0, 1e-12);
    EXPECT_NE(m.qlm(0, 0, 0, 0), cplx(0.0));

    // Without plane waves nothing is touched.
    testing::Cell asa = testing::make_cell({2.0}, 1, 1, 1, 100, 0.05);
    Moments ma;
    RHO_BESEXP(inputs_of(asa, 3.0), asa.rho, ma);
    ma.qlm(0, 1, 0, 0) = 7.0;
    MULTFTR(inputs_of(asa, 3.0), asa.rho, ma);
    EXPECT_EQ(ma.qlm(0, 1, 0, 0), cplx(7.0));

    // No auxiliary charge to carry a surplus: the run stops.
    for (cplx& v : m.CAUX) v = 0.0;
    const engine::testing::Stopped st = engine::testing::run_until_stop([&] { MULTFTR(in, c.rho, m); });
    EXPECT_TRUE(st.stopped);
    EXPECT_NE(st.printed.find("auxiliary charge is zero"), std::string::npos) << st.printed;
}

// The renormalisation divides the plane-wave charge by the l = 0 moments of
// the auxiliary charge.  Moments that sum to zero with no charge to carry
// leave the auxiliary charge zero (no division, no stop); a cell made
// neutral passes the check within 1e-8 without a warning.
TEST(AuxiliaryCharge, ZeroMomentsWithNothingToCarryAndTheNeutralityCheck) {
    struct Case {
        const char* what;
        double rho0;        // the G = 0 plane-wave density of each spin
        bool zero_moments;  // the l = 0 moments cleared after RHO_BESEXP
    };
    const Case cases[] = {
        {"a charged interstitial neutralised", 0.15 / 125.0, false},
        {"no plane-wave charge, no moments", 0.0, true},
    };
    for (const Case& k : cases) {
        testing::Cell c = testing::make_cell({2.0}, 1, 2, 1, 400, 0.025, 1, 1);
        MomentInputs in = inputs_of(c, 3.0);
        in.PAR = 5.0;
        in.VCELL = 125.0;
        in.FILL = in.ZVTOT = 8.0;
        in.GPLW = {{0, 0, 0}, {1, 0, 0}};
        for (int s = 0; s < 2; ++s) {
            c.rho.RHO_PW(0, s, 0) = k.rho0;
            c.rho.RHO_PW(1, s, 0) = {0.001, 0.002};
            for (int i = 0; i <= 400; ++i) c.rho.RHO_MT(i, 0, 0, s, 0) = std::exp(-c.meshes.r(i, 0));
        }
        Moments m;
        RHO_BESEXP(in, c.rho, m);
        if (k.zero_moments)
            for (int s = 0; s < 2; ++s) m.caux(0, 0, s) = 0.0;
        for (int g = 0; g <= 1; ++g)
            for (int s = 0; s < 2; ++s) c.rho.AUX_PW(g, s, 0) = std::nan("");  // must be rebuilt
        const engine::testing::Stopped st = engine::testing::run_until_stop([&] { MULTFTR(in, c.rho, m); });
        ASSERT_FALSE(st.stopped) << k.what << "\n" << st.printed;
        EXPECT_EQ(st.printed.find("Warning from <MULTFTR>"), std::string::npos) << k.what << "\n" << st.printed;
        const double A = 125.0 * (c.rho.RHO_PW(0, 0, 0) + c.rho.RHO_PW(0, 1, 0)).real();
        const double B = 125.0 * (c.rho.AUX_PW(0, 0, 0) + c.rho.AUX_PW(0, 1, 0)).real();
        EXPECT_LE(std::fabs(A + B), 1e-8) << k.what;
        if (k.zero_moments) {
            for (int g = 0; g <= 1; ++g)
                for (int s = 0; s < 2; ++s) EXPECT_EQ(c.rho.AUX_PW(g, s, 0), cplx(0.0)) << k.what << " G " << g;
        } else {
            EXPECT_GT(std::fabs(B), 0.1) << k.what;
        }
    }
}

// The plane-wave moments, the auxiliary charge and the boundary sums against
// the wave-by-wave form (every lm of every atom looked up at every wave, each
// sum in the order of the waves), bit for bit: two sorts at two positions,
// two spins, a component left out at one atom, complex densities and a G = 0
// wave.
TEST(AuxiliaryCharge, SumsEqualTheWaveByWaveFormBitForBit) {
    const int L = 2;
    testing::Cell c = testing::make_cell({2.0, 1.6}, L, 2, 1, 300, 0.03, 1, 5);
    std::vector<bool> lmsym(static_cast<std::size_t>(2 * (L + 1) * (L + 1)), true);
    lmsym[static_cast<std::size_t>(9 + 5)] = false;  // atom 2, l = 2, m = −1
    c.comps = components_from_lmsym(L, 2, lmsym);
    MomentInputs in = inputs_of(c, 4.0);
    in.PAR = 5.0;
    in.VCELL = 125.0;
    in.FILL = 10.0;
    in.ZVTOT = 8.0;
    in.TAU = {{0.0, 0.0, 0.0}, {0.3, 0.25, -0.2}};
    in.GPLW = {{0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {1, 1, 1}, {0, -1, 2}, {2, 0, -1}};
    for (int s = 0; s < 2; ++s) {
        for (int g = 0; g <= 5; ++g) c.rho.RHO_PW(g, s, 0) = cplx{0.01 / (1 + g + s), 0.003 * (g - 2.5) * (s + 1)};
        c.rho.RHO_PW(0, s, 0) = 0.8 / 125.0;
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                const int k = c.comps.component(lm, a);
                if (k < 0) continue;
                for (int i = 0; i <= 300; ++i)
                    c.rho.RHO_MT(i, k, a, s, 0) =
                        cplx{std::exp(-c.meshes.r(i, 0)) / lm, 0.1 * std::sin(lm + a + s) * c.meshes.r(i, 0)};
            }
    }
    Moments m;
    RHO_BESEXP(in, c.rho, m);
    {
        std::vector<cplx> qpw(m.QMOM_PW.size());
        MomentTables& tab = *in.tables;
        MomentTables::Scratch scratch;
        for (int g = 0; g <= 5; ++g) {
            const MomentTables::Wave w = tab.wave(g, scratch);
            for (int a = 0; a < 2; ++a) {
                const double S = in.SMT[static_cast<std::size_t>(a)];
                for (int s = 0; s < 2; ++s) {
                    const cplx rp = c.rho.RHO_PW(g, s, 0) * w.phase_in[a];
                    for (int l = 0; l <= L; ++l)
                        for (int mm = -l; mm <= l; ++mm) {
                            const int lm = l * (l + 1) + mm + 1, k = c.comps.component(lm, a);
                            if (k < 0) continue;
                            const cplx yc = std::conj(w.y[tab.slot(lm)]);
                            cplx& q = qpw[static_cast<std::size_t>(k + c.comps.NLMC * (a + 2 * s))];
                            if (w.gl > 1e-10)
                                q += SQRT4PI * (4 * PI) * S * S * w.jup(l, a) / w.gl * yc * rp;
                            else
                                q += (4 * PI / 3) * S * S * S * yc * SQRT4PI * rp;
                        }
                }
            }
        }
        for (std::size_t k = 0; k < qpw.size(); ++k) EXPECT_EQ(m.QMOM_PW[k], qpw[k]) << "plane-wave moment " << k;
    }
    DensityArrays d = c.rho;
    Moments want = m;
    double qpw0 = 0.0, qaux = 0.0;
    for (int s = 0; s < 2; ++s) qpw0 += in.VCELL * d.RHO_PW(0, s, 0).real();
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a) qaux -= m.caux(0, a, s).real() * std::sqrt(4 * PI) * in.SMT[static_cast<std::size_t>(a)];
    const double renorm = (qpw0 - in.FILL + in.ZVTOT) / qaux;
    for (cplx& q : want.QLM) q = 0.0;
    MomentTables& tab = *in.tables;
    tab.prepare(in);
    MomentTables::Scratch scratch;
    for (int g = 0; g <= 5; ++g) {
        const MomentTables::Wave w = tab.wave(g, scratch);
        for (int s = 0; s < 2; ++s) {
            d.AUX_PW(g, s, 0) = 0.0;
            for (int a = 0; a < 2; ++a)
                for (int l = 0; l <= L; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1, k = c.comps.component(lm, a);
                        if (k >= 0) d.AUX_PW(g, s, 0) += m.caux(k, a, s) * renorm * w.weight(l, a) * w.y[tab.slot(lm)];
                    }
        }
        if (w.gl < 1e-10) continue;
        for (int a = 0; a < 2; ++a)
            for (int s = 0; s < 2; ++s)
                for (int l = 0; l <= L; ++l) {
                    const double f = (4 * PI) * (4 * PI) * in.SMT[static_cast<std::size_t>(a)] / (2 * l + 1);
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1, k = c.comps.component(lm, a);
                        if (k < 0) continue;
                        const cplx tt = std::conj(w.y[tab.slot(lm)] * w.phase_out[a]);
                        want.qlm(0, k, a, s) += w.jdown(l, a) * f * d.RHO_PW(g, s, 0) * tt / w.gl;
                        want.qlm(1, k, a, s) += w.jdown(l, a) * f * d.AUX_PW(g, s, 0) * tt / w.gl;
                    }
                }
    }
    MULTFTR(in, c.rho, m);
    for (int g = 0; g <= 5; ++g)
        for (int s = 0; s < 2; ++s) EXPECT_EQ(c.rho.AUX_PW(g, s, 0), d.AUX_PW(g, s, 0)) << "wave " << g << " spin " << s;
    ASSERT_EQ(m.QLM.size(), want.QLM.size());
    for (std::size_t k = 0; k < m.QLM.size(); ++k) EXPECT_EQ(m.QLM[k], want.QLM[k]) << "entry " << k;
    EXPECT_NE(m.qlm(1, c.comps.component(7, 1), 1, 1), cplx(0.0));  // an l = 2 sum of the second atom is probed
}

}  // namespace
}  // namespace density
