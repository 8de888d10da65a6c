// The exchange-correlation response: the point kernel against libxc's
// second derivatives (xc_kernel_reference.c), the exchange identity
// dv/dρ = v/(3ρ), the rigid rotation of the magnetisation, the gradient
// inputs of a spherical density, the sphere term against the point
// kernel of a spherical ground state, the turn of a non-spherical moment
// against the ground state's own splitting, and its kept kernel values
// against fresh ones.

#include "lrt_scf/xc_response.h"

#include "response_cell.h"

#include "potential/sphere_xc.h"
#include "xc/kernels.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;
using testing::two_sphere_layout;
using testing::wave_index;

constexpr double PI_ = 3.141592653589793;

struct LibxcRow {
    double rs, zeta, fuu, fud, fdd, funpol;  // Ry bohr^3
};

// Slater exchange and Perdew-Wang 1992 correlation (the engine's digits).
const LibxcRow kLibxc[] = {
    {0.5, 0.0, -0.80959037847248705, -0.061876432499994735, -0.80959037847248705, -0.43573340548624112},
    {0.5, 0.5, -0.63798106917896424, -0.067187790138212286, -1.2042781846860175, -0.43573340548624112},
    {0.5, -0.5, -1.2042781846860175, -0.067187790138212175, -0.63798106917896424, -0.43573340548624112},
    {1.0, 0.0, -3.1419842275243601, -0.40572705520537367, -3.1419842275243606, -1.7738556413648696},
    {1.0, 0.5, -2.529092888007435, -0.43090933801207498, -4.5049042872086202, -1.7738556413648696},
    {1.0, -0.5, -4.5049042872086202, -0.43090933801207482, -2.529092888007435, -1.7738556413648696},
    {2.0, 0.0, -12.048457940047808, -2.5670944443811523, -12.048457940047809, -7.307776192214491},
    {2.0, 0.5, -10.013219670397213, -2.6666874523040724, -16.399886674937022, -7.307776192214491},
    {2.0, -0.5, -16.399886674937022, -2.666687452304072, -10.013219670397213, -7.307776192214491},
    {5.0, 0.0, -70.35757339917555, -27.174662849493124, -70.35757339917555, -48.766118124334369},
    {5.0, 0.5, -61.941127483742854, -27.576633096079714, -87.59356699026381, -48.766118124334369},
    {5.0, -0.5, -87.59356699026381, -27.576633096079672, -61.941127483742854, -48.766118124334369},
    {10.0, 0.0, -269.81992045983975, -148.70082402124311, -269.81992045983975, -209.26037224054153},
    {10.0, 0.5, -248.20856421854069, -149.70789599386305, -312.9371325480206, -209.26037224054153},
    {10.0, -0.5, -312.93713254802049, -149.70789599386285, -248.20856421854069, -209.26037224054153},
};

SpinMatrix diag(cplx a, cplx b) {
    SpinMatrix m{};
    m[0] = {a, b};
    return m;
}

TEST(XcResponseKernel, LocalKernelIsLibxcsSecondDerivative) {
    const XcKeys keys{xc::LDA_PERDEW, xc::GGA_NONE, 1};
    for (const LibxcRow& row : kLibxc) {
        const double n = 3.0 / (4.0 * PI_ * row.rs * row.rs * row.rs);
        const double up = n * (1 + row.zeta) / 2, dn = n * (1 - row.zeta) / 2;
        const double w = 0.75;
        SpinMatrix D1{}, D2{}, D0{};
        xc_response_point(diag(up, dn), diag(1.0, 0.0), {}, w, 1, 2, 1, keys, D1);
        xc_response_point(diag(up, dn), diag(0.0, 1.0), {}, w, 1, 2, 1, keys, D2);
        xc_response_point(diag(n, 0.0), diag(1.0, 0.0), {}, w, 1, 1, 1, keys, D0);
        const auto near = [&](cplx got, double want, const char* what) {
            EXPECT_LT(std::abs(got - w * want), 1e-6 * std::fabs(w * want)) << what << " rs " << row.rs << " zeta " << row.zeta;
        };
        near(D1[0][0], row.fuu, "uu");
        near(D1[0][1], row.fud, "du");
        near(D2[0][0], row.fud, "ud");
        near(D2[0][1], row.fdd, "dd");
        near(D0[0][0], row.funpol, "unpolarised");
        EXPECT_EQ(D0[0][1], cplx{});
    }
}

