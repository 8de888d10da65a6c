// The Coulomb potential of first-order densities against results that do not
// come from the code under test: the plane wave e^{ik·r} (potential
// (8π/k²) e^{ik·r} everywhere, reference values from coulomb_reference.py),
// the l = 0 moment of a constant, the multipoles that the auxiliary charge
// must carry, the radial Poisson solution of polynomial densities, and the
// phonon terms as derivatives with respect to the displaced sphere.

#include "lrt_scf/coulomb.h"

#include "response_cell.h"

#include "harmonics/ylm.h"
#include "lattice/envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;
using testing::set_plane_wave;
using testing::wave_index;

const lattice::Vec3 kQ{0.1, 0.2, 0.05};
const lattice::Vec3 kG0{1.0, 0.0, -1.0};

void coulomb(Cell& c, const lattice::Vec3& q, CoulombState& st, const ExcludedWaves& ex = {}, int callmode = 0,
             const GroundCharge* ground = nullptr, int my = 2) {
    LRT_PLWSPH(my, 1, q, c.geo, c.f, ground, st);
    LRT_POISSON(my, 1, q, callmode, c.geo, ex, ground, c.f, st);
    LRT_RADPOT(my, 1, c.geo, st, c.f);
    LRT_POTSUM(q, callmode, c.geo, ex, c.f);
}

class PlaneWaveCoulomb : public ::testing::TestWithParam<int> {};

TEST_P(PlaneWaveCoulomb, PotentialIsEightPiOverKSquaredTimesTheDensityEverywhere) {
    const int nspin = GetParam();
    Cell c = make_cell(2.5, 3, nspin, 2.0, 1000, 0.009);
    set_plane_wave(c, kQ, kG0);
    CoulombState st;
    coulomb(c, kQ, st);

    const int g0 = wave_index(c.geo, kG0);
    const lattice::Vec3 k = c.geo.wave(kQ, g0);
    const double vk = 8.0 * PI / lattice::dot(k, k);
    const double tol = 1e-8 * vk * nspin * FOUR_PI;
    for (int s = 0; s < nspin; ++s)
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= 16; ++lm)
                for (int i = 0; i <= c.geo.nrad_of(a); ++i) {
                    const cplx want = static_cast<double>(nspin) * vk * c.f.rho_mt(i, lm - 1, a, s, 0);
                    const cplx got = c.f.v_mt(i, lm - 1, a, s, 0);
                    ASSERT_LT(std::abs(got - want), tol) << "spin " << s << " atom " << a << " lm " << lm << " i " << i;
                }
    for (int s = 0; s < nspin; ++s)
        for (int g = 0; g <= c.geo.nplw(); ++g) {
            const cplx want = g == g0 ? nspin * vk : 0.0;
            ASSERT_LT(std::abs(c.f.v_pw(g, s, 0) - want), 1e-8 * vk * nspin) << "wave " << g;
        }

    // The same potential at the centre sphere from scipy's j_l and Y_lm.
    struct Ref {
        int l, m, i;
        cplx v;
    };
    const Ref refs[] = {
        {0, 0, 200, {17.13526775162693, 33.629856503986645}},
        {0, 0, 700, {17.014163227414823, 33.39217549250376}},
        {0, 0, 1000, {0.38348047709606853, 0.75262281300487166}},
        {2, -1, 200, {-3.5827192136063e-06, -1.1945496049364057e-05}},
        {2, -1, 700, {-0.04138909828153782, -0.13799945810187655}},
        {2, -1, 1000, {-4.4208533702156654, -14.740001468206643}},
        {3, 2, 200, {-2.5403783410524979e-09, -2.318896212004782e-09}},
        {3, 2, 700, {-0.0031612635973898469, -0.0028856497721905417}},
        {3, 2, 1000, {-6.0377636416191276, -5.5113630167898906}},
    };
    EXPECT_NEAR(vk, 10.647299328795784, 1e-12);
    for (const Ref& r : refs)
        EXPECT_LT(std::abs(c.f.v_mt(r.i, r.l * (r.l + 1) + r.m, 1, 0, 0) / double(nspin) - r.v), 1e-8 * 40.0)
            << "l " << r.l << " m " << r.m << " i " << r.i;
}

INSTANTIATE_TEST_SUITE_P(Spins, PlaneWaveCoulomb, ::testing::Values(1, 2));

