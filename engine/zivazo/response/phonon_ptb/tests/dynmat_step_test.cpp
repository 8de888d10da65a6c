// The DynMat step's view of a converged ground state: a two-sort cell whose
// sorts differ in mesh length and harmonic cut, one atom holding only the
// channels of a cubic site, two spins.  The repacked sphere arrays, the
// constant level and its first-order change land where the pieces read
// them; the ground state's plane-wave moments and boundary sums are the
// same numbers the response Coulomb units give for the same series, which
// is how the pieces pair them with the first-order ones; the Hartree piece
// shows the pieces the Hartree potential 8 pi n(G)/G^2 and the step puts
// the full potential back for the next call, the run's own arrays untouched;
// with and without a gradient correction, the exchange-correlation piece's
// first-order energy per particle is the derivative of the ground-state
// functional.

#include "phonon_ptb/dynmat_step.h"

#include "response_cell.h"
#include "sphere_fixture.h"

#include "engine/testing/captured_output.h"
#include "engine/testing/run_until_stop.h"

#include "density/multipoles.h"
#include "harmonics/gaunt.h"
#include "lrt_scf/coulomb.h"
#include "lrt_scf/spherical_potential.h"
#include "lrt_scf/xc_response.h"
#include "potential/hartree.h"
#include "potential/plane_wave_xc.h"
#include "potential/sphere_xc.h"
#include "radial/mesh.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"
#include "xc/functionals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace phonon_ptb {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double PAR = 6.0, PI = std::numbers::pi;
constexpr int NSPIN = 2, LMAX = 2;

struct GroundCell {
    density::testing::Cell c;
    std::vector<lattice::Vec3> gplw, tau{{0.1, 0.05, -0.02}, {0.5, 0.45, 0.55}};
    std::vector<double> znuc{13.0, 3.0};
    density::MomentInputs moment_inputs;
    density::Moments moments;
    potential::HartreeInputs hartree;
    potential::SphereXcInputs sphere_xc;
    potential::PlaneWaveXcInputs plane_wave_xc;
    scfsetup::PlaneWaves pw;
    scfsetup::SphereSet spheres;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(LMAX + 1);
    lrt_scf::ResponseGeometry geo;
    lrt_scf::CoulombState coulomb;
    lrt_scf::SphericalResponse spherical;
    lrt_scf::SphereXcInputs response_sphere_xc;
    lrt_scf::PlaneWaveXcInputs response_plane_xc;
    std::vector<int> task = std::vector<int>(6, 0);

    // norbs 2: the second component holds the transverse magnetisation,
    // (m_x + i m_y)/sqrt 2 in spin 1 and -(m_x - i m_y)/sqrt 2 in spin 2.
    // renorm: the neutrality scale the electron count leaves MULTFTR to give
    // the auxiliary coefficients.
    explicit GroundCell(int norbs = 1, double renorm = 1.0) : c(density::testing::make_cell({2.0, 1.6}, LMAX, NSPIN, norbs, 300, 0.025, 1, 18)) {
        density::Layout& lay = c.layout;
        // Sort 2: 200 intervals and l <= 1; atom 1 holds l = 0 and l = 2,
        // m = -2, 0, 2 only.
        lay.NRAD[1] = c.meshes.NRAD[1] = 200;
        lay.LMAXV[1] = 1;
        const radial::RadialMesh m = radial::make_radial_mesh(1.6, 200, 0.025);
        for (int i = 0; i <= c.meshes.NRADMAX; ++i) {
            const double r = i <= 200 ? m.r[at(i)] : 0.0, d = i <= 200 ? m.dr[at(i)] : 0.0;
            c.meshes.R[c.meshes.at(i, 1)] = r;
            c.meshes.DRDX[c.meshes.at(i, 1)] = d;
            c.meshes.WRAD[c.meshes.at(i, 1)] = 4 * PI * r * r * d;
            for (int l = 0; l <= c.meshes.LMAXTVMX; ++l)
                c.meshes.RPOW[at(i + (c.meshes.NRADMAX + 1) * (l + (c.meshes.LMAXTVMX + 1)))] = std::pow(r, l);
        }
        std::vector<bool> lmsym(18, false);
        for (int lm : {1, 5, 7, 9}) lmsym[at(lm - 1)] = true;
        for (int lm = 1; lm <= 4; ++lm) lmsym[at(9 + lm - 1)] = true;
        c.comps = density::components_from_lmsym(LMAX, 2, lmsym);
        c.rho = {};
        c.pot = {};
        density::allocate_density(c.rho, lay, c.comps, c.meshes.VSPH, nullptr);
        density::allocate_potential(c.pot, lay, c.comps, nullptr);

        // Sphere arrays of real functions with a value of their own for
        // every point, channel, atom and spin: f(l, -m) = (-1)^(l+m) conj(f(l, m)).
        for (int s = 0; s < NSPIN; ++s)
            for (int a = 0; a < 2; ++a)
                for (int l = 0; l <= LMAX; ++l)
                    for (int m = -l; m <= l; ++m) {
                        const int p = c.comps.component(l * (l + 1) + m + 1, a);
                        if (p < 0) continue;
                        for (int i = 0; i <= c.meshes.NRADMAX; ++i) {
                            const double x = 0.001 * i + 0.1 * (l * l + std::abs(m)) + 0.37 * a + 0.59 * s;
                            const cplx rho{std::exp(-x), 0.1 * std::sin(3 * x)}, v{-std::cos(x), 0.2 * x};
                            auto real_function = [&](cplx f) {
                                if (m > 0) return f;
                                if (m < 0) return ((l + m) % 2 == 0 ? 1.0 : -1.0) * std::conj(f);
                                return l % 2 == 0 ? cplx(f.real(), 0.0) : cplx(0.0, f.imag());
                            };
                            c.rho.RHO_MT(i, p, a, s, 0) = real_function(rho);
                            c.pot.V_MT(i, p, a, s, 0) = real_function(v);
                        }
                    }
        for (int s = 0; s < NSPIN; ++s)
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i <= c.meshes.NRADMAX; ++i) c.rho.RHO_COR(i, t, s) = 5.0 * std::exp(-0.1 * i) + t + 0.5 * s;
        gplw.push_back({0, 0, 0});
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k)
                    if ((i || j || k) && i * i + j * j + k * k <= 2) gplw.push_back({double(i), double(j), double(k)});
        // Real interstitial fields: f(-G) = conj(f(G)).
        for (int s = 0; s < NSPIN; ++s)
            for (int g = 0; g <= 18; ++g) {
                const auto& v = gplw[at(g)];
                const double x = 1.3 * v[0] - 0.7 * v[1] + 0.4 * v[2], y = 0.5 * v[0] + 1.1 * v[1] - 0.9 * v[2];
                c.rho.RHO_PW(g, s, 0) = g == 0 ? cplx(0.004 + 0.001 * s, 0)
                                               : (0.002 + 0.0005 * s) * cplx(std::cos(x), 0.5 * std::sin(x));
                c.pot.V_PW(g, s, 0) = g == 0 ? cplx(-0.3 - 0.02 * s, 0) : (0.03 - 0.01 * s) * cplx(std::cos(y), std::sin(y));
            }
        if (norbs == 2)
            for (int g = 0; g <= 18; ++g) {
                const auto& v = gplw[at(g)];
                int minus = 0;
                while (gplw[at(minus)][0] != -v[0] || gplw[at(minus)][1] != -v[1] || gplw[at(minus)][2] != -v[2]) ++minus;
                auto transverse = [&](const lattice::Vec3& w, double a, double b) {
                    const double z = a * w[0] + 0.3 * w[1] - b * w[2] + 0.5;
                    return cplx(std::cos(z), std::sin(1.7 * z));
                };
                c.rho.RHO_PW(g, 0, 1) = 0.001 * transverse(v, 0.9, 1.2);
                c.rho.RHO_PW(g, 1, 1) = -0.001 * std::conj(transverse(gplw[at(minus)], 0.9, 1.2));
                c.pot.V_PW(g, 0, 1) = 0.02 * transverse(v, -0.4, 0.6);
                c.pot.V_PW(g, 1, 1) = -0.02 * std::conj(transverse(gplw[at(minus)], -0.4, 0.6));
            }

        moment_inputs.layout = &lay;
        moment_inputs.comps = &c.comps;
        moment_inputs.meshes = &c.meshes;
        moment_inputs.ZNUC = znuc;
        moment_inputs.SMT = c.smt;
        moment_inputs.PAR = PAR;
        moment_inputs.VCELL = PAR * PAR * PAR;
        moment_inputs.ZVTOT = 16.0;
        moment_inputs.TAU = tau;
        moment_inputs.GPLW = gplw;
        moment_inputs.lmax_rsmh = LMAX;
        moment_inputs.RSMH.assign(at(2 * (LMAX + 1)), 0.8);
        density::RHO_BESEXP(moment_inputs, c.rho, moments);
        // The electron count for which neutrality scales the auxiliary
        // coefficients by renorm.
        double qaux = 0.0;
        for (int s = 0; s < NSPIN; ++s)
            for (int a = 0; a < 2; ++a) qaux -= moments.caux(0, a, s).real() * std::sqrt(4 * PI) * c.smt[at(a)];
        moment_inputs.FILL = moment_inputs.VCELL * (c.rho.RHO_PW(0, 0, 0) + c.rho.RHO_PW(0, 1, 0)).real() +
                             moment_inputs.ZVTOT - renorm * qaux;
        density::MULTFTR(moment_inputs, c.rho, moments);

        hartree.layout = &lay;
        hartree.comps = &c.comps;
        hartree.meshes = &c.meshes;
        hartree.SMT = c.smt;
        hartree.FILL = moment_inputs.FILL;
        hartree.ZVTOT = moment_inputs.ZVTOT;
        hartree.VCELL = moment_inputs.VCELL;
        hartree.PAR = PAR;
        hartree.GPLW = gplw;

        spheres.par = PAR;
        spheres.vcell = PAR * PAR * PAR;
        spheres.tau = tau;
        spheres.smt = c.smt;

        geo.natom = geo.nsort = 2;
        geo.nspin = NSPIN;
        geo.norbs = norbs;
        geo.sort = {0, 1};
        geo.ilsv = {LMAX, 1};
        geo.smt = c.smt;
        geo.mesh = &c.meshes;
        geo.lmax_eta = LMAX;
        geo.eta = moment_inputs.RSMH;
        geo.tau = tau;
        geo.gplw = gplw;
        geo.par = PAR;
        geo.vcell = PAR * PAR * PAR;
        geo.scheme = lrt_scf::kPhonons;
        pw = lrt_scf::testing::integer_waves(geo);
        // The sphere gradients complete the first-order potential near the
        // nuclei with the response of this ground state.
        response_sphere_xc.geo = &geo;
        response_sphere_xc.layout = &c.layout;
        response_sphere_xc.comps = &c.comps;
        response_sphere_xc.rho0 = &c.rho.RHO_MT;
        response_sphere_xc.gaunt = &gnt;
        response_sphere_xc.znuc = znuc;
        response_sphere_xc.keys = {sphere_xc.ILDA, xc::GGA_NONE, 1};
    }

    GroundStateView ground() const {
        GroundStateView g;
        g.layout = &c.layout;
        g.comps = &c.comps;
        g.meshes = &c.meshes;
        g.ZNUC = znuc;
        g.SMT = c.smt;
        g.rho = &c.rho;
        g.moments = &moments;
        g.potential = &c.pot;
        g.zero.VAVSPH = -0.731;
        g.zero.VAVINT = -0.5;
        g.hartree = &hartree;
        g.sphere_xc = &sphere_xc;
        g.plane_wave_xc = &plane_wave_xc;
        return g;
    }

    DynMatResponse response(int frcpul) {
        DynMatResponse r;
        r.FRCPUL = frcpul;
        r.q = {0.25, 0.0, 0.0};
        r.TASK = task;
        r.plw = &pw;
        r.spheres = &spheres;
        r.gnt = &gnt;
        r.geo = &geo;
        r.coulomb = &coulomb;
        r.spherical = &spherical;
        r.sphere_xc = &response_sphere_xc;
        r.plane_xc = &response_plane_xc;
        r.load = [](int, int, lrt_scf::FirstOrderFields&) {};
        return r;
    }
};