// Exchange alone scales as ρ^(1/3) in each spin: dv_σ/dρ_σ = v_σ/(3ρ_σ) and
// no coupling between the spins.
TEST(XcResponseKernel, ExchangeKernelIsAThirdOfThePotentialOverTheDensity) {
    const XcKeys keys{xc::LDA_GASPAR, xc::GGA_NONE, 1};
    for (double n : {1e-3, 0.05, 0.8, 20.0}) {
        SpinMatrix D{};
        xc_response_point(diag(n, 0.0), diag(1.0, 0.0), {}, 1.0, 1, 1, 1, keys, D);
        const double v = xc::EXCVXC({n / 2, n / 2}, xc::LDA_GASPAR, xc::GGA_NONE).vxc_up;
        EXPECT_LT(std::abs(D[0][0] - v / (3.0 * n)), 1e-8 * std::fabs(v / n)) << n;

        const double up = 0.7 * n, dn = 0.3 * n;
        SpinMatrix E{};
        xc_response_point(diag(up, dn), diag(1.0, 0.0), {}, 1.0, 1, 2, 1, keys, E);
        const xc::XcValues vs = xc::EXCVXC({up, dn}, xc::LDA_GASPAR, xc::GGA_NONE);
        EXPECT_LT(std::abs(E[0][0] - vs.vxc_up / (3.0 * up)), 1e-8 * std::fabs(vs.vxc_up / up)) << n;
        EXPECT_LT(std::abs(E[0][1]), 1e-8 * std::fabs(vs.vxc_up / up)) << n;
    }
}

// Turning the magnetisation rigidly (δn = 0, δm ⟂ m) changes the potential
// matrix by (B/|m|) δm·σ, B half the splitting of the two potentials.
TEST(XcResponseKernel, RigidTransverseRotationGivesTheSplittingOverTheMoment) {
    const XcKeys keys{xc::LDA_VOSKO, xc::GGA_NONE, 1};
    const double n = 0.12, m = 0.05;
    for (double theta : {0.0, 0.4, 1.3}) {
        // m = |m| (sin θ, 0, cos θ), δm = ε (cos θ, 0, −sin θ).
        const double eps = 1e-3;
        auto matrix = [](double n0, double mx, double my, double mzz) {
            SpinMatrix P{};
            P[0] = {(n0 + mzz) / 2.0, (n0 - mzz) / 2.0};
            const double s = std::sqrt(2.0);
            P[1] = {cplx(mx, my) / s, -cplx(mx, -my) / s};
            return P;
        };
        const SpinMatrix P = matrix(n, m * std::sin(theta), 0.0, m * std::cos(theta));
        SpinMatrix Q = matrix(0.0, eps * std::cos(theta), 0.0, -eps * std::sin(theta));
        Q[0] = {Q[0][0] - Q[0][1] * 0.0, Q[0][1]};
        SpinMatrix D{};
        xc_response_point(P, Q, {}, 1.0, 1, 2, 2, keys, D);
        const xc::XcValues v = xc::EXCVXC({(n + m) / 2, (n - m) / 2}, xc::LDA_VOSKO, xc::GGA_NONE);
        const double ratio = (v.vxc_up - v.vxc_dn) / 2.0 / m;
        const double dmz = -eps * std::sin(theta);
        EXPECT_LT(std::abs(D[0][0] - ratio * dmz), 1e-12) << theta;
        EXPECT_LT(std::abs(D[0][1] + ratio * dmz), 1e-12) << theta;
        EXPECT_LT(std::abs(D[1][0] - ratio * Q[1][0]), 1e-12) << theta;
        EXPECT_LT(std::abs(D[1][1] - ratio * Q[1][1]), 1e-12) << theta;
    }
}

// A spherical density near the nucleus: |∇ρ_σ| = |ρ_σ′| and ∇²ρ_σ = ρ_σ″ +
// 2ρ_σ′/r for both local spins, with the moment along z or in the
// off-diagonal column.
TEST(XcGradientInputs, SphericalDensityKeepsItsRadialDerivatives) {
    const double r = 0.07;
    const double n = 2.0, dn1 = -1.5, dn2 = 3.0;     // n, n′, n″
    const double m = 0.6, dm1 = 0.4, dm2 = -0.9;     // |m| and its derivatives
    struct Case {
        int norbs;
        bool transverse;
    };
    for (const Case cs : {Case{1, false}, Case{2, false}, Case{2, true}}) {
        SpinMatrix P{}, a{}, b{};
        const double s = std::sqrt(2.0);
        if (!cs.transverse) {
            P[0] = {(n + m) / 2, (n - m) / 2};
            a[0] = {(dn1 + dm1) / 2, (dn1 - dm1) / 2};
            b[0] = {(dn2 + dm2) / 2, (dn2 - dm2) / 2};
        } else {
            // m along x: P(1,2) = m/√2, P(2,2) = −m/√2.
            P[0] = {n / 2, n / 2};
            a[0] = {dn1 / 2, dn1 / 2};
            b[0] = {dn2 / 2, dn2 / 2};
            P[1] = {m / s, -m / s};
            a[1] = {dm1 / s, -dm1 / s};
            b[1] = {dm2 / s, -dm2 / s};
        }
        const xc::SpinDensities g = inner_gradient_inputs(P, a, b, r, 2, cs.norbs, 1);
        const auto length = [](const xc::Gradient& v) { return std::sqrt(std::norm(v[0]) + std::norm(v[1]) + std::norm(v[2])); };
        EXPECT_NEAR(length(g.grad_up), std::fabs(dn1 + dm1) / 2, 1e-14) << cs.norbs << cs.transverse;
        EXPECT_NEAR(length(g.grad_dn), std::fabs(dn1 - dm1) / 2, 1e-14) << cs.norbs << cs.transverse;
        EXPECT_NEAR(g.lap_up, (dn2 + dm2 + 2 * (dn1 + dm1) / r) / 2, 1e-12) << cs.norbs << cs.transverse;
        EXPECT_NEAR(g.lap_dn, (dn2 - dm2 + 2 * (dn1 - dm1) / r) / 2, 1e-12) << cs.norbs << cs.transverse;
    }
}

