// The valence density from band records: a single p_z head product and a
// tail-only product against the directly evaluated |φ Y|², the record
// numbering, and the energy-derivative density's potential integral.

#include "density/valence_density.h"

#include "engine/testing/captured_output.h"
#include "harmonics/ylm.h"
#include "numkernels/radial_derivative.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace density {
namespace {

constexpr double PI = 3.141592653589793;

struct ValenceCase {
    testing::Cell cell;
    harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
    ValenceInputs in;
    std::vector<long long> asked;
    BandRecord record;
};

// One atom in a screened Coulomb well, LMAXT = LMAXB = 1, LMAXV = 2.
void setup(ValenceCase& c, int nspin) {
    c.cell = testing::make_cell({2.5}, 2, nspin, 1, 300, 0.03);
    for (int s = 0; s < nspin; ++s)
        for (int i = 0; i <= 300; ++i) c.cell.meshes.vsph(i, 0, s) = 8.0 * std::exp(-c.cell.meshes.r(i, 0));
    c.record.lb = c.record.lt = 4;
    c.record.hh.assign(16, 0.0);
    c.record.th = c.record.ht = c.record.tt = c.record.hh;
    ValenceInputs& in = c.in;
    in.layout = &c.cell.layout;
    in.comps = &c.cell.comps;
    in.meshes = &c.cell.meshes;
    in.SMT = {2.5};
    in.LMAXT = {1};
    in.LMAXB = {1};
    in.LRTV = {0};
    in.NKAP = {1};
    in.gaunt = &c.gaunt;
    OrbitalData& o = in.orbitals;
    o.enu = [](int, int, int, int, int) { return -0.5; };
    o.dnu = [](int, int, int, int, int) { return -1.0; };
    o.hc_phi = [](int, int, int, int, int) { return cplx(1.0, 0.0); };
    o.hc_dot = [](int, int, int, int, int) { return cplx(0.0, 0.0); };
    o.tc_phi = [](int, int, int, int, int) { return cplx(0.5, 0.0); };
    o.tc_dot = [](int, int, int, int, int) { return cplx(0.2, 0.0); };
    o.hd_a = o.td_a = [](int, int, int, int, int) { return cplx(0.3, 0.0); };
    o.hd_b = o.td_b = [](int, int, int, int, int) { return cplx(0.1, 0.0); };
    o.tfac = [](int, int) { return 0.7; };
    o.basat = [](int, int, int, int) { return true; };
    in.records = [&c](long long n) {
        c.asked.push_back(n);
        return c.record;
    };
}

// φ_1 and φ̇_1 of the well at the fixture's energy.
void radial_p(const ValenceCase& c, std::vector<double>& phi, std::vector<double>& phidot) {
    const auto& m = c.cell.meshes;
    const std::size_t rows = 301;
    std::vector<double> p(2 * rows), pd(2 * rows), dp(2 * rows), dpd(2 * rows);
    const radial::MeshView view{300, 0.03, m.radii(0), std::span<const double>(m.DRDX.data(), rows)};
    const std::vector<double> enu{-0.5, -0.5};
    radial::RADSOL(enu, p, pd, dp, dpd, std::span<const double>(m.VSPH.data(), rows), 1, 300, view, 0);
    phi.assign(p.begin() + rows, p.end());
    phidot.assign(pd.begin() + rows, pd.end());
}

// Σ_c f_c(r) i^l Y_lm(u) of atom 0, spin s.
double synthesize(const ValenceCase& c, int i, const std::array<double, 3>& u, int s) {
    std::vector<cplx> y(9);
    harmonics::LIB_YLM(u[0], u[1], u[2], 2, y);
    cplx v{};
    for (int l = 0; l <= 2; ++l)
        for (int m = -l; m <= l; ++m)
            v += c.cell.rho.RHO_MT(i, c.cell.comps.component(l * l + l + m + 1, 0), 0, s, 0) * i_power(l) *
                 y[static_cast<std::size_t>(l * l + l + m)];
    EXPECT_NEAR(v.imag(), 0.0, 1e-12);
    return v.real();
}

TEST(ValenceDensity, HeadAndTailProductsOfAPOrbital) {
    const std::array<double, 3> dirs[] = {{0, 0, 1}, {0.6, 0, 0.8}, {0.48, 0.6, -0.64}};
    struct Case {
        const char* what;
        bool basat;
        int matrix;  // 0 hh, 3 tt
    };
    for (const Case& k : {Case{"head-head p_z", true, 0}, Case{"tail-tail p_z without a head", false, 3}}) {
        ValenceCase c;
        setup(c, 1);
        if (!k.basat) c.in.orbitals.basat = [](int, int, int, int) { return false; };
        (k.matrix == 0 ? c.record.hh : c.record.tt)[2 + 4 * 2] = 1.0;  // (1,0),(1,0)
        if (!k.basat) c.record.hh[2 + 4 * 2] = 5.0;                  // must be ignored
        RHOFULL(c.in, c.cell.rho);
        std::vector<double> phi, phidot;
        radial_p(c, phi, phidot);
        for (int i : {50, 150, 280})
            for (const auto& u : dirs) {
                const double radial = k.matrix == 0 ? phi[static_cast<std::size_t>(i)]
                                                    : 0.7 * (0.5 * phi[static_cast<std::size_t>(i)] + 0.2 * phidot[static_cast<std::size_t>(i)]);
                const double exact = radial * radial * 3.0 / (4 * PI) * u[2] * u[2];
                EXPECT_NEAR(synthesize(c, i, u, 0), exact, 1e-12 * (1 + std::fabs(exact))) << k.what;
            }
        EXPECT_EQ(c.asked, std::vector<long long>{1});
    }
}

// The radial derivative that RHOFULL gives on request, from the radial
// solutions' own derivatives, against five-point differences of the density
// on a fine mesh (away from the first points, where the differences, not the
// derivative, lose digits: their error there falls as h^4), for records with every block filled (heads of l = 1 out of the
// basis) and two spins paired across in the second spin block; the density
// itself is the one RHOFULL gives without it.
TEST(ValenceDensity, RadialDerivativeOfTheDensity) {
    ValenceCase c;
    setup(c, 2);
    c.cell = testing::make_cell({2.5}, 2, 2, 2, 900, 0.01);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 900; ++i) c.cell.meshes.vsph(i, 0, s) = (8.0 + s) * std::exp(-c.cell.meshes.r(i, 0));
    c.in.layout = &c.cell.layout;
    c.in.comps = &c.cell.comps;
    c.in.meshes = &c.cell.meshes;
    c.in.orbitals.enu = [](int l, int, int, int, int s) { return -0.5 + 0.1 * l - 0.05 * s; };
    c.in.orbitals.basat = [](int l, int, int, int) { return l == 0; };
    for (std::size_t e = 0; e < 16; ++e) {
        const double x = double(e);
        c.record.hh[e] = cplx(std::sin(1.3 * x), 0.2 * std::cos(x));
        c.record.th[e] = cplx(0.5 * std::cos(0.7 * x), std::sin(2.1 * x));
        c.record.ht[e] = cplx(0.3 * std::sin(0.4 * x + 1), -0.2 * std::cos(1.7 * x));
        c.record.tt[e] = cplx(std::cos(0.9 * x), 0.1 * std::sin(x));
    }
    DensityArrays plain = c.cell.rho;
    RHOFULL(c.in, plain);
    SphereField d;
    d.allocate(900, c.cell.comps.NLMC, 1, 2, 2);
    RHOFULL(c.in, c.cell.rho, &d);
    EXPECT_EQ(c.cell.rho.RHO_MT.data(), plain.RHO_MT.data());
    std::vector<cplx> fd(901);
    double largest = 0;
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 2; ++s)
            for (int comp = 0; comp < c.cell.comps.NLMC; ++comp) {
                const auto f = c.cell.rho.RHO_MT.radial(comp, 0, s, b);
                numkernels::DRSUB(f, fd, 900, 0.01, c.cell.meshes.radii(0));
                for (int i = 90; i <= 870; i += 60) {
                    largest = std::max(largest, std::abs(fd[static_cast<std::size_t>(i)]));
                    EXPECT_LT(std::abs(d(i, comp, 0, s, b) - fd[static_cast<std::size_t>(i)]),
                              1e-6 * (1 + std::abs(fd[static_cast<std::size_t>(i)])))
                        << "block " << b << " spin " << s << " component " << comp << " point " << i;
                }
            }
    EXPECT_GT(largest, 1e-2);
}