// Every stored channel, point and spin of the ground-state sphere arrays,
// the core density of each sort on its own mesh, the channel positions, the
// constant level and, per perturbation, DELVZERO's first constant.
TEST(DynMatStepGround, SphereArraysAndConstantLevelsLandWhereThePiecesReadThem) {
    GroundCell g;
    g.task = {0, 1, 0, 1, 0, 1};  // mu = 0 of atom 1; mu = -1, +1 of atom 2
    engine::MemoryBook book;
    GroundStateView view = g.ground();
    view.book = &book;
    {
        // The step's copies are on the book while it lives: at least the
        // potential it shows the pieces.
        DynMatStep held(view, g.response(kPulayFull));
        EXPECT_GE(book.current(), engine::MemoryBook::megabytes(16.0 * double(g.c.pot.V_MT.size())));
        EXPECT_EQ(book.peak_routine(), "<BNDMAT> Subroutine");
    }
    EXPECT_EQ(book.current(), 0.0);
    const std::array<std::tuple<int, int, cplx>, 4> constants{
        {{0, 1, {0.3, -0.1}}, {-1, 2, {-0.2, 0.4}}, {1, 2, {0.05, 0.0}}, {-1, 1, {9.0, 9.0}}}};
    for (const auto& [mu, a, v] : constants) g.spherical.pair(mu, a, g.geo).constants[0] = v;
    DynMatStep step(g.ground(), g.response(kPulayFull));
    const StepTermInputs& in = step.step_inputs();

    EXPECT_EQ(in.VZERO, -0.731);
    // (-1, 1) is not computed; (0, 2) has no pair.
    const std::vector<cplx> dvzero{0.0, {0.3, -0.1}, 0.0, {-0.2, 0.4}, 0.0, {0.05, 0.0}};
    ASSERT_EQ(in.DVZERO.size(), dvzero.size());
    for (std::size_t e = 0; e < dvzero.size(); ++e) EXPECT_EQ(in.DVZERO[e], dvzero[e]) << e;

    const std::array<std::vector<int>, 2> ilmsym{{{1, 0, 0, 0, 2, 0, 3, 0, 4}, {1, 2, 3, 4}}};
    for (int a = 0; a < 2; ++a) {
        const SphereGround& sg = in.atoms[at(a)];
        const SphereSort& sort = in.sorts[at(in.ISORT[at(a)] - 1)];
        EXPECT_EQ(in.ISORT[at(a)], a + 1);
        EXPECT_EQ(std::vector<int>(sg.ILMSYM.begin(), sg.ILMSYM.end()), ilmsym[at(a)]) << a;
        EXPECT_EQ(sg.nstored, 4);
        EXPECT_EQ(sort.NRAD, a == 0 ? 300 : 200);
        EXPECT_EQ(sort.LMAXV, a == 0 ? 2 : 1);
        EXPECT_EQ(sort.ZNUC, g.znuc[at(a)]);
        EXPECT_EQ(sort.RMESH.back(), g.c.meshes.r(sort.NRAD, a));
        const std::size_t np = at(sort.NRAD + 1);
        ASSERT_EQ(sg.RHOSPH0.size(), np * 4 * NSPIN);
        ASSERT_EQ(sg.VSPH0.size(), sg.RHOSPH0.size());
        ASSERT_EQ(sort.RHOCOR0.size(), np * NSPIN);
        for (int s = 0; s < NSPIN; ++s) {
            for (int i = 0; i <= sort.NRAD; ++i)
                ASSERT_EQ(sort.RHOCOR0[at(i) + np * at(s)], g.c.rho.RHO_COR(i, a, s)) << a << " " << s << " " << i;
            for (int p = 1; p <= 4; ++p) {
                const auto rho = sg.channel(sg.RHOSPH0, sort.NRAD, p, s, 0, NSPIN);
                const auto v = sg.channel(sg.VSPH0, sort.NRAD, p, s, 0, NSPIN);
                for (int i = 0; i <= sort.NRAD; ++i) {
                    ASSERT_EQ(rho[at(i)], g.c.rho.RHO_MT(i, p - 1, a, s, 0)) << a << " " << p << " " << s << " " << i;
                    ASSERT_EQ(v[at(i)], g.c.pot.V_MT(i, p - 1, a, s, 0)) << a << " " << p << " " << s << " " << i;
                }
            }
        }
    }
    EXPECT_EQ(in.RHOPLW0.data(), g.c.rho.RHO_PW.data().data());
    EXPECT_EQ(step.response_inputs().RHOPSE0.data(), g.c.rho.AUX_PW.data().data());
    ASSERT_EQ(in.VPLW0.size(), g.c.pot.V_PW.size());
    for (std::size_t e = 0; e < in.VPLW0.size(); ++e) ASSERT_EQ(in.VPLW0[e], g.c.pot.V_PW.data()[e]);
    EXPECT_EQ(step.sphere_inputs().atoms.data(), in.atoms.data());

    // The next DelPot step's values are read at the start of the next step.
    g.spherical.pair(0, 2, g.geo).constants[0] = {0.7, 0.1};
    g.spherical.pair(0, 1, g.geo).constants[0] = {-0.3, 0.2};
    std::vector<cplx> terms;
    step.pieces().sphgrad(terms);
    EXPECT_EQ(in.DVZERO[1], cplx(-0.3, 0.2));
    EXPECT_EQ(in.DVZERO[4], cplx(0.0));
}