// The sphere inputs of a make_cell cell: its geometry, the ground state's
// density and the layout and components it is stored under.
SphereXcInputs sphere_inputs(const Cell& c, const density::Layout& lay, const density::SiteComponents& comps,
                             const density::SphereField& rho0) {
    SphereXcInputs in;
    in.geo = &c.geo;
    in.layout = &lay;
    in.comps = &comps;
    in.rho0 = &rho0;
    return in;
}

// The sphere term of a spherical, collinear ground state: every component
// of the first-order potential is the local kernel (central differences of
// the functional) times the same component of the first-order density;
// inside RCUT LRT_VEXCH gives only the spherical component, and
// LRT_VEXCH_NEAR_NUCLEUS adds the others there (the ground state's potential
// has every channel down to the nucleus), leaving the spherical one and every
// point outside RCUT as they were.
class SphereXc : public ::testing::TestWithParam<int> {};

TEST_P(SphereXc, SphericalGroundStateGivesTheLocalKernelTimesEachComponent) {
    const int igga = GetParam();
    for (const bool near_nucleus : {false, true}) {
        Cell c = make_cell(0.5, 2, 2, 2.0, 160, 0.055);
        const density::Layout lay = two_sphere_layout(2, 160, 2, 1);
        const density::SiteComponents comps = density::all_components(std::vector<int>{2, 2});
        density::SphereField rho0;
        rho0.allocate(160, comps.NLMC, 2, 2, 1);
        auto up = [](double r) { return 0.8 * std::exp(-1.1 * r) * (1.0 + 0.3 * r); };
        auto dn = [](double r) { return 0.5 * std::exp(-1.2 * r) * (1.0 + 0.1 * r * r); };
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= 160; ++i) {
                const double r = c.geo.mesh->r(i, a);
                rho0(i, 0, a, 0, 0) = SQRT4PI * up(r);
                rho0(i, 0, a, 1, 0) = SQRT4PI * dn(r);
                for (int lm = 1; lm <= 9; ++lm)
                    for (int s = 0; s < 2; ++s)
                        c.f.rho_mt(i, lm - 1, a, s, 0) = cplx(0.1 * lm + 0.05 * s, 0.02 * lm * (a + 1)) * std::exp(-r);
            }
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(2);
        SphereXcInputs in = sphere_inputs(c, lay, comps, rho0);
        in.gaunt = &gaunt;
        in.znuc = {29.0, 13.0};
        in.keys = {xc::LDA_PERDEW, igga, 1};
        LRT_VEXCH(1, in, c.f);
        if (near_nucleus) LRT_VEXCH_NEAR_NUCLEUS(1, in, c.f);

        for (int a = 0; a < 2; ++a) {
            const double rcut = 0.03 * std::cbrt(in.znuc[static_cast<std::size_t>(a)]);
            int inner = 0;
            for (int i : {0, 3, 5, 40, 90, 130, 160}) {
                const double r = c.geo.mesh->r(i, a);
                const bool spherical_only = r < rcut;
                inner += spherical_only;
                // The kernel: central differences of the functional, at the
                // gradient inputs of the spherical density.
                xc::SpinDensities p;
                if (igga != 0) {
                    const double h = 1e-5;
                    auto d1 = [&](auto f) { return (f(r + h) - f(r - h)) / (2 * h); };
                    auto d2 = [&](auto f) { return (f(r + h) - 2 * f(r) + f(r - h)) / (h * h); };
                    SpinMatrix P = diag(up(r), dn(r)), A = diag(d1(up), d1(dn)), B = diag(d2(up), d2(dn));
                    p = inner_gradient_inputs(P, A, B, std::max(r, c.geo.mesh->r(1, a)), 2, 1, 1);
                }
                double k[2][2];
                for (int sp = 0; sp < 2; ++sp) {
                    const double base = sp == 0 ? up(r) : dn(r), step = 1e-4 * base;
                    xc::SpinDensities plus = p, minus = p;
                    plus.rho_up = up(r) + (sp == 0 ? step : 0.0);
                    plus.rho_dn = dn(r) + (sp == 1 ? step : 0.0);
                    minus.rho_up = up(r) - (sp == 0 ? step : 0.0);
                    minus.rho_dn = dn(r) - (sp == 1 ? step : 0.0);
                    const xc::XcValues vp = xc::EXCVXC(plus, xc::LDA_PERDEW, igga), vm = xc::EXCVXC(minus, xc::LDA_PERDEW, igga);
                    k[0][sp] = (vp.vxc_up - vm.vxc_up) / (2 * step);
                    k[1][sp] = (vp.vxc_dn - vm.vxc_dn) / (2 * step);
                }
                for (int s = 0; s < 2; ++s)
                    for (int lm = 1; lm <= 9; ++lm) {
                        const cplx want = spherical_only && lm > 1 && !near_nucleus ? cplx{}
                                                                   : k[s][0] * c.f.rho_mt(i, lm - 1, a, 0, 0) +
                                                                         k[s][1] * c.f.rho_mt(i, lm - 1, a, 1, 0);
                        const double scale = (std::fabs(k[s][0]) + std::fabs(k[s][1])) *
                                             (std::abs(c.f.rho_mt(i, lm - 1, a, 0, 0)) + std::abs(c.f.rho_mt(i, lm - 1, a, 1, 0)));
                        // With a gradient correction the sphere term works on the
                        // mesh's numerical derivatives, the reference on exact ones.
                        const double rel = igga == 0 ? 1e-6 : i == 0 ? 3e-3 : 3e-4;
                        EXPECT_LT(std::abs(c.f.v_mt(i, lm - 1, a, s, 0) - want), rel * scale)
                            << "gga " << igga << " near nucleus " << near_nucleus << " atom " << a << " i " << i
                            << " spin " << s << " lm " << lm;
                    }
            }
            EXPECT_GE(inner, 3);  // points 0, 3 and 5 lie inside RCUT
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Functionals, SphereXc, ::testing::Values(int(xc::GGA_NONE), int(xc::GGA_PBE)));

// A magnetised sphere whose density is not spherical, its moment turned
// rigidly by a small angle: the transverse potential is the angle times the
// exchange splitting (V_up - V_dn)/2 of the ground state's own potential,
// component by component, the l = 2 one included.  This is the balance that
// holds a spin wave's energy at zero for q = 0, point by point.  Near the
// nucleus the response takes the spherical parts alone: no l > 0 part there.
TEST(SphereXc, TurnedNonSphericalMomentGivesTheGroundStatesSplitting) {
    Cell c = make_cell(0.5, 2, 2, 2.0, 160, 0.055);
    c.geo.norbs = 2;
    c.f.allocate(c.geo);
    const density::Layout lay = two_sphere_layout(2, 160, 2, 2);
    const density::SiteComponents comps = density::all_components(std::vector<int>{2, 2});
    density::DensityArrays ground;
    ground.RHO_MT.allocate(160, comps.NLMC, 2, 2, 2);
    auto up = [](double r) { return 0.8 * std::exp(-1.1 * r) * (1.0 + 0.3 * r); };
    auto dn = [](double r) { return 0.5 * std::exp(-1.2 * r) * (1.0 + 0.1 * r * r); };
    // lm 7 is (l, m) = (2, 0): with the factor i^2 the majority density is
    // up(r) (1 + 0.2 sqrt(5) P2(cos theta)), positive and above the minority.
    constexpr int kL2 = 7;
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i <= 160; ++i) {
            const double r = c.geo.mesh->r(i, a);
            ground.RHO_MT(i, comps.component(1, a), a, 0, 0) = SQRT4PI * up(r);
            ground.RHO_MT(i, comps.component(1, a), a, 1, 0) = SQRT4PI * dn(r);
            ground.RHO_MT(i, comps.component(kL2, a), a, 0, 0) = -0.2 * SQRT4PI * up(r);
        }
    const std::vector<double> znuc{29.0, 13.0};

    potential::SphereXcInputs gs;
    gs.layout = &lay;
    gs.comps = &comps;
    gs.meshes = c.mesh.get();
    gs.ZNUC = znuc;
    gs.SMT = c.geo.smt;
    gs.ILDA = xc::LDA_VOSKO;
    gs.IGGA = xc::GGA_NONE;
    gs.LSD = 1;
    density::PotentialArrays v0;
    v0.V_MT.allocate(160, comps.NLMC, 2, 2, 2);
    potential::VEXCH(gs, ground, v0, 1);

    // delta m_x = theta m_z in the off-diagonal column.
    const double theta = 1e-3, s2 = std::sqrt(2.0);
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i <= 160; ++i)
            for (int lm = 1; lm <= 9; ++lm) {
                const int k = comps.component(lm, a);
                const cplx mz = ground.RHO_MT(i, k, a, 0, 0) - ground.RHO_MT(i, k, a, 1, 0);
                c.f.rho_mt(i, lm - 1, a, 0, 1) = theta * mz / s2;
                c.f.rho_mt(i, lm - 1, a, 1, 1) = -theta * mz / s2;
            }
    SphereXcInputs in = sphere_inputs(c, lay, comps, ground.RHO_MT);
    in.znuc = znuc;
    in.keys = {xc::LDA_VOSKO, xc::GGA_NONE, 1};
    LRT_VEXCH(1, in, c.f);

    for (int a = 0; a < 2; ++a) {
        const double rcut = 0.03 * std::cbrt(znuc[static_cast<std::size_t>(a)]);
        double worst = 0.0, l2 = 0.0;
        int inner = 0;
        for (int i = 0; i <= 160; ++i) {
            const int k0 = comps.component(1, a);
            const double scale = theta * std::abs(v0.V_MT(i, k0, a, 0, 0) - v0.V_MT(i, k0, a, 1, 0)) / 2.0;
            if (c.geo.mesh->r(i, a) < rcut) {
                ++inner;
                for (int lm = 2; lm <= 9; ++lm)
                    for (int s = 0; s < 2; ++s) EXPECT_EQ(c.f.v_mt(i, lm - 1, a, s, 1), cplx{}) << i << " " << lm;
                continue;
            }
            for (int lm = 1; lm <= 9; ++lm) {
                const int k = comps.component(lm, a);
                const cplx split = (v0.V_MT(i, k, a, 0, 0) - v0.V_MT(i, k, a, 1, 0)) / 2.0;
                if (lm == kL2) l2 = std::max(l2, theta * std::abs(split) / scale);
                worst = std::max({worst, std::abs(c.f.v_mt(i, lm - 1, a, 0, 1) - theta * split / s2) / scale,
                                  std::abs(c.f.v_mt(i, lm - 1, a, 1, 1) + theta * split / s2) / scale});
                // The turn leaves the moment's length, so nothing longitudinal.
                for (int s = 0; s < 2; ++s) EXPECT_LT(std::abs(c.f.v_mt(i, lm - 1, a, s, 0)), 1e-12 * scale / theta);
            }
        }
        EXPECT_GT(inner, 2) << "atom " << a;
        EXPECT_GT(l2, 0.05) << "atom " << a;  // the l = 2 part of the splitting is there to be missed
        // The ground state's potential uses one angular mesh, the response a
        // finer one further out: they differ by about 1e-6.
        EXPECT_LT(worst, 1e-5) << "atom " << a;
    }
}