TEST(ResponseMoments, ZeroWaveAtZeroQGivesTheSphereVolumeTimesTheDensity) {
    Cell c = make_cell(1.5, 2, 2);
    const cplx rho0(0.7, -0.2);
    c.f.rho_pw(0, 0, 0) = rho0;
    c.f.rho_pw(0, 1, 0) = 2.0 * rho0;
    CoulombState st;
    LRT_PLWSPH(2, 1, {0.0, 0.0, 0.0}, c.geo, c.f, nullptr, st);
    const PairCoulomb& p = st.pair(2, 1);
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a) {
            const double R = c.geo.smt_of(a);
            EXPECT_LT(std::abs(p.pw_moments[0][st.at(1, a, s)] - (s + 1.0) * rho0 * (4.0 * PI / 3.0) * R * R * R), 1e-13);
            for (int lm = 2; lm <= 9; ++lm) EXPECT_EQ(std::abs(p.pw_moments[0][st.at(lm, a, s)]), 0.0);
        }
}

// A smooth sphere density of every (l, m) and no plane-wave density: the
// auxiliary charge in plane waves must carry the sphere multipoles, as the
// plane-wave moments of that charge show.
TEST(ResponseMoments, AuxiliaryChargeCarriesTheSphereMultipoles) {
    Cell c = make_cell(21.0, 3, 1, 2.0);
    for (int a = 0; a < 2; ++a) {
        const double R = c.geo.smt_of(a);
        for (int lm = 1; lm <= 16; ++lm) {
            const int l = static_cast<int>(std::sqrt(lm - 1.0) + 1e-9);
            const cplx coef(1.0 / lm, 0.3 * (a + 1) - 0.05 * lm);
            for (int i = 0; i <= c.geo.nrad_of(a); ++i) {
                const double x = c.geo.mesh->r(i, a) / R;
                c.f.rho_mt(i, lm - 1, a, 0, 0) = coef * std::pow(x, l) * (1.0 - x * x) * (1.0 - x * x);
            }
        }
    }
    CoulombState st;
    LRT_PLWSPH(2, 1, kQ, c.geo, c.f, nullptr, st);
    LRT_POISSON(2, 1, kQ, 0, c.geo, {}, nullptr, c.f, st);

    FirstOrderFields aux_only;
    aux_only.allocate(c.geo);
    for (int g = 0; g <= c.geo.nplw(); ++g) aux_only.rho_pw(g, 0, 0) = c.f.aux(g, 0, 0);
    LRT_PLWSPH(2, 2, kQ, c.geo, aux_only, nullptr, st);
    const PairCoulomb& sphere = st.pair(2, 1);
    const PairCoulomb& waves = st.pair(2, 2);
    double largest = 0.0;
    for (const cplx& x : sphere.true_moments) largest = std::max(largest, std::abs(x));
    ASSERT_GT(largest, 0.01);
    for (int a = 0; a < 2; ++a)
        for (int lm = 1; lm <= 16; ++lm)
            EXPECT_LT(std::abs(waves.pw_moments[0][st.at(lm, a, 0)] - sphere.true_moments[st.at(lm, a, 0)]), 1e-8 * largest)
                << "atom " << a << " lm " << lm;
}