// A ground state and a response run that count different atoms or spins,
// a task table too short for the atoms, or moments never made stop the run
// in the step instead of reading past an array.
TEST(DynMatStepGround, MismatchedCountsStopTheRunNamingTheStep) {
    const std::vector<std::pair<const char*, std::function<void(GroundCell&, GroundStateView&, DynMatResponse&)>>> cases{
        {"spins", [](GroundCell& g, GroundStateView&, DynMatResponse&) { g.geo.nspin = 1; }},
        {"atoms", [](GroundCell& g, GroundStateView&, DynMatResponse&) { g.geo.natom = 1; }},
        {"tasks", [](GroundCell&, GroundStateView&, DynMatResponse& r) { r.TASK = r.TASK.first(3); }},
        {"moments", [](GroundCell&, GroundStateView& v, DynMatResponse&) {
             static const density::Moments none;
             v.moments = &none;
         }},
        {"loader", [](GroundCell&, GroundStateView&, DynMatResponse& r) { r.load = nullptr; }},
    };
    for (const auto& [name, spoil] : cases) {
        GroundCell g;
        GroundStateView v = g.ground();
        DynMatResponse r = g.response(kPulayFull);
        spoil(g, v, r);
        const auto stop = engine::testing::run_until_stop([&] { DynMatStep step(v, r); });
        EXPECT_TRUE(stop.stopped) << name;
        EXPECT_NE(stop.printed.find("BNDMAT"), std::string::npos) << name << ": " << stop.printed;
    }
}

// The ground state's sphere-side expansions, from its moments and boundary
// sums, against the response Coulomb units applied to the same plane-wave
// series at q = 0: the plane-wave density's moments (the first-order twin is
// the pair's plane-wave moments), and the boundary coefficients of the
// plane-wave density and of the auxiliary charge (the twins of the Poisson
// terms), for every channel the atom holds.
TEST(DynMatStepGround, PlaneWaveExpansionsAreTheResponseUnitsNumbers) {
    GroundCell g;
    DynMatStep step(g.ground(), g.response(kPulayFull));
    lrt_scf::ResponseGeometry geo = g.geo;
    geo.scheme = lrt_scf::kBandResponse;
    const lattice::Vec3 zero{};
    // [0] the plane-wave density, [1] the auxiliary charge as a series.
    std::array<lrt_scf::PairCoulomb, 2> unit;
    for (int k = 0; k < 2; ++k) {
        lrt_scf::FirstOrderFields f;
        f.allocate(geo);
        const density::PlaneWaveField& src = k == 0 ? g.c.rho.RHO_PW : g.c.rho.AUX_PW;
        for (int s = 0; s < NSPIN; ++s)
            for (int G = 0; G <= 18; ++G) f.rho_pw(G, s, 0) = src(G, s, 0);
        lrt_scf::CoulombState st;
        lrt_scf::LRT_PLWSPH(0, 1, zero, geo, f, nullptr, st);
        lrt_scf::LRT_POISSON(0, 1, zero, 0, geo, {}, nullptr, f, st);
        unit[at(k)] = st.pair(0, 1);
    }
    lrt_scf::CoulombState index;
    index.pair(0, 1, geo);
    double largest = 0.0, aux = 0.0;
    for (int k = 0; k < 2; ++k)
        for (const cplx& x : unit[at(k)].boundary[0]) (k == 0 ? largest : aux) = std::max(k == 0 ? largest : aux, std::abs(x));
    ASSERT_GT(aux, 1e-4);  // the auxiliary charge is there
    int compared = 0;
    for (int a = 0; a < 2; ++a) {
        const SphereGround& sg = step.step_inputs().atoms[at(a)];
        const int L = a == 0 ? 2 : 1;
        for (int s = 0; s < NSPIN; ++s)
            for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) {
                const int p = sg.ILMSYM[at(lm - 1)];
                if (p == 0) continue;
                const std::size_t e = at((p - 1) + sg.nstored * s), u = index.at(lm, a, s);
                const cplx moment = unit[0].pw_moments[0][u];
                EXPECT_LT(std::abs(sg.RHOBES0[e] - moment), 1e-12 * std::max(1.0, std::abs(moment))) << a << " " << lm << " " << s;
                EXPECT_LT(std::abs(sg.PSEBES0[2 * e] - unit[0].boundary[0][u]), 1e-12 * largest) << a << " " << lm << " " << s;
                EXPECT_LT(std::abs(sg.PSEBES0[2 * e + 1] - unit[1].boundary[0][u]), 1e-12 * largest) << a << " " << lm << " " << s;
                ++compared;
            }
    }
    EXPECT_EQ(compared, 2 * (4 + 4));
}

