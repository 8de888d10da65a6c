// The exchange-correlation terms on a uniform, unpolarised ground state n
// (in the spheres and between them) with a plane-wave first-order density
// exp(i k.r) in both spins: the first-order energy per particle is then
// d exp(i k.r), d = 2 e'(n), in the spheres and between them alike, so
// conj(e0) drho + conj(rho0) de summed over the spins is
// 2 (e + n e') exp(i k.r) = 2 v_xc(n) exp(i k.r), and every form of the
// terms is that constant times the derivative of the sphere integral of
// exp(i k.r) under a rigid shift.

#include "phonon_ptb/response_terms.h"

#include "response_side.h"
#include "step_cell.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include "density/representation.h"
#include "lrt_scf/xc_response.h"
#include "xc/functionals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

using testing::StepCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double H = 1e-4;
constexpr double N = 0.02;  // the ground state's density, both spins

TEST(XcStepTerms, UniformGroundStateGivesTheExchangeCorrelationPotentialTimesTheShift) {
    StepCell c{60};
    c.task[0] = c.task[4] = 1;
    lrt_scf::testing::Cell side = testing::response_side(c);
    const std::size_t n = at(c.pw.NPLW + 1), np = at(c.nrad + 1);
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    xc::SpinDensities point;
    point.rho_up = point.rho_dn = N / 2;
    const lrt_scf::XcKeys keys{xc::LDA_PERDEW, xc::GGA_NONE, 1};
    const xc::XcValues v = xc::EXCVXC(point, keys.ilda, keys.igga);

    // The ground state: n / 2 per spin, energy per particle e(n).
    std::fill(c.rho0.begin(), c.rho0.end(), cplx{});
    std::fill(c.v0.begin(), c.v0.end(), cplx(9.0));  // replaced by e0
    for (int t = 0; t < 2; ++t) {
        std::fill(c.rhosph0[t].begin(), c.rhosph0[t].end(), cplx{});
        std::fill(c.vsph0[t].begin(), c.vsph0[t].end(), cplx(9.0));
    }
    const density::Layout lay = lrt_scf::testing::two_sphere_layout(StepCell::lmax, c.nrad, 2, 1);
    const density::SiteComponents comps = density::all_components(std::vector<int>{StepCell::lmax, StepCell::lmax});
    density::SphereField rho_mt;
    rho_mt.allocate(c.nrad, comps.NLMC, 2, 2, 1);
    density::PlaneWaveField rho_pw;
    rho_pw.allocate(c.pw.NPLW, 2, 1);
    for (int s = 0; s < 2; ++s) {
        c.rho0[n * at(s)] = N / 2;
        rho_pw(0, s, 0) = N / 2;
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i <= c.nrad; ++i) {
                rho_mt(i, 0, t, s, 0) = s4pi * N / 2;
                c.rhosph0[t][at(i) + np * at(StepCell::nlm * s)] = s4pi * N / 2;
            }
    }
    lrt_scf::SphereXcInputs sphere;
    sphere.geo = &side.geo;
    sphere.layout = &lay;
    sphere.comps = &comps;
    sphere.rho0 = &rho_mt;
    sphere.znuc = {3.0, 2.0};
    sphere.keys = keys;
    const density::MeshGeometry mesh = lrt_scf::testing::cubic_mesh(side.geo, 16);
    const lrt_scf::PlaneWaveXcInputs plane{&mesh, &c.pw, &rho_pw, keys};

    const lattice::Vec3 G0{1.0, 0.0, -1.0};
    const int g0 = c.pw.indg({1, 0, -1});
    int grounds = 0;
    ResponseTermInputs r;
    r.geo = &side.geo;
    r.fields = &side.f;
    r.sphere_xc = &sphere;
    r.plane_xc = &plane;
    r.ground_xc = [&] {
        ++grounds;
        std::fill(c.v0.begin(), c.v0.end(), cplx{});
        for (int s = 0; s < 2; ++s) {
            c.v0[n * at(s)] = v.exc_up;
            for (int t = 0; t < 2; ++t) {
                std::fill(c.vsph0[t].begin(), c.vsph0[t].end(), cplx{});
                for (int s2 = 0; s2 < 2; ++s2)
                    for (int i = 0; i <= c.nrad; ++i) c.vsph0[t][at(i) + np * at(StepCell::nlm * s2)] = s4pi * v.exc_up;
            }
        }
    };
    r.load = [&](int, int, lrt_scf::FirstOrderFields& f) {
        lrt_scf::testing::set_plane_wave(side, {c.q[0], c.q[1], c.q[2]}, G0);
        std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx(3.0, -1.0));  // cleared by the piece
        std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx(-2.0, 5.0));
    };

    // The derivative of the sphere integral of exp(i k.r) (one spin).
    std::vector<cplx> one(c.rho0.size()), rho1(c.rho0.size());
    one[0] = 1.0;
    rho1[at(g0)] = 1.0;
    std::array<std::array<cplx, 3>, 2> shift{};
    for (int t = 0; t < 2; ++t)
        for (int beta = 1; beta <= 3; ++beta) {
            std::array<double, 3> p{}, m{};
            p[at(beta - 1)] = H;
            m[at(beta - 1)] = -H;
            shift[at(t)][at(beta - 1)] =
                (c.moved_integral(one, rho1, 0, c.q, t, p) - c.moved_integral(one, rho1, 0, c.q, t, m)) /
                (2 * H * StepCell::PAR);
        }
    for (const int mode : {kPulayFull, kPulayFast}) {
        SCOPED_TRACE(mode == kPulayFull ? "full" : "fast");
        std::vector<cplx> DM;
        DYN_XCSTEP(c.inputs(mode), r, DM);
        // The first-order energy per particle: e'(n) times the change of the
        // density, 2 here, in both spins, in the interstitial and at every
        // sphere radius alike (the sphere form below checks the latter).
        const double h = 1e-5 * N;
        xc::SpinDensities up = point, dn = point;
        up.rho_up += h / 2;
        up.rho_dn += h / 2;
        dn.rho_up -= h / 2;
        dn.rho_dn -= h / 2;
        const double de =
            2 * (xc::EXCVXC(up, keys.ilda, keys.igga).exc_up - xc::EXCVXC(dn, keys.ilda, keys.igga).exc_up) / (2 * h);
        const cplx d = side.f.v_pw(g0, 0, 0);
        EXPECT_LT(std::abs(d - de), 1e-5 * std::abs(de));
        EXPECT_LT(std::abs(side.f.v_pw(g0, 1, 0) - d), 1e-12 * std::abs(d));
        // sum_s (e + n/2 d) = 2 (e + n e') = 2 v_xc(n).
        const cplx C = 2.0 * (v.exc_up + N / 2 * d);
        EXPECT_LT(std::abs(C - 2 * v.vxc_up), 1e-5 * std::abs(v.vxc_up));
        std::array<std::array<cplx, 3>, 2> want{};
        for (int t = 0; t < 2; ++t)
            for (int e = 0; e < 3; ++e) want[at(t)][at(e)] = C * shift[at(t)][at(e)];
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b)
                for (int beta = 1; beta <= 3; ++beta) {
                    std::array<cplx, 3> w{};
                    for (int mu = -1; mu <= 1; ++mu)
                        if (c.task[at((mu + 1) + 3 * (a - 1))] > 0) w[at(mu + 1)] = want[at(b - 1)][at(beta - 1)];
                    const std::array<cplx, 3> x = DYN_SPHCART(w);
                    for (int alpha = 1; alpha <= 3; ++alpha) {
                        const std::string where = "(" + std::to_string(alpha) + "," + std::to_string(a) + "," +
                                                  std::to_string(beta) + "," + std::to_string(b) + ")";
                        const cplx plane =
                            DM[pair_index(alpha, a, beta, b, 1, 2)] + DM[pair_index(alpha, a, beta, b, 2, 2)];
                        const double tol = 1e-5 * (1e-3 + std::abs(x[at(alpha - 1)]));
                        EXPECT_LT(std::abs(plane - x[at(alpha - 1)]), tol)
                            << "plane " << where << plane << " vs " << x[at(alpha - 1)];
                        EXPECT_LT(std::abs(DM[pair_index(alpha, a, beta, b, 4, 2)] - x[at(alpha - 1)]), tol)
                            << "surface " << where << DM[pair_index(alpha, a, beta, b, 4, 2)] << " vs "
                            << x[at(alpha - 1)];
                        EXPECT_EQ(DM[pair_index(alpha, a, beta, b, 3, 2)], cplx{});
                    }
                }
    }
    EXPECT_EQ(grounds, 2);
    std::vector<cplx> none(2, cplx(1.0));
    DYN_XCSTEP(c.inputs(kPulayNone), r, none);
    EXPECT_EQ(grounds, 2);
    for (const cplx& z : none) EXPECT_EQ(z, cplx{});
}

}  // namespace
}  // namespace phonon_ptb