// ρ_l0 = r^p in spin 1 and r^p / 2 in spin 2, no boundary terms: both spins
// get (2/(2l+1)) 1.5 · 4π [r^(p+2)/(p+l+3) + r^l (R^(p−l+2) − r^(p−l+2))/(p−l+2)].
TEST(SphereCoulomb, RadialPoissonSolutionOfPolynomialDensities) {
    struct Case {
        int l, p;
    };
    for (const Case cs : {Case{0, 0}, Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{3, 5}}) {
        Cell c = make_cell(0.5, 3, 2, 2.0, 1000, 0.009);
        const int lm = cs.l * (cs.l + 1) + 1;
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= c.geo.nrad_of(a); ++i) {
                const double r = c.geo.mesh->r(i, a);
                c.f.rho_mt(i, lm - 1, a, 0, 0) = std::pow(r, cs.p);
                c.f.rho_mt(i, lm - 1, a, 1, 0) = 0.5 * std::pow(r, cs.p);
            }
        CoulombState st;
        st.pair(2, 1, c.geo);
        LRT_RADPOT(2, 1, c.geo, st, c.f);
        for (int a = 0; a < 2; ++a) {
            const double R = c.geo.smt_of(a);
            const int l = cs.l, p = cs.p;
            // Simpson's error on the mesh x = ln(r/b + 1): h^4/180 times the
            // fourth x-derivative of an integrand ~ e^{(p+l+3)x}, with a margin of 2.
            const double h = c.geo.mesh->HRAD[0];
            const double tol = h * h * h * h / 90.0 * std::pow(p + l + 3.0, 4) * 4.0 * PI * std::pow(R, p + 2);
            for (int s = 0; s < 2; ++s)
                for (int i = 0; i <= c.geo.nrad_of(a); ++i) {
                    const double r = c.geo.mesh->r(i, a);
                    const double want = 2.0 / (2 * l + 1) * 1.5 * 4.0 * PI *
                                        (std::pow(r, p + 2) / (p + l + 3) +
                                         std::pow(r, l) * (std::pow(R, p - l + 2) - std::pow(r, p - l + 2)) / (p - l + 2));
                    ASSERT_LT(std::abs(c.f.v_mt(i, lm - 1, a, s, 0) - want), tol)
                        << "l " << l << " p " << p << " atom " << a << " spin " << s << " i " << i;
                }
            // Every other component stays empty.
            EXPECT_EQ(std::abs(c.f.v_mt(100, lm % 16, a, 0, 0)), 0.0);
        }
    }
}

// The listed plane waves lose their Coulomb kernel in the boundary sums only
// for call mode 1 with "plzshl" set, and in the plane-wave potential only for
// call mode 1 with the polarizability flag set; an index outside the set is
// ignored.
TEST(ExcludedWaveKernel, CallModeAndFlagsDecideWhichSumsDropTheListedWave) {
    struct Case {
        int callmode;
        bool plzshl, lplz, boundary_dropped, wave_dropped;
    };
    const Case cases[] = {
        {0, true, true, false, false},  {1, false, false, false, false}, {1, true, false, true, false},
        {1, true, true, true, true},    {1, false, true, false, true},   {2, true, true, false, false},
    };
    for (const Case& cs : cases) {
        Cell c = make_cell(2.5, 3, 1);
        set_plane_wave(c, kQ, kG0);
        const int g0 = wave_index(c.geo, kG0);
        ExcludedWaves ex;
        ex.plzshl = cs.plzshl;
        ex.lplz = cs.lplz;
        ex.index = {g0, 100000, -3};
        ex.g = {kG0, {9, 9, 9}, {0, 0, 0}};
        CoulombState st;
        coulomb(c, kQ, st, ex, cs.callmode);
        const double b = std::abs(st.pair(2, 1).boundary[0][st.at(1, 1, 0)]);
        EXPECT_EQ(b == 0.0, cs.boundary_dropped) << "call mode " << cs.callmode << " boundary " << b;
        EXPECT_EQ(c.f.v_pw(g0, 0, 0) == 0.0, cs.wave_dropped) << "call mode " << cs.callmode;
    }
}

// The phonon terms are the derivatives of the plain terms of the ground-state
// density (and auxiliary charge) with respect to the displaced atom's
// position, in the spherical component of the polarisation.
class PhononTerms : public ::testing::TestWithParam<int> {};