// The Hartree piece shows the pieces the Hartree potential of the ground
// state: in the interstitial 8 pi n(G)/|G|^2 of the spin total of the
// plane-wave density and its auxiliary charge, the same for both spins.
// The next step's first piece shows them the full potential again, and the
// run's potential is never written.
TEST(DynMatStepGround, HartreePieceShowsTheHartreePotentialAndTheNextStepTheFullOne) {
    GroundCell g;
    const std::vector<cplx> vmt = g.c.pot.V_MT.data(), vpw = g.c.pot.V_PW.data();
    DynMatStep step(g.ground(), g.response(kPulayFull));
    DynMatPieces pieces = step.pieces();
    const StepTermInputs& in = step.step_inputs();
    std::vector<cplx> terms;
    pieces.sphgrad(terms);
    pieces.vzero(terms);
    pieces.intgrad(terms);
    pieces.hartree(terms);
    const std::size_t rows = 19;
    const double kappa = 2 * PI / PAR;
    for (int s = 0; s < NSPIN; ++s)
        for (int G = 1; G <= 18; ++G) {
            const auto& v = g.gplw[at(G)];
            const double k2 = kappa * kappa * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const cplx n = g.c.rho.RHO_PW(G, 0, 0) + g.c.rho.RHO_PW(G, 1, 0) + g.c.rho.AUX_PW(G, 0, 0) + g.c.rho.AUX_PW(G, 1, 0);
            EXPECT_LT(std::abs(in.VPLW0[at(G) + rows * at(s)] - 8 * PI * n / k2), 1e-12) << G << " " << s;
        }
    // The sphere side is the Hartree routine's own, on cleared arrays.
    density::PotentialArrays hartree = g.c.pot;
    std::fill(hartree.V_MT.data().begin(), hartree.V_MT.data().end(), cplx{});
    potential::POT_HARTREEMT(g.hartree, g.c.rho, g.moments, hartree);
    for (int a = 0; a < 2; ++a) {
        const SphereGround& sg = in.atoms[at(a)];
        const int n = in.sorts[at(a)].NRAD;
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(sg.channel(sg.VSPH0, n, p, 1, 0, NSPIN)[at(n)], hartree.V_MT(n, p - 1, a, 1, 0)) << a << " " << p;
    }
    pieces.plwsph(terms);
    pieces.sphgrad(terms);
    for (std::size_t e = 0; e < vpw.size(); ++e) ASSERT_EQ(in.VPLW0[e], vpw[e]);
    for (int a = 0; a < 2; ++a) {
        const SphereGround& sg = in.atoms[at(a)];
        const int n = in.sorts[at(a)].NRAD;
        for (int p = 1; p <= 4; ++p)
            for (int s = 0; s < NSPIN; ++s)
                EXPECT_EQ(sg.channel(sg.VSPH0, n, p, s, 0, NSPIN)[at(n / 2)], g.c.pot.V_MT(n / 2, p - 1, a, s, 0));
    }
    EXPECT_EQ(g.c.pot.V_MT.data(), vmt);
    EXPECT_EQ(g.c.pot.V_PW.data(), vpw);
}

// What the pieces load of a perturbation is the response run's pair: the
// first-order sphere density and potential of every atom on its own mesh
// and harmonic cut, the pair's five Poisson terms per channel (zeros for a
// pair the Coulomb arrays do not hold), and the plane-wave series.  The
// sphere gradients' potential is the pair's completed near the nuclei by
// LRT_VEXCH_NEAR_NUCLEUS: the channels l >= 1 inside RCUT differ, the rest
// is the same.
TEST(DynMatStepGround, PiecesLoadTheResponsePairOnEachAtomsMesh) {
    GroundCell g;
    g.task = {0, 1, 0, 0, 0, 1};
    std::vector<std::pair<int, int>> loads;
    DynMatResponse r = g.response(kPulayFull);
    r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
        loads.emplace_back(mu, inuc);
        for (int s = 0; s < NSPIN; ++s) {
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    for (int i = 0; i <= 300; ++i) {
                        const double x = 0.002 * i + 0.1 * lm + 0.3 * a + 0.7 * s + mu + 2 * inuc;
                        f.rho_mt(i, lm - 1, a, s, 0) = {std::sin(x), 0.1 * x};
                        f.v_mt(i, lm - 1, a, s, 0) = {std::cos(x), -0.2 * x};
                    }
            for (int G = 0; G <= 18; ++G) {
                f.rho_pw(G, s, 0) = {0.1 * G + mu, 0.01 * s + inuc};
                f.v_pw(G, s, 0) = {-0.1 * G - mu, 0.02 * s};
            }
        }
    };
    lrt_scf::PairCoulomb& pc = g.coulomb.pair(0, 1, g.geo);
    for (int k = 0; k < 5; ++k)
        for (std::size_t e = 0; e < pc.boundary[at(k)].size(); ++e) pc.boundary[at(k)][e] = cplx(k + 1, 0.001 * double(e));
    DynMatStep step(g.ground(), r);
    lrt_scf::FirstOrderFields want;
    want.allocate(g.geo);
    int completed = 0;
    for (const auto& [mu, inuc] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}) {
        r.load(mu, inuc, want);
        lrt_scf::FirstOrderFields near = want;
        lrt_scf::LRT_VEXCH_NEAR_NUCLEUS(1, g.response_sphere_xc, near);
        SpherePerturbation sph, sph2;
        InterstitialPerturbation pw;
        step.step_inputs().load(mu, inuc, sph, pw);
        step.sphere_inputs().load(mu, inuc, sph2);
        const bool held = mu == 0;
        for (int b = 0; b < 2; ++b) {
            const int n = b == 0 ? 300 : 200, nlm = b == 0 ? 9 : 4;
            const std::size_t np = at(n + 1);
            ASSERT_EQ(sph.DRSPH[at(b)].size(), np * at(nlm * NSPIN)) << b;
            ASSERT_EQ(sph.POISSON[at(b)].size(), 5 * at(nlm * NSPIN)) << b;
            EXPECT_EQ(sph2.DRSPH[at(b)], sph.DRSPH[at(b)]);
            EXPECT_EQ(sph2.POISSON[at(b)], sph.POISSON[at(b)]);
            for (int s = 0; s < NSPIN; ++s)
                for (int lm = 1; lm <= nlm; ++lm) {
                    const std::size_t o = np * at((lm - 1) + nlm * s);
                    for (int i = 0; i <= n; ++i) {
                        ASSERT_EQ(sph.DRSPH[at(b)][o + at(i)], want.rho_mt(i, lm - 1, b, s, 0)) << b << " " << lm << " " << i;
                        ASSERT_EQ(sph.DVSPH[at(b)][o + at(i)], want.v_mt(i, lm - 1, b, s, 0)) << b << " " << lm << " " << i;
                        ASSERT_EQ(sph2.DVSPH[at(b)][o + at(i)], near.v_mt(i, lm - 1, b, s, 0)) << b << " " << lm << " " << i;
                        const bool inner = g.c.meshes.r(i, b) < 0.03 * std::cbrt(g.znuc[at(b)]);
                        if (lm == 1 || !inner)
                            ASSERT_EQ(sph2.DVSPH[at(b)][o + at(i)], sph.DVSPH[at(b)][o + at(i)]) << b << " " << lm << " " << i;
                        else
                            completed += sph2.DVSPH[at(b)][o + at(i)] != sph.DVSPH[at(b)][o + at(i)];
                    }
                    for (int k = 0; k < 5; ++k)
                        EXPECT_EQ(sph.POISSON[at(b)][at(k + 5 * ((lm - 1) + nlm * s))],
                                  held ? pc.boundary[at(k)][g.coulomb.at(lm, b, s)] : cplx{});
                }
        }
        EXPECT_EQ(pw.DRPLW, want.rho_pw.data());
        EXPECT_EQ(pw.DVPLW, want.v_pw.data());
    }
    EXPECT_GT(completed, 0);
}