// The run's kept kernel values: every call with them gives the bits of the
// call that makes the kernel afresh, for another first-order density, for the
// other xc mode, and after the ground-state density changed (then the kept
// values are made again, not reused).
TEST(SphereXc, KeptKernelsGiveTheBitsOfAFreshKernel) {
    struct Case {
        int igga, nspin;
    };
    for (const Case cs : {Case{xc::GGA_NONE, 1}, Case{xc::GGA_NONE, 2}, Case{xc::GGA_PBE, 2}}) {
        SCOPED_TRACE(::testing::Message() << "gga " << cs.igga << " nspin " << cs.nspin);
        Cell c = make_cell(0.5, 1, cs.nspin, 2.0, 40, 0.15);
        const density::Layout lay = two_sphere_layout(1, 40, cs.nspin, 1);
        const density::SiteComponents comps = density::all_components(std::vector<int>{1, 1});
        density::SphereField rho0;
        rho0.allocate(40, comps.NLMC, 2, cs.nspin, 1);
        // A magnetic ground state with l = 1 parts (imaginary coefficients
        // of i^l Y_lm for a real density), so that the angular points see
        // different densities.
        for (int a = 0; a < 2; ++a)
            for (int i = 0; i <= 40; ++i) {
                const double r = c.geo.mesh->r(i, a);
                for (int s = 0; s < cs.nspin; ++s) {
                    rho0(i, 0, a, s, 0) = SQRT4PI * (0.8 - 0.3 * s) * std::exp(-(1.1 + 0.1 * s) * r);
                    for (int lm = 2; lm <= comps.NLMC; ++lm)
                        rho0(i, lm - 1, a, s, 0) = cplx(0.0, 0.02 * lm * r * std::exp(-1.5 * r) * (s == 0 ? 1.0 : -0.5));
                }
            }
        auto first_order = [&](double x) {
            for (int a = 0; a < 2; ++a)
                for (int i = 0; i <= 40; ++i)
                    for (int lm = 1; lm <= 4; ++lm)
                        for (int s = 0; s < cs.nspin; ++s)
                            c.f.rho_mt(i, lm - 1, a, s, 0) =
                                cplx(x * lm + 0.05 * s, 0.02 * lm * (a + 1)) * std::exp(-c.geo.mesh->r(i, a));
        };
        const harmonics::GauntTable gaunt = harmonics::make_gaunt_table(1);
        SphereXcInputs in = sphere_inputs(c, lay, comps, rho0);
        in.gaunt = &gaunt;
        in.znuc = {29.0, 13.0};
        in.keys = {xc::LDA_PERDEW, cs.igga, 1};
        SphereXcKernels kernels;
        auto potential = [&](int xcmode, bool kept) {
            std::fill(c.f.v_mt.data().begin(), c.f.v_mt.data().end(), cplx{});
            SphereXcInputs x = in;
            x.kernels = kept ? &kernels : nullptr;
            LRT_VEXCH(xcmode, x, c.f);
            return c.f.v_mt.data();
        };
        first_order(0.1);
        const std::vector<cplx> fresh = potential(1, false);
        EXPECT_EQ(potential(1, true), fresh);  // made
        EXPECT_GT(kernels.bytes(), 0u);
        EXPECT_EQ(potential(1, true), fresh);  // kept
        first_order(-0.3);
        EXPECT_EQ(potential(1, true), potential(1, false));
        EXPECT_EQ(potential(2, true), potential(2, false));
        EXPECT_EQ(potential(1, true), potential(1, false));
        // A changed ground state.
        const std::vector<cplx> before = potential(1, false);
        rho0(35, 2, 1, 0, 0) *= 1.5;  // a non-spherical part outside RCUT
        const std::vector<cplx> after = potential(1, false);
        EXPECT_NE(after, before);
        EXPECT_EQ(potential(1, true), after);
        EXPECT_EQ(potential(2, true), potential(2, false));
    }
}