TEST_P(PhononTerms, AreDerivativesWithRespectToTheDisplacedSphere) {
    const int my = GetParam();
    Cell c = make_cell(2.0, 2, 2);
    const lattice::Vec3 zero{};
    const int nplw = c.geo.nplw();
    density::PlaneWaveField rho0, aux0;
    rho0.allocate(nplw, 2, 1);
    aux0.allocate(nplw, 2, 1);
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g <= nplw; ++g) {
            rho0(g, s, 0) = cplx(std::cos(1.3 * g + s), 0.4 * std::sin(0.7 * g)) / (1.0 + g);
            aux0(g, s, 0) = cplx(0.3 * std::sin(0.9 * g - s), std::cos(0.2 * g)) / (2.0 + g);
        }
    const density::SiteComponents comps = density::all_components(std::vector<int>{2, 2});
    density::Moments m0;
    m0.allocate(comps.NLMC, 2, 2, 1);
    for (std::size_t i = 0; i < m0.CAUX.size(); ++i) m0.CAUX[i] = cplx(0.1 * std::cos(double(i)), 0.05 * double(i % 7));
    const GroundCharge ground{&rho0, &aux0, &m0, &comps};

    // The phonon run: displaced atom 1, the plain auxiliary coefficients
    // cleared so that the second auxiliary component is the phonon term alone.
    Cell ph = make_cell(2.0, 2, 2);
    ph.geo.scheme = kPhonons;
    CoulombState st;
    LRT_PLWSPH(my, 1, zero, ph.geo, ph.f, &ground, st);
    PairCoulomb& pp = st.pair(my, 1, ph.geo);
    for (auto& v : pp.aux_coef) std::fill(v.begin(), v.end(), cplx{});
    LRT_POISSON(my, 1, zero, 0, ph.geo, {}, &ground, ph.f, st);

    // Plain terms at the atom moved by ±δ along x, y, z.
    struct Plain {
        std::vector<cplx> moments, boundary_rho, boundary_aux, aux;
    };
    auto plain = [&](int dir, double shift) {
        Cell d = make_cell(2.0, 2, 2);
        d.geo.tau[0][static_cast<std::size_t>(dir)] += shift / d.geo.par;
        Plain out;
        CoulombState sd;
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g <= nplw; ++g) d.f.rho_pw(g, s, 0) = rho0(g, s, 0);
        LRT_PLWSPH(2, 1, zero, d.geo, d.f, nullptr, sd);
        PairCoulomb& p = sd.pair(2, 1, d.geo);
        out.moments = p.pw_moments[0];
        std::fill(p.aux_coef[0].begin(), p.aux_coef[0].end(), cplx{});
        for (int s = 0; s < 2; ++s)
            for (int lm = 1; lm <= 9; ++lm) p.aux_coef[0][sd.at(lm, 0, s)] = m0.caux(comps.component(lm, 0), 0, s);
        LRT_POISSON(2, 1, zero, 0, d.geo, {}, nullptr, d.f, sd);
        out.boundary_rho = sd.pair(2, 1).boundary[0];
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g <= nplw; ++g) out.aux.push_back(d.f.aux(g, s, 0));
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g <= nplw; ++g) d.f.rho_pw(g, s, 0) = aux0(g, s, 0);
        LRT_POISSON(2, 1, zero, 0, d.geo, {}, nullptr, d.f, sd);
        out.boundary_aux = sd.pair(2, 1).boundary[0];
        return out;
    };
    const double delta = 1e-4;
    std::vector<Plain> plus, minus;
    for (int dir = 0; dir < 3; ++dir) {
        plus.push_back(plain(dir, delta));
        minus.push_back(plain(dir, -delta));
    }
    auto derivative = [&](auto member, std::size_t i) {
        cplx d[3];
        for (int dir = 0; dir < 3; ++dir) d[dir] = ((plus[dir].*member)[i] - (minus[dir].*member)[i]) / (2.0 * delta);
        return my == 0 ? d[2]
                                                     : my == -1 ? (d[0] - cplx(0, 1) * d[1]) * 0.7071067811865475
                                                                : -(d[0] + cplx(0, 1) * d[1]) * 0.7071067811865475;
    };
    auto compare = [&](const std::vector<cplx>& got, auto member, const char* what) {
        double largest = 0.0;
        for (std::size_t i = 0; i < got.size(); ++i) largest = std::max(largest, std::abs(got[i]));
        ASSERT_GT(largest, 1e-3) << what;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_LT(std::abs(got[i] - derivative(member, i)), 1e-6 * largest) << what << " element " << i;
    };
    compare(pp.pw_moments[1], &Plain::moments, "moments");
    compare(pp.boundary[3], &Plain::boundary_rho, "boundary of the density");
    compare(pp.boundary[4], &Plain::boundary_aux, "boundary of the auxiliary charge");
    std::vector<cplx> aux2;
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g <= nplw; ++g) aux2.push_back(ph.f.aux(g, s, 1));
    compare(aux2, &Plain::aux, "auxiliary charge");
}

INSTANTIATE_TEST_SUITE_P(Polarisations, PhononTerms, ::testing::Values(-1, 0, 1));