// A rigid translation of the crystal moves every sphere and every field
// alike, so no sphere integral of the ground-state fields changes: summed
// over the displaced atoms, each plane-wave slot of the moving-sphere terms
// vanishes at q = 0 for each pair of directions and each sphere.  The
// translation's first-order series, -i k e_mu(G) f(G) of the real ground
// state's density and potential, are split 3 : 7 between the two atoms'
// perturbations, so that no single block cancels on its own.  With a
// second component (the transverse magnetisation) the step-function terms
// sum both.
TEST(DynMatStepGround, RigidTranslationLeavesThePlaneWaveTermsNoSum) {
    const double kappa = 2 * PI / PAR;
    std::vector<cplx> one_component;  // the step-function terms of the full mode without the second component
    for (const auto& [frcpul, norbs] : {std::pair{kPulayFull, 1}, std::pair{kPulayFast, 1}, std::pair{kPulayFull, 2}}) {
        GroundCell g(norbs);
        g.task = {1, 1, 1, 1, 1, 1};
        DynMatResponse r = g.response(frcpul);
        r.q = {0.0, 0.0, 0.0};
        r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
            std::fill(f.rho_mt.data().begin(), f.rho_mt.data().end(), cplx{});
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
            for (int v = 0; v < norbs; ++v)
                for (int s = 0; s < NSPIN; ++s)
                    for (int G = 0; G <= 18; ++G) {
                        const cplx d =
                            -cplx(0, kappa) * lrt_scf::spherical_component(g.gplw[at(G)], mu) * (inuc == 1 ? 0.3 : 0.7);
                        f.rho_pw(G, s, v) = d * g.c.rho.RHO_PW(G, s, v);
                        f.v_pw(G, s, v) = d * g.c.pot.V_PW(G, s, v);
                    }
        };
        DynMatStep step(g.ground(), r);
        DynMatPieces pieces = step.pieces();
        std::vector<cplx> tig, tvz;
        pieces.intgrad(tig);
        pieces.vzero(tvz);
        if (frcpul == kPulayFull && norbs == 1) one_component = tig;
        if (norbs == 2) {
            double change = 0.0;
            for (std::size_t e = 0; e < tig.size(); ++e) change = std::max(change, std::abs(tig[e] - one_component[e]));
            EXPECT_GT(change, 1e-4);  // the second component takes part
        }
        const std::vector<std::tuple<const char*, const std::vector<cplx>*, int>> slots{
            {"step function", &tig, 1}, {"step function", &tig, 2}, {"constant level", &tvz, 1}};
        for (const auto& [name, D, slot] : slots) {
            if (slot == 2 && frcpul == kPulayFast) continue;
            for (int b = 1; b <= 2; ++b)
                for (int alpha = 1; alpha <= 3; ++alpha)
                    for (int beta = 1; beta <= 3; ++beta) {
                        const cplx x1 = (*D)[pair_index(alpha, 1, beta, b, slot, 2)],
                                   x2 = (*D)[pair_index(alpha, 2, beta, b, slot, 2)];
                        const double scale = std::max(std::abs(x1), std::abs(x2));
                        EXPECT_GT(scale, 1e-6) << name << " slot " << slot;
                        EXPECT_LT(std::abs(x1 + x2), 1e-12 * scale)
                            << name << " slot " << slot << " frcpul " << frcpul << " norbs " << norbs << " b " << b
                            << " alpha " << alpha << " beta " << beta;
                    }
        }
    }
}

// The same for the Hartree terms, whose first-order potential the piece
// rebuilds itself: the translation's first-order density goes through the
// response Coulomb units with the ground state's auxiliary charge moving
// with the spheres, and the plane-wave slots of the piece (density and
// potential gradients, the auxiliary charge alone) leave no sum.  The
// ground auxiliary charge carries the neutrality scale of its coefficients;
// the moved one must carry the same, whatever the electron count makes it.
TEST(DynMatStepGround, RigidTranslationLeavesTheHartreeTermsNoSum) {
    const double kappa = 2 * PI / PAR;
    for (const double renorm : {1.0, 1.01, 1.3}) {
        GroundCell g(1, renorm);
        ASSERT_NEAR(g.moments.RENORM, renorm, 1e-12);
        g.task = {1, 1, 1, 1, 1, 1};
        DynMatResponse r = g.response(kPulayFull);
        r.q = {0.0, 0.0, 0.0};
        r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
            std::fill(f.rho_mt.data().begin(), f.rho_mt.data().end(), cplx{});
            for (int s = 0; s < NSPIN; ++s)
                for (int G = 0; G <= 18; ++G) {
                    const cplx d = -cplx(0, kappa) * lrt_scf::spherical_component(g.gplw[at(G)], mu) * (inuc == 1 ? 0.3 : 0.7);
                    f.rho_pw(G, s, 0) = d * g.c.rho.RHO_PW(G, s, 0);
                }
        };
        DynMatStep step(g.ground(), r);
        DynMatPieces pieces = step.pieces();
        std::vector<cplx> tha;
        pieces.hartree(tha);
        for (int slot = 1; slot <= 3; ++slot)
            for (int b = 1; b <= 2; ++b)
                for (int alpha = 1; alpha <= 3; ++alpha)
                    for (int beta = 1; beta <= 3; ++beta) {
                        const cplx x1 = tha[pair_index(alpha, 1, beta, b, slot, 2)],
                                   x2 = tha[pair_index(alpha, 2, beta, b, slot, 2)];
                        const double scale = std::max(std::abs(x1), std::abs(x2));
                        EXPECT_GT(scale, 1e-5) << "renorm " << renorm << " slot " << slot;
                        EXPECT_LT(std::abs(x1 + x2), 1e-10 * scale) << "renorm " << renorm << " slot " << slot << " b " << b
                                                                    << " alpha " << alpha << " beta " << beta << " " << x1
                                                                    << " " << x2;
                    }
    }
}