TEST(ValenceDensity, RecordNumbersRunSpinOutermostAndPanelsFollow) {
    testing::Cell cell = testing::make_cell({2.0}, 0, 2, 2, 20, 0.1, 3);
    const std::vector<int> nkap{1, 2};
    EXPECT_EQ(band_record_number(cell.layout, nkap, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(band_record_number(cell.layout, nkap, 0, 0, 1, 2, 0, 0), 6);
    EXPECT_EQ(band_record_number(cell.layout, nkap, 0, 1, 0, 0, 0, 0), 7);
    // Panel 2 starts after 2·3·2·1 records; k1 runs fastest.
    EXPECT_EQ(band_record_number(cell.layout, nkap, 1, 0, 0, 0, 1, 0), 12 + 2);
    EXPECT_EQ(band_record_number(cell.layout, nkap, 1, 0, 0, 0, 0, 1), 12 + 3);
}

TEST(ValenceDensity, PulayTableIntegratesThePotentialAgainstTheNonSphericalPart) {
    ValenceCase c;
    setup(c, 1);
    c.record.hh[2 + 4 * 2] = 1.0;
    EXPECT_TRUE(RHODOT(c.in, c.cell.pot, 0).values.empty());
    EXPECT_TRUE(c.asked.empty());
    // A potential only in (2, 0): SRODOT = ∫ V conj(ρ̇_20) r² dr.
    const int c20 = c.cell.comps.component(7, 0);
    for (int i = 0; i <= 900; ++i) c.cell.pot.V_MT(i, c20, 0, 0, 0) = 0.3;
    engine::testing::CapturedOutput out;
    const PulayTable t = RHODOT(c.in, c.cell.pot, 1);
    // With HC_DOT = 0: Ḣ = K_H φ, K_H = (0.3 + 1)·0.1·S·φ̈(S), so the (2, 0)
    // part is ρ̇ = F·2 K_H φ² with F = i^(−2) G(1; p_z, p_z).
    const auto& m = c.cell.meshes;
    const std::size_t rows = 301;
    std::vector<double> p(2 * rows), pd(p.size()), dp(p.size()), dpd(p.size()), pdd(p.size()), dpdd(p.size());
    const radial::MeshView view{300, 0.03, m.radii(0), std::span<const double>(m.DRDX.data(), rows)};
    const std::vector<double> enu{-0.5, -0.5};
    radial::RADSOL_DDOT(enu, p, pd, dp, dpd, pdd, dpdd, std::span<const double>(m.VSPH.data(), rows), 1, 300, view, 0);
    const double kh = 1.3 * 0.1 * 2.5 * pdd[rows + 300];
    const double F = -c.gaunt(1, 3, 3);
    std::vector<double> f(rows), fi(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double r = m.R[i];
        f[i] = 0.3 * F * 2 * kh * p[rows + i] * p[rows + i] * r * r * m.DRDX[i];
    }
    radial::LIB_SIMPSON(0.03, f, fi);
    EXPECT_NEAR(t(0, 0, 0).real(), fi[300], 1e-10 * std::fabs(fi[300]));
    EXPECT_NEAR(t(0, 0, 0).imag(), 0.0, 1e-12);
    EXPECT_NE(out.str().find("<SRODOT>: NO ACCURACY IN RHODOT"), std::string::npos);  // φ(S) is not small here
}

}  // namespace
}  // namespace density