// The plane-wave tables a run at one q keeps on its geometry: the Coulomb
// steps that read them give every bit they give without them, and tables of
// another q or of other sizes are passed over (the steps make their own).
TEST(CoulombWaveTables, StepsReadTheTablesOfTheirQAndGiveTheSameBits) {
    const lattice::Vec3 zero{};
    struct Case {
        const char* what;
        lattice::Vec3 q, made_at;
        double gmax_made;  // the plane-wave sphere of the geometry the tables were made on
        int callmode;
        bool used;
        bool phonon = false;  // the phonon scheme: atom 1's sphere displaced, the ground charge moved with it
        bool harmonics = false;  // the waves' harmonics kept too
    } cases[] = {
        {"q = 0", zero, zero, 2.5, 0, true},
        {"q off zero", kQ, kQ, 2.5, 0, true},
        {"an excluded wave", kQ, kQ, 2.5, 1, true},
        {"tables of another q", kQ, zero, 2.5, 0, false},
        {"tables of fewer waves", zero, zero, 1.5, 0, false},
        {"a displaced sphere", kQ, kQ, 2.5, 0, true, true},
        {"q off zero, harmonics kept", kQ, kQ, 2.5, 1, true, false, true},
        {"harmonics of another q", kQ, zero, 2.5, 0, false, false, true},
        {"a displaced sphere, harmonics kept", kQ, kQ, 2.5, 0, true, true, true},
        {"a displaced sphere at q = 0, harmonics kept", zero, zero, 2.5, 0, true, true, true},
    };
    // The ground charge the displaced sphere moves (phonon case only).
    const Cell sizes = make_cell(2.5, 3, 2, 2.0, 300, 0.03);
    density::PlaneWaveField rho0, aux0;
    rho0.allocate(sizes.geo.nplw(), 2, 1);
    aux0.allocate(sizes.geo.nplw(), 2, 1);
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g <= sizes.geo.nplw(); ++g) {
            rho0(g, s, 0) = cplx(std::cos(1.3 * g + s), 0.4 * std::sin(0.7 * g)) / (1.0 + g);
            aux0(g, s, 0) = cplx(0.3 * std::sin(0.9 * g - s), std::cos(0.2 * g)) / (2.0 + g);
        }
    const density::SiteComponents comps = density::all_components(std::vector<int>{3, 3});
    density::Moments m0;
    m0.allocate(comps.NLMC, 2, 2, 1);
    for (std::size_t i = 0; i < m0.CAUX.size(); ++i) m0.CAUX[i] = cplx(0.1 * std::cos(double(i)), 0.05 * double(i % 7));
    const GroundCharge ground{&rho0, &aux0, &m0, &comps};
    for (const Case& k : cases) {
        const int my = k.phonon ? 0 : 2;
        const auto run = [&k, &ground, &zero, my](bool with_tables) {
            Cell c = make_cell(2.5, 3, 2, 2.0, 300, 0.03);
            if (k.phonon) c.geo.scheme = kPhonons;
            set_plane_wave(c, k.q, kG0);
            for (int i = 0; i <= c.geo.nrad_of(0); ++i) c.f.rho_mt(i, 5, 0, 1, 0) += cplx(0.01, -0.02) * c.mesh->r(i, 0);
            if (with_tables) {
                Cell made = make_cell(k.gmax_made, 3, 2, 2.0, 300, 0.03);
                made.geo.scheme = c.geo.scheme;
                c.geo.wave_tables =
                    std::make_shared<const CoulombWaveTables>(coulomb_wave_tables(made.geo, k.made_at, k.harmonics));
                EXPECT_EQ(c.geo.wave_tables->fit(c.geo, k.q), k.used) << k.what;
                // The phonon scheme keeps the harmonics of G beside those of q + G unless q = 0 makes them one.
                const bool own_ground = k.harmonics && k.phonon && k.made_at != zero;
                EXPECT_EQ(c.geo.wave_tables->harmonics.empty(), !k.harmonics) << k.what;
                EXPECT_EQ(c.geo.wave_tables->ground_harmonics.empty(), !own_ground) << k.what;
            }
            ExcludedWaves ex;
            ex.plzshl = true;
            ex.index = {wave_index(c.geo, kG0)};
            CoulombState st;
            coulomb(c, k.q, st, ex, k.callmode, k.phonon ? &ground : nullptr, my);
            return std::pair{std::move(c), std::move(st)};
        };
        const auto [want, want_state] = run(false);
        const auto [got, got_state] = run(true);
        EXPECT_EQ(got.f.v_mt.data(), want.f.v_mt.data()) << k.what;
        EXPECT_EQ(got.f.v_pw.data(), want.f.v_pw.data()) << k.what;
        EXPECT_EQ(got.f.aux.data(), want.f.aux.data()) << k.what;
        const PairCoulomb& a = got_state.pair(my, 1);
        const PairCoulomb& b = want_state.pair(my, 1);
        EXPECT_EQ(a.pw_moments, b.pw_moments) << k.what;
        EXPECT_EQ(a.aux_coef, b.aux_coef) << k.what;
        EXPECT_EQ(a.boundary, b.boundary) << k.what;
        // The displaced sphere's own terms were made (and compared) too.
        if (k.phonon) {
            double largest = 0.0;
            for (const cplx& v : a.boundary[3]) largest = std::max(largest, std::abs(v));
            EXPECT_GT(largest, 1e-3) << k.what;
        }
    }
}