TEST(SphereXc, RcutBeyondTheSphereStops) {
    Cell c = make_cell(0.5, 0, 1, 2.0, 60, 0.1);
    density::Layout lay;
    const density::SiteComponents comps = density::all_components(std::vector<int>{0, 0});
    density::SphereField rho0;
    rho0.allocate(60, 1, 2, 1, 1);
    SphereXcInputs in = sphere_inputs(c, lay, comps, rho0);
    in.znuc = {1.0, 4.0e5};  // 0.03·∛Z = 2.2 > 2.0
    const auto stop = engine::testing::run_until_stop([&] { LRT_VEXCH(1, in, c.f); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_EQ(stop.message, "<VEXCH>:RCUT>SMT NOT ASSUMED");
}

// The interstitial response of a uniform ground state to one plane wave at
// q + G is that wave times libxc's kernel, with and without the gradient
// correction (the uniform density has no gradient).
TEST(PlaneWaveXc, UniformGroundStateGivesLibxcsKernelTimesTheWave) {
    const lattice::Vec3 q{0.1, 0.2, 0.05}, G0{1.0, 0.0, -1.0};
    struct Case {
        int row, nspin, igga;
    };
    for (const Case cs : {Case{4, 2, 0}, Case{11, 2, 0}, Case{6, 1, 0}, Case{4, 2, int(xc::GGA_PBE)}, Case{11, 1, int(xc::GGA_PBE)}}) {
        const LibxcRow& row = kLibxc[cs.row];
        Cell c = make_cell(2.5, 1, cs.nspin, 2.0, 60, 0.1);
        const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
        const density::MeshGeometry mesh = testing::cubic_mesh(c.geo, 12);
        const double n = 3.0 / (4.0 * PI_ * row.rs * row.rs * row.rs);
        density::PlaneWaveField rho0;
        rho0.allocate(c.geo.nplw(), cs.nspin, 1);
        if (cs.nspin == 1) {
            rho0(0, 0, 0) = n;
        } else {
            rho0(0, 0, 0) = n * (1 + row.zeta) / 2;
            rho0(0, 1, 0) = n * (1 - row.zeta) / 2;
        }
        const int g0 = wave_index(c.geo, G0);
        c.f.rho_pw(g0, 0, 0) = cplx(0.6, -0.3);
        const PlaneWaveXcInputs in{&mesh, &pw, &rho0, {xc::LDA_PERDEW, cs.igga, 1}};
        LRT_VXCPLW(q, 1, c.geo, in, c.f);
        const double want[2] = {cs.nspin == 1 ? row.funpol : row.fuu, row.fud};
        for (int s = 0; s < cs.nspin; ++s)
            for (int g = 0; g <= c.geo.nplw(); ++g) {
                const cplx w = g == g0 ? want[s] * c.f.rho_pw(g0, 0, 0) : cplx{};
                ASSERT_LT(std::abs(c.f.v_pw(g, s, 0) - w), 1e-6 * std::fabs(want[0]))
                    << "rs " << row.rs << " zeta " << row.zeta << " spin " << s << " wave " << g << " gga " << cs.igga;
            }
    }
}

TEST(PlaneWaveXc, RigidTransverseRotationGivesTheSplittingOverTheMoment) {
    const lattice::Vec3 q{0.1, 0.2, 0.05}, G0{1.0, 0.0, -1.0};
    Cell c = make_cell(2.5, 1, 2, 2.0, 60, 0.1);
    c.geo.norbs = 2;
    c.f.allocate(c.geo);
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    const density::MeshGeometry mesh = testing::cubic_mesh(c.geo, 12);
    const double up = 0.09, dn = 0.05;
    density::PlaneWaveField rho0;
    rho0.allocate(c.geo.nplw(), 2, 2);
    rho0(0, 0, 0) = up;
    rho0(0, 1, 0) = dn;
    const int g0 = wave_index(c.geo, G0);
    const cplx a(0.3, 0.1), b(-0.2, 0.25);
    c.f.rho_pw(g0, 0, 1) = a;
    c.f.rho_pw(g0, 1, 1) = b;
    const PlaneWaveXcInputs in{&mesh, &pw, &rho0, {xc::LDA_VOSKO, xc::GGA_NONE, 1}};
    LRT_VXCPLW(q, 1, c.geo, in, c.f);
    const xc::XcValues v = xc::EXCVXC({up, dn}, xc::LDA_VOSKO, xc::GGA_NONE);
    const double ratio = (v.vxc_up - v.vxc_dn) / 2.0 / (up - dn);
    EXPECT_LT(std::abs(c.f.v_pw(g0, 0, 1) - ratio * a), 1e-12);
    EXPECT_LT(std::abs(c.f.v_pw(g0, 1, 1) - ratio * b), 1e-12);
    for (int s = 0; s < 2; ++s)
        for (int g = 0; g <= c.geo.nplw(); ++g) EXPECT_LT(std::abs(c.f.v_pw(g, s, 0)), 1e-12) << g;
}

// The kernel values kept at the mesh points: a later call over the same
// ground state with another first-order density gives the bits a call that
// makes them gives, and another ground state, other keys or the other mode
// are made afresh instead of being taken.
TEST(PlaneWaveXc, KeptMeshKernelsGiveTheFreshResult) {
    const lattice::Vec3 q{0.1, 0.2, 0.05}, G0{1.0, 0.0, -1.0}, G1{1.0, 0.0, 0.0};
    struct Case {
        const char* what;
        int igga, mode;
        double second_ground;  // the ground state's wave amplitude at the second call
        int second_mode;
    } cases[] = {
        {"same ground state", 0, 1, 0.01, 1},
        {"same ground state, gradient correction", int(xc::GGA_PBE), 1, 0.01, 1},
        {"another ground state", int(xc::GGA_PBE), 1, 0.011, 1},
        {"the other mode", 0, 1, 0.01, 2},
    };
    for (const Case& k : cases) {
        Cell c = make_cell(2.5, 1, 2, 2.0, 60, 0.1);
        const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
        const density::MeshGeometry mesh = testing::cubic_mesh(c.geo, 12);
        const auto ground = [&c](double amplitude) {
            density::PlaneWaveField rho0;
            rho0.allocate(c.geo.nplw(), 2, 1);
            rho0(0, 0, 0) = 0.05;
            rho0(0, 1, 0) = 0.02;
            rho0(wave_index(c.geo, {1.0, 0.0, 0.0}), 0, 0) = rho0(wave_index(c.geo, {-1.0, 0.0, 0.0}), 0, 0) = amplitude;
            return rho0;
        };
        const density::PlaneWaveField first = ground(0.01), second = ground(k.second_ground);
        const XcKeys keys{xc::LDA_PERDEW, k.igga, 1};
        SphereXcKernels kept;
        c.f.rho_pw(wave_index(c.geo, G0), 0, 0) = cplx(0.6, -0.3);
        LRT_VXCPLW(q, k.mode, c.geo, {&mesh, &pw, &first, keys, &kept}, c.f);
        const std::size_t made = kept.bytes();
        ASSERT_GT(made, 0u) << k.what;

        const auto second_call = [&](SphereXcKernels* with) {
            c.f.v_pw.data().assign(c.f.v_pw.size(), cplx{});
            c.f.rho_pw.data().assign(c.f.rho_pw.size(), cplx{});
            c.f.rho_pw(wave_index(c.geo, G1), 1, 0) = cplx(-0.2, 0.4);
            LRT_VXCPLW(q, k.second_mode, c.geo, {&mesh, &pw, &second, keys, with}, c.f);
            return c.f.v_pw.data();
        };
        const std::vector<cplx> want = second_call(nullptr);
        const std::vector<cplx> got = second_call(&kept);
        EXPECT_EQ(got, want) << k.what;
        // The other mode's values are kept beside the first mode's.
        EXPECT_EQ(kept.bytes() > made, k.second_mode != k.mode) << k.what;
    }
}

// A non-uniform, spin-polarised ground state with a gradient correction:
// at every mesh point the response is Σ_s ∂v_σ/∂ρ_s δρ_s at the ground
// state's own gradients, here the exact derivatives of two cosine waves and
// central differences of the functional, brought back to plane waves.
TEST(PlaneWaveXc, GradientCorrectedResponseUsesTheGroundStateGradients) {
    const lattice::Vec3 q{0.1, 0.2, 0.05}, G0{1.0, 0.0, -1.0}, G1{1.0, 0.0, 0.0}, G2{0.0, 1.0, 1.0};
    Cell c = make_cell(2.5, 1, 2, 2.0, 60, 0.1);
    const scfsetup::PlaneWaves pw = testing::integer_waves(c.geo);
    const density::MeshGeometry mesh = testing::cubic_mesh(c.geo, 12);
    // ρ↑ = 0.05 + 0.02 cos(2π G1·r), ρ↓ = 0.02 + 0.01 cos(2π G2·r).
    density::PlaneWaveField rho0;
    rho0.allocate(c.geo.nplw(), 2, 1);
    rho0(0, 0, 0) = 0.05;
    rho0(0, 1, 0) = 0.02;
    const lattice::Vec3 mG1{-1.0, 0.0, 0.0}, mG2{0.0, -1.0, -1.0};
    rho0(wave_index(c.geo, G1), 0, 0) = rho0(wave_index(c.geo, mG1), 0, 0) = 0.01;
    rho0(wave_index(c.geo, G2), 1, 0) = rho0(wave_index(c.geo, mG2), 1, 0) = 0.005;
    const int g0 = wave_index(c.geo, G0);
    const cplx amp(0.6, -0.3);
    c.f.rho_pw(g0, 0, 0) = amp;
    const XcKeys keys{xc::LDA_PERDEW, xc::GGA_PBE, 1};
    const PlaneWaveXcInputs in{&mesh, &pw, &rho0, keys};
    LRT_VXCPLW(q, 1, c.geo, in, c.f);

    const double k = TWO_PI / c.geo.par;
    const int n = 12, nt = n * n * n;
    std::vector<cplx> want_up(static_cast<std::size_t>(nt)), want_dn(want_up.size());
    for (int i3 = 0; i3 < n; ++i3)
        for (int i2 = 0; i2 < n; ++i2)
            for (int i1 = 0; i1 < n; ++i1) {
                const lattice::Vec3 r{double(i1) / n, double(i2) / n, double(i3) / n};  // units of a
                // A wave 0.05 + 2a cos(2π G·r) with its gradient and second derivatives (a.u.).
                auto wave = [&](double base, double a2, const lattice::Vec3& G, double& v, xc::Gradient& g, xc::Hessian& h) {
                    const double arg = TWO_PI * lattice::dot(G, r);
                    v = base + 2 * a2 * std::cos(arg);
                    for (int x = 0; x < 3; ++x) {
                        g[static_cast<std::size_t>(x)] = -2 * a2 * k * G[static_cast<std::size_t>(x)] * std::sin(arg);
                        for (int y = 0; y < 3; ++y)
                            h[static_cast<std::size_t>(x + 3 * y)] =
                                -2 * a2 * k * k * G[static_cast<std::size_t>(x)] * G[static_cast<std::size_t>(y)] * std::cos(arg);
                    }
                };
                xc::SpinDensities p;
                wave(0.05, 0.01, G1, p.rho_up, p.grad_up, p.hess_up);
                wave(0.02, 0.005, G2, p.rho_dn, p.grad_dn, p.hess_dn);
                p.lap_up = (p.hess_up[0] + p.hess_up[4] + p.hess_up[8]).real();
                p.lap_dn = (p.hess_dn[0] + p.hess_dn[4] + p.hess_dn[8]).real();
                const double h = 1e-4 * p.rho_up;
                xc::SpinDensities plus = p, minus = p;
                plus.rho_up += h;
                minus.rho_up -= h;
                const xc::XcValues vp = xc::EXCVXC(plus, xc::LDA_PERDEW, xc::GGA_PBE), vm = xc::EXCVXC(minus, xc::LDA_PERDEW, xc::GGA_PBE);
                const cplx drho = amp * std::polar(1.0, TWO_PI * lattice::dot(lattice::operator+(q, G0), r));
                const std::size_t at = static_cast<std::size_t>(i1 + n * (i2 + n * i3));
                want_up[at] = (vp.vxc_up - vm.vxc_up) / (2 * h) * drho;
                want_dn[at] = (vp.vxc_dn - vm.vxc_dn) / (2 * h) * drho;
            }
    std::vector<cplx> work(static_cast<std::size_t>(nt)), up(static_cast<std::size_t>(c.geo.nplw() + 1)), dn(up.size());
    density::REDFCEL_PT(up, want_up, work, mesh.n, mesh.steps, mesh.a, pw.GPLW, q);
    density::REDFCEL_PT(dn, want_dn, work, mesh.n, mesh.steps, mesh.a, pw.GPLW, q);
    double largest = 0.0;
    for (const cplx& x : up) largest = std::max(largest, std::abs(x));
    ASSERT_GT(largest, 0.1);
    for (int g = 0; g <= c.geo.nplw(); ++g) {
        EXPECT_LT(std::abs(c.f.v_pw(g, 0, 0) - up[static_cast<std::size_t>(g)]), 1e-6 * largest) << g;
        EXPECT_LT(std::abs(c.f.v_pw(g, 1, 0) - dn[static_cast<std::size_t>(g)]), 1e-6 * largest) << g;
    }
}

}  // namespace
}  // namespace lrt_scf