// The nuclear term of the sphere gradients takes the field at each nucleus
// from the five Poisson terms that the DelPot step leaves per channel.
// Under a rigid translation the interstitial Hartree potential seen from
// each moving nucleus does not change: the terms of the first-order
// density and of its auxiliary charge cancel, summed over the displaced
// atoms, against the last two, which move the ground state's plane-wave
// density and auxiliary charge with the displaced sphere.  Without those
// two the sum is of the size of its terms.  The moved auxiliary charge
// carries the ground state's neutrality scale, so the sum vanishes at any.
TEST(DynMatStepGround, RigidTranslationLeavesTheNuclearTermOfThePoissonStepNoSum) {
    const double kappa = 2 * PI / PAR;
    for (const auto& [moved_ground, renorm] :
         {std::pair{true, 1.0}, std::pair{true, 1.01}, std::pair{true, 1.3}, std::pair{false, 1.0}}) {
        GroundCell g(1, renorm);
        g.task = {1, 1, 1, 1, 1, 1};
        DynMatResponse r = g.response(kPulayFull);
        r.q = {0.0, 0.0, 0.0};
        r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
            std::fill(f.rho_mt.data().begin(), f.rho_mt.data().end(), cplx{});
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
            std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx{});
            for (int s = 0; s < NSPIN; ++s)
                for (int G = 0; G <= 18; ++G) {
                    const cplx d = -cplx(0, kappa) * lrt_scf::spherical_component(g.gplw[at(G)], mu) * (inuc == 1 ? 0.3 : 0.7);
                    f.rho_pw(G, s, 0) = d * g.c.rho.RHO_PW(G, s, 0);
                }
        };
        DynMatStep step(g.ground(), r);
        // The DelPot step's Coulomb arrays of every pair.
        lrt_scf::FirstOrderFields f;
        f.allocate(g.geo);
        for (int inuc = 1; inuc <= 2; ++inuc)
            for (int mu = -1; mu <= 1; ++mu) {
                r.load(mu, inuc, f);
                lrt_scf::LRT_PLWSPH(mu, inuc, r.q, g.geo, f, step.response_inputs().ground, g.coulomb);
                lrt_scf::LRT_POISSON(mu, inuc, r.q, 1, g.geo, {}, step.response_inputs().ground, f, g.coulomb);
                if (!moved_ground)
                    for (int k = 3; k < 5; ++k) {
                        auto& b = g.coulomb.pair(mu, inuc, g.geo).boundary[at(k)];
                        std::fill(b.begin(), b.end(), cplx{});
                    }
            }
        std::vector<cplx> tsg;
        step.pieces().sphgrad(tsg);
        double worst = 0.0;
        for (int b = 1; b <= 2; ++b)
            for (int alpha = 1; alpha <= 3; ++alpha)
                for (int beta = 1; beta <= 3; ++beta) {
                    const cplx x1 = tsg[pair_index(alpha, 1, beta, b, 1, 2)], x2 = tsg[pair_index(alpha, 2, beta, b, 1, 2)];
                    const double scale = std::max(std::abs(x1), std::abs(x2));
                    ASSERT_GT(scale, 1e-3);
                    worst = std::max(worst, std::abs(x1 + x2) / scale);
                }
        if (moved_ground)
            EXPECT_LT(worst, 1e-12) << "renorm " << renorm;
        else
            EXPECT_GT(worst, 0.1);
    }
}

// The exchange-correlation piece shows the pieces the ground state's
// exchange-correlation energy per particle, not its potential: for a
// uniform unpolarised density n the interstitial series is e_xc(n) at
// G = 0 and nothing else, and every sphere's spherical channel is
// sqrt(4 pi) e_xc(n) at every point.
TEST(DynMatStepGround, ExchangeCorrelationPieceShowsTheEnergyPerParticle) {
    constexpr double n = 0.03;
    GroundCell g;
    std::fill(g.c.rho.RHO_PW.data().begin(), g.c.rho.RHO_PW.data().end(), cplx{});
    std::fill(g.c.rho.RHO_MT.data().begin(), g.c.rho.RHO_MT.data().end(), cplx{});
    for (int s = 0; s < NSPIN; ++s) {
        g.c.rho.RHO_PW(0, s, 0) = n / 2;
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= g.c.meshes.NRADMAX; ++i) g.c.rho.RHO_MT(i, 0, a, s, 0) = std::sqrt(4 * PI) * n / 2;
    }
    g.sphere_xc.layout = &g.c.layout;
    g.sphere_xc.comps = &g.c.comps;
    g.sphere_xc.meshes = &g.c.meshes;
    g.sphere_xc.gaunt = &g.gnt;
    g.sphere_xc.ZNUC = g.znuc;
    g.sphere_xc.SMT = g.c.smt;
    density::MeshGeometry mesh;
    mesh.n = {6, 6, 6};
    mesh.par = PAR;
    mesh.a = mesh.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t d = 0; d < 3; ++d)
        for (std::size_t e = 0; e < 3; ++e) mesh.steps[d][e] = mesh.a[d][e] / 6;
    g.plane_wave_xc.layout = &g.c.layout;
    g.plane_wave_xc.mesh = &mesh;
    g.plane_wave_xc.plane_waves = &g.pw;
    xc::SpinDensities point;
    point.rho_up = point.rho_dn = n / 2;
    const double exc = xc::EXCVXC(point, g.sphere_xc.ILDA, 0).exc_up;
    ASSERT_GT(std::fabs(exc - xc::EXCVXC(point, g.sphere_xc.ILDA, 0).vxc_up), 0.1);  // the two differ

    DynMatStep step(g.ground(), g.response(kPulayFull));
    DynMatPieces pieces = step.pieces();
    std::vector<cplx> terms;
    pieces.xcstep(terms);
    const StepTermInputs& in = step.step_inputs();
    for (int s = 0; s < NSPIN; ++s) {
        EXPECT_LT(std::abs(in.VPLW0[19 * at(s)] - exc), 1e-12) << s;
        for (int G = 1; G <= 18; ++G) EXPECT_LT(std::abs(in.VPLW0[at(G) + 19 * at(s)]), 1e-12) << G;
        for (int a = 0; a < 2; ++a) {
            const SphereGround& sg = in.atoms[at(a)];
            const int nr = in.sorts[at(a)].NRAD;
            for (int i = 0; i <= nr; i += 25) {
                EXPECT_LT(std::abs(sg.channel(sg.VSPH0, nr, 1, s, 0, NSPIN)[at(i)] - std::sqrt(4 * PI) * exc), 1e-12)
                    << a << " " << i;
                for (int p = 2; p <= sg.nstored; ++p) EXPECT_LT(std::abs(sg.channel(sg.VSPH0, nr, p, s, 0, NSPIN)[at(i)]), 1e-12);
            }
        }
    }
}