// A state that served a displaced sphere keeps the terms that read the
// ground state alone: over the same ground charge and geometry a later call
// gives the bits of a fresh state; another ground charge, or another
// geometry of the same sizes, makes them anew.
TEST(CoulombState, KeptDisplacedSphereTermsFollowTheGroundChargeAndGeometry) {
    const Cell sizes = make_cell(2.5, 3, 2, 2.0, 300, 0.03);
    const auto ground_field = [&](double scale, double shift) {
        density::PlaneWaveField f;
        f.allocate(sizes.geo.nplw(), 2, 1);
        for (int s = 0; s < 2; ++s)
            for (int g = 0; g <= sizes.geo.nplw(); ++g)
                f(g, s, 0) = scale * cplx(std::cos(1.3 * g + s + shift), 0.4 * std::sin(0.7 * g)) / (1.0 + g);
        return f;
    };
    const density::PlaneWaveField rho0 = ground_field(1.0, 0.0), aux0 = ground_field(0.3, 0.5);
    const density::PlaneWaveField rho1 = ground_field(1.2, 0.0), aux1 = ground_field(0.3, 0.9);
    const density::SiteComponents comps = density::all_components(std::vector<int>{3, 3});
    density::Moments m0;
    m0.allocate(comps.NLMC, 2, 2, 1);
    for (std::size_t i = 0; i < m0.CAUX.size(); ++i) m0.CAUX[i] = cplx(0.1 * std::cos(double(i)), 0.05 * double(i % 7));
    const GroundCharge first{&rho0, &aux0, &m0, &comps};
    struct Case {
        const char* what;
        GroundCharge second;
        double shift;  // moves the second call's displaced atom 1 (units of a)
    } cases[] = {
        {"the same ground charge", first, 0.0},
        {"another ground density", {&rho1, &aux0, &m0, &comps}, 0.0},
        {"another ground auxiliary charge", {&rho0, &aux1, &m0, &comps}, 0.0},
        {"another atom position", first, 0.01},
    };
    const auto cell = [](double shift) {
        Cell c = make_cell(2.5, 3, 2, 2.0, 300, 0.03);
        c.geo.scheme = kPhonons;
        c.geo.tau[0][0] += shift;
        set_plane_wave(c, kQ, kG0);
        return c;
    };
    for (const Case& k : cases) {
        for (int my : {-1, 1}) {
            CoulombState kept;
            Cell c1 = cell(0.0);
            coulomb(c1, kQ, kept, {}, 0, &first, my);
            Cell c2 = cell(k.shift), fresh_cell = cell(k.shift);
            coulomb(c2, kQ, kept, {}, 0, &k.second, my);
            CoulombState fresh;
            coulomb(fresh_cell, kQ, fresh, {}, 0, &k.second, my);
            EXPECT_EQ(c2.f.v_mt.data(), fresh_cell.f.v_mt.data()) << k.what << " " << my;
            EXPECT_EQ(c2.f.v_pw.data(), fresh_cell.f.v_pw.data()) << k.what << " " << my;
            EXPECT_EQ(kept.pair(my, 1).pw_moments, fresh.pair(my, 1).pw_moments) << k.what << " " << my;
            EXPECT_EQ(kept.pair(my, 1).boundary, fresh.pair(my, 1).boundary) << k.what << " " << my;
            EXPECT_FALSE(kept.pair(my, 1).moved_boundary[0].empty()) << k.what;
        }
    }
}

}  // namespace
}  // namespace lrt_scf