// With a gradient correction the energy per particle depends on the
// density's gradients, and the step builds its first-order change from the
// local density alone at the ground state's gradients.  For a uniform
// first-order density at q = 0 the gradients do not change, so that change
// is the whole derivative of the functional: the central difference of the
// ground-state energies per particle (the FullPOT routines in mode 2) of
// rho0 + t drho and rho0 - t drho, in the interstitial and in the spheres.
// The ground state is collinear and polarised everywhere, with gradients in
// both regions; the local functional alone is the control.
TEST(DynMatStepGround, ExchangeCorrelationChangeIsTheDerivativeOfTheFunctionalWithGradients) {
    const cplx drho[NSPIN] = {0.002, -0.0005};  // per spin, uniform
    cplx local{};                                // the local functional's change at G = 0
    for (const int igga : {int(xc::GGA_NONE), int(xc::GGA_PBE)}) {
        GroundCell g;
        g.task = {0, 1, 0, 0, 0, 0};  // one perturbation: mu = 0 of atom 1
        // Spin shares 0.6 and 0.4 of one density, positive everywhere.
        const double share[NSPIN] = {0.6, 0.4};
        std::fill(g.c.rho.RHO_PW.data().begin(), g.c.rho.RHO_PW.data().end(), cplx{});
        std::fill(g.c.rho.RHO_MT.data().begin(), g.c.rho.RHO_MT.data().end(), cplx{});
        for (int s = 0; s < NSPIN; ++s) {
            for (int G = 0; G <= 18; ++G) {
                const auto& v = g.gplw[at(G)];
                const double phi = 1.3 * v[0] - 0.7 * v[1] + 0.4 * v[2];
                g.c.rho.RHO_PW(G, s, 0) = share[s] * (G == 0 ? cplx(0.03) : 0.0008 * std::polar(1.0, phi));
            }
            for (int a = 0; a < 2; ++a) {
                const int nr = a == 0 ? 300 : 200;
                for (int i = 0; i <= nr; ++i) {
                    const double r = g.c.meshes.r(i, a);
                    g.c.rho.RHO_MT(i, g.c.comps.component(1, a), a, s, 0) =
                        share[s] * std::sqrt(4 * PI) * (0.03 + 2.0 * std::exp(-2.0 * r));
                }
            }
            // l = 2, m = 0 on atom 1 and l = 1, m = 0 (the factor i^l) on atom 2.
            for (int i = 0; i <= 300; ++i) {
                const double r = g.c.meshes.r(i, 0);
                g.c.rho.RHO_MT(i, g.c.comps.component(7, 0), 0, s, 0) = share[s] * 0.02 * r * r * std::exp(-r);
            }
            for (int i = 0; i <= 200; ++i) {
                const double r = g.c.meshes.r(i, 1);
                g.c.rho.RHO_MT(i, g.c.comps.component(3, 1), 1, s, 0) = cplx(0.0, share[s] * 0.03 * r * std::exp(-r));
            }
        }
        g.sphere_xc.layout = &g.c.layout;
        g.sphere_xc.comps = &g.c.comps;
        g.sphere_xc.meshes = &g.c.meshes;
        g.sphere_xc.gaunt = &g.gnt;
        g.sphere_xc.ZNUC = g.znuc;
        g.sphere_xc.SMT = g.c.smt;
        g.sphere_xc.IGGA = igga;
        density::MeshGeometry mesh;
        mesh.n = {8, 8, 8};
        mesh.par = PAR;
        mesh.a = mesh.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        for (std::size_t d = 0; d < 3; ++d)
            for (std::size_t e = 0; e < 3; ++e) mesh.steps[d][e] = mesh.a[d][e] / 8;
        g.plane_wave_xc.layout = &g.c.layout;
        g.plane_wave_xc.mesh = &mesh;
        g.plane_wave_xc.plane_waves = &g.pw;
        g.plane_wave_xc.IGGA = igga;
        const lrt_scf::XcKeys keys{g.sphere_xc.ILDA, igga, 1};
        g.response_sphere_xc.geo = &g.geo;
        g.response_sphere_xc.layout = &g.c.layout;
        g.response_sphere_xc.comps = &g.c.comps;
        g.response_sphere_xc.rho0 = &g.c.rho.RHO_MT;
        g.response_sphere_xc.gaunt = &g.gnt;
        g.response_sphere_xc.znuc = g.znuc;
        g.response_sphere_xc.keys = keys;
        g.response_plane_xc.mesh = &mesh;
        g.response_plane_xc.pw = &g.pw;
        g.response_plane_xc.rho0 = &g.c.rho.RHO_PW;
        g.response_plane_xc.keys = keys;

        DynMatResponse r = g.response(kPulayFull);
        r.q = {0.0, 0.0, 0.0};
        r.load = [&](int, int, lrt_scf::FirstOrderFields& f) {
            for (auto* field : {&f.rho_mt, &f.v_mt}) std::fill(field->data().begin(), field->data().end(), cplx{});
            for (auto* field : {&f.rho_pw, &f.v_pw}) std::fill(field->data().begin(), field->data().end(), cplx{});
            for (int s = 0; s < NSPIN; ++s) {
                f.rho_pw(0, s, 0) = drho[s];
                for (int a = 0; a < 2; ++a)
                    for (int i = 0; i <= (a == 0 ? 300 : 200); ++i) f.rho_mt(i, 0, a, s, 0) = std::sqrt(4 * PI) * drho[s];
            }
        };
        DynMatStep step(g.ground(), r);
        std::vector<cplx> terms;
        step.pieces().xcstep(terms);
        const lrt_scf::FirstOrderFields& got = *step.response_inputs().fields;

        // The ground-state energies per particle of rho0 +- t drho.
        constexpr double t = 1e-3;
        auto energies = [&](double sign) {
            density::DensityArrays rho = g.c.rho;
            for (int s = 0; s < NSPIN; ++s) {
                rho.RHO_PW(0, s, 0) += sign * t * drho[s];
                for (int a = 0; a < 2; ++a)
                    for (int i = 0; i <= (a == 0 ? 300 : 200); ++i)
                        rho.RHO_MT(i, g.c.comps.component(1, a), a, s, 0) += sign * t * std::sqrt(4 * PI) * drho[s];
            }
            density::PotentialArrays e = g.c.pot;
            std::fill(e.V_MT.data().begin(), e.V_MT.data().end(), cplx{});
            std::fill(e.V_PW.data().begin(), e.V_PW.data().end(), cplx{});
            potential::VEXCH(g.sphere_xc, rho, e, 2);
            potential::MULTFTR_POT(g.plane_wave_xc, rho, e, 2);
            return e;
        };
        const density::PotentialArrays plus = energies(1.0), minus = energies(-1.0);

        double largest = 0.0, worst = 0.0;
        for (int s = 0; s < NSPIN; ++s)
            for (int G = 0; G <= 18; ++G) {
                const cplx want = (plus.V_PW(G, s, 0) - minus.V_PW(G, s, 0)) / (2 * t);
                largest = std::max(largest, std::abs(want));
                worst = std::max(worst, std::abs(got.v_pw(G, s, 0) - want));
            }
        EXPECT_GT(largest, 1e-3) << "igga " << igga;
        EXPECT_LT(worst, 1e-7 * largest) << "interstitial, igga " << igga;
        // The gradient correction takes part.
        if (igga == int(xc::GGA_NONE))
            local = got.v_pw(0, 0, 0);
        else
            EXPECT_GT(std::abs(got.v_pw(0, 0, 0) - local), 1e-3 * std::abs(local));
        // Near the nucleus the response takes the spherical parts alone.
        const double inner[2] = {0.03 * std::cbrt(g.znuc[0]), 0.03 * std::cbrt(g.znuc[1])};
        for (int a = 0; a < 2; ++a) {
            largest = worst = 0.0;
            const int nr = a == 0 ? 300 : 200;
            for (int s = 0; s < NSPIN; ++s)
                for (int lm : a == 0 ? std::vector<int>{1, 5, 7, 9} : std::vector<int>{1, 2, 3, 4})
                    for (int i = 0; i <= nr; ++i) {
                        if (lm > 1 && g.c.meshes.r(i, a) < inner[a]) continue;
                        const int p = g.c.comps.component(lm, a);
                        const cplx want = (plus.V_MT(i, p, a, s, 0) - minus.V_MT(i, p, a, s, 0)) / (2 * t);
                        largest = std::max(largest, std::abs(want));
                        worst = std::max(worst, std::abs(got.v_mt(i, lm - 1, a, s, 0) - want));
                    }
            EXPECT_GT(largest, 1e-3) << "atom " << a;
            EXPECT_LT(worst, 1e-6 * largest) << "sphere of atom " << a + 1 << ", igga " << igga;
        }
    }
}

// The same displacement pattern at -q is the complex conjugate of the one
// at q, and so is its response: first-order series conj(f(-G)) in place of
// f(G).  With a real ground state, every plane-wave slot of the
// step-function, constant-level and Hartree terms at -q is the conjugate of
// its value at q.  The responses are given per Cartesian direction and
// turned into the spherical polarisations the pieces take,
// f(-1) = (f_x - i f_y)/sqrt 2, f(0) = f_z, f(+1) = -(f_x + i f_y)/sqrt 2.
TEST(DynMatStepGround, OppositeWaveVectorGivesTheConjugateTerms) {
    const double c = 1 / std::sqrt(2.0);
    // A Cartesian response alpha of atom inuc at q (sign +1) or -q (-1).
    auto response = [](const std::vector<lattice::Vec3>& gplw, int alpha, int inuc, int s, int G, int kind, int sign) {
        auto f = [&](const lattice::Vec3& v) {
            const double x = 0.7 * v[0] - 1.3 * v[1] + 0.4 * v[2] + 0.5 * alpha + 0.8 * inuc + 0.3 * s + 1.1 * kind;
            return 0.002 * cplx(std::cos(x) + 0.3 * alpha, std::sin(2 * x) - 0.2 * inuc);
        };
        const lattice::Vec3& v = gplw[at(G)];
        return sign > 0 ? f(v) : std::conj(f({-v[0], -v[1], -v[2]}));
    };
    std::array<std::array<std::vector<cplx>, 3>, 2> terms;  // [q, -q][piece]
    for (int sign : {1, -1}) {
        GroundCell g;
        g.task = {1, 1, 1, 1, 1, 1};
        DynMatResponse r = g.response(kPulayFull);
        r.q = {0.25 * sign, -0.1 * sign, 0.05 * sign};
        r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
            std::fill(f.rho_mt.data().begin(), f.rho_mt.data().end(), cplx{});
            std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
            for (int s = 0; s < NSPIN; ++s)
                for (int G = 0; G <= 18; ++G)
                    for (int kind = 0; kind < 2; ++kind) {
                        auto x = [&](int alpha) { return response(g.gplw, alpha, inuc, s, G, kind, sign); };
                        const cplx v = mu == 0 ? x(3) : mu < 0 ? c * (x(1) - cplx(0, 1) * x(2)) : -c * (x(1) + cplx(0, 1) * x(2));
                        (kind == 0 ? f.rho_pw(G, s, 0) : f.v_pw(G, s, 0)) = v;
                    }
        };
        DynMatStep step(g.ground(), r);
        DynMatPieces pieces = step.pieces();
        auto& t = terms[sign > 0 ? 0 : 1];
        pieces.intgrad(t[0]);
        pieces.vzero(t[1]);
        pieces.hartree(t[2]);
    }
    const std::array<std::pair<int, std::vector<int>>, 3> slots{{{0, {1, 2}}, {1, {1}}, {2, {1, 2, 3}}}};
    for (const auto& [piece, used] : slots)
        for (int slot : used)
            for (int a = 1; a <= 2; ++a)
                for (int b = 1; b <= 2; ++b)
                    for (int alpha = 1; alpha <= 3; ++alpha)
                        for (int beta = 1; beta <= 3; ++beta) {
                            const std::size_t e = pair_index(alpha, a, beta, b, slot, 2);
                            const cplx x = terms[0][at(piece)][e], y = terms[1][at(piece)][e];
                            EXPECT_GT(std::abs(x), 1e-7) << piece << " " << slot;
                            EXPECT_LT(std::abs(y - std::conj(x)), 1e-11 * std::abs(x))
                                << "piece " << piece << " slot " << slot << " " << a << alpha << " " << b << beta << " " << x
                                << " " << y;
                        }
}

// BNDMAT with the step's pieces, all six with every perturbation computed:
// the Hartree and exchange-correlation pieces put their potentials in place
// of the full one, so a second call of the step (the next iteration of the
// response loop) must start from the full potential again and give the
// same matrices, all finite.
TEST(DynMatStepGround, BndmatThroughTheStepGivesTheSameMatricesTwice) {
    const double kappa = 2 * PI / PAR;
    GroundCell g;
    g.task = {1, 1, 1, 1, 1, 1};
    g.sphere_xc.layout = &g.c.layout;
    g.sphere_xc.comps = &g.c.comps;
    g.sphere_xc.meshes = &g.c.meshes;
    g.sphere_xc.gaunt = &g.gnt;
    g.sphere_xc.ZNUC = g.znuc;
    g.sphere_xc.SMT = g.c.smt;
    density::MeshGeometry mesh;
    mesh.n = {6, 6, 6};
    mesh.par = PAR;
    mesh.a = mesh.b = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t d = 0; d < 3; ++d)
        for (std::size_t e = 0; e < 3; ++e) mesh.steps[d][e] = mesh.a[d][e] / 6;
    g.plane_wave_xc.layout = &g.c.layout;
    g.plane_wave_xc.mesh = &mesh;
    g.plane_wave_xc.plane_waves = &g.pw;
    g.response_sphere_xc = {&g.geo, &g.c.layout, &g.c.comps, &g.c.rho.RHO_MT, &g.gnt, g.znuc, {}};
    g.response_plane_xc = {&mesh, &g.pw, &g.c.rho.RHO_PW, {}};
    DynMatResponse r = g.response(kPulayFull);
    r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
        for (int s = 0; s < NSPIN; ++s) {
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= 9; ++lm)
                    for (int i = 0; i <= 300; ++i) {
                        const double x = 0.01 * i + 0.3 * lm + a + 0.5 * s + 0.2 * mu + inuc;
                        f.rho_mt(i, lm - 1, a, s, 0) = 0.01 * cplx(std::cos(x), std::sin(x));
                        f.v_mt(i, lm - 1, a, s, 0) = 0.05 * cplx(std::sin(x), std::cos(2 * x));
                    }
            for (int G = 0; G <= 18; ++G) {
                const cplx d = -cplx(0, kappa) * lrt_scf::spherical_component(g.gplw[at(G)], mu) * (inuc == 1 ? 0.3 : 0.7);
                f.rho_pw(G, s, 0) = d * g.c.rho.RHO_PW(G, s, 0);
                f.v_pw(G, s, 0) = d * g.c.pot.V_PW(G, s, 0);
            }
        }
    };
    DynMatStep step(g.ground(), r);
    const std::vector<std::string> names{"Al", "Li"};
    DynMatRun run;
    run.LRTMODE = kModeDynmat;
    run.FRCPUL = kPulayFull;
    run.natom = 2;
    run.q = r.q;
    run.ISORT = step.step_inputs().ISORT;
    run.SORTNAME = names;
    run.TASK = g.task;
    // Each iteration: the DelPot step's Coulomb arrays of every pair, then
    // the DynMat step.
    lrt_scf::FirstOrderFields f;
    f.allocate(g.geo);
    const lattice::Vec3 q{r.q[0], r.q[1], r.q[2]};
    std::array<std::vector<cplx>, 2> dynq;
    for (auto& d : dynq) {
        for (int inuc = 1; inuc <= 2; ++inuc)
            for (int mu = -1; mu <= 1; ++mu) {
                r.load(mu, inuc, f);
                lrt_scf::LRT_PLWSPH(mu, inuc, q, g.geo, f, step.response_inputs().ground, g.coulomb);
                lrt_scf::LRT_POISSON(mu, inuc, q, 1, g.geo, {}, step.response_inputs().ground, f, g.coulomb);
            }
        engine::testing::CapturedOutput quiet;
        BNDMAT(run, step.pieces(), d);
    }
    ASSERT_EQ(dynq[0].size(), 9u * 4 * 4);
    double largest = 0.0;
    for (std::size_t e = 0; e < dynq[0].size(); ++e) {
        ASSERT_TRUE(std::isfinite(dynq[0][e].real()) && std::isfinite(dynq[0][e].imag())) << e;
        EXPECT_EQ(dynq[1][e], dynq[0][e]) << e;
        largest = std::max(largest, std::abs(dynq[0][e]));
    }
    EXPECT_GT(largest, 1e-3);
}

}  // namespace
}  // namespace phonon_ptb
