// First-order radial solutions and channel shifts against exact results of
// the point nucleus (tests/reference/hydrogenic.py): a change dZ of the
// nuclear charge is dV = -2 dZ / r.

#include "lrt_setup/channel_shift.h"
#include "lrt_setup/delrad.h"

#include "engine/testing/run_until_stop.h"
#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace lrt_setup {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;

struct Nucleus {
    radial::RadialMesh mesh;
    std::vector<double> rv;
    SphereRadial sphere() const { return {{mesh.nrad, mesh.h, mesh.r, mesh.dr}, rv, 0, -1}; }
};

// -rV = 2Z (+ c r for a constant shift -c of V).
Nucleus nucleus(double z, double s, int nrad, double h) {
    Nucleus n{radial::make_radial_mesh(s, nrad, h), {}};
    for (std::size_t i = 0; i < n.mesh.r.size(); ++i) n.rv.push_back(2.0 * z);
    return n;
}

// dV = -2 dZ / r as the l = 0 coefficient (dZ = 1); the origin takes the
// value of the first point, as it is never used for r = 0.
std::vector<cplx> charge_change(const radial::RadialMesh& m) {
    std::vector<cplx> dv(m.r.size());
    for (std::size_t i = 1; i < m.r.size(); ++i) dv[i] = -2.0 / m.r[i] * kSqrt4Pi;
    dv[0] = dv[1];
    return dv;
}

// The shift that keeps the logarithmic derivative of the 1s state at a
// sphere far out is dE/dZ of the bound level: -2Z without relativity, the
// derivative of the Sommerfeld level of 1s1/2 with the spin-orbit term.
TEST(ChannelShift, OneSLevelFollowsTheNuclearCharge) {
    struct Case {
        double z, e, s;
        int mode, j2;
        double dedz, tol;
    } cases[] = {
        {1.0, -1.0, 14.0, 0, -1, -2.0, 1e-6},
        {30.0, -911.049812485293, 0.45, 2, 1, -61.4916218218506, 1e-6},
    };
    for (const Case& c : cases) {
        const Nucleus n = nucleus(c.z, c.s, 1600, 0.015);
        SphereRadial s = n.sphere();
        s.mode = c.mode;
        s.j2 = c.j2;
        const std::vector<double> enu{c.e};
        const std::vector<cplx> none{0.0};
        const auto d = LRT_DELRAD1(enu, none, s, charge_change(n.mesh), 0);
        const cplx de = shift_keeping_log_derivative(d[0], c.s, {1, 0, 1});
        EXPECT_NEAR(de.real(), c.dedz, c.tol * std::fabs(c.dedz)) << "Z = " << c.z;
        EXPECT_EQ(de.imag(), 0.0);
    }
}

// With that shift the first-order solution is dR/dZ = (3/(2Z) - r) R, and it
// is orthogonal to the solution: int u r dP dr = 0.
TEST(Delrad, OneSSolutionFollowsTheNuclearCharge) {
    const double z = 1.0;
    const Nucleus n = nucleus(z, 14.0, 1600, 0.015);
    const SphereRadial s = n.sphere();
    const std::vector<double> enu{-1.0};
    const std::vector<cplx> dv = charge_change(n.mesh);
    const std::vector<cplx> de{-2.0 * z};
    const auto d2 = LRT_DELRAD2(enu, de, s, dv, 0);
    const int N = n.mesh.nrad;
    std::vector<double> phi(static_cast<std::size_t>(N + 1)), dphi(phi.size()), u(phi.size());
    radial::RADSCH(-1.0, n.rv, 0, -1, phi, dphi, s.mesh, 0);
    // The series start at the origin and the Runge-Kutta steps hold the
    // solution to 1e-5 of its size (P(0) = 2).
    for (int i = 0; i <= N; i += 37) {
        const double r = n.mesh.r[static_cast<std::size_t>(i)];
        if (r > 8.0) break;
        const double exact = (1.5 / z - r) * phi[static_cast<std::size_t>(i)];
        EXPECT_NEAR(d2[0].dp[static_cast<std::size_t>(i)].real(), exact, 3e-5) << "r = " << r;
        EXPECT_EQ(d2[0].dp[static_cast<std::size_t>(i)].imag(), 0.0);
    }
    for (int i = 0; i <= N; ++i) u[static_cast<std::size_t>(i)] = n.mesh.r[static_cast<std::size_t>(i)] * phi[static_cast<std::size_t>(i)];
    std::vector<cplx> rdp(phi.size());
    for (int i = 0; i <= N; ++i) rdp[static_cast<std::size_t>(i)] = n.mesh.r[static_cast<std::size_t>(i)] * d2[0].dp[static_cast<std::size_t>(i)];
    EXPECT_NEAR(std::abs(radial::RAD_NORMAUX(u, rdp, N, n.mesh.h, n.mesh.dr)), 0.0, 1e-10);
}

// The energy-derivative function satisfies the Wronskian relation
// S^2 (P dotQ - dotP Q) = -1 of a solution normalised in the sphere, before
// any step imposes it, for every l and at energies above and below V(S).
TEST(Delrad, WronskianOfTheEnergyDerivative) {
    Nucleus n = nucleus(26.0, 2.4, 1200, 0.012);
    for (std::size_t i = 0; i < n.rv.size(); ++i) n.rv[i] = 52.0 * std::exp(-n.mesh.r[i] / 1.2) + 2.0;
    const SphereRadial s = n.sphere();
    const std::vector<double> enu{-0.6, -0.2, 0.3, 0.8};
    const std::vector<cplx> none(4, 0.0), dv(n.mesh.r.size(), cplx(0.1, 0.05));
    const auto d = LRT_DELRAD1(enu, none, s, dv, 3);
    const double S = 2.4;
    for (int l = 0; l <= 3; ++l) {
        const Delrad1& o = d[static_cast<std::size_t>(l)];
        // To the integrator's accuracy at the sphere radius, where the last
        // interval takes the mean of its ends (the radial solver's own
        // Wronskian holds to 2e-5 there).
        EXPECT_NEAR(S * S * (o.pb * o.eb - o.db * o.qb), -1.0, 2e-5) << "l = " << l;
    }
}

// A constant potential change c is a change of the energy zero: the channel
// energy moves by c, the first-order solution at that shift vanishes, and
// so do the boundary terms.
TEST(Delrad, ConstantPotentialChangeIsAnEnergyShift) {
    Nucleus n = nucleus(13.0, 2.6, 1000, 0.014);
    for (std::size_t i = 0; i < n.rv.size(); ++i) n.rv[i] = 26.0 * std::exp(-n.mesh.r[i] / 0.9) + 1.0;
    const SphereRadial s = n.sphere();
    const std::vector<double> enu{-0.4, 0.1, 0.5};
    const cplx c(0.03, -0.02);
    const std::vector<cplx> dv(n.mesh.r.size(), c * kSqrt4Pi);
    ShiftRequest q;
    q.enu = enu;
    q.sphere = &s;
    q.dv = dv;
    q.lmaxt = 2;
    const auto de = LRT_SETHAN(q);
    for (int l = 0; l <= 2; ++l) {
        EXPECT_NEAR(de[static_cast<std::size_t>(l)].real(), c.real(), 1e-8) << l;
        EXPECT_NEAR(de[static_cast<std::size_t>(l)].imag(), c.imag(), 1e-8) << l;
    }
    const auto d2 = LRT_DELRAD2(enu, de, s, dv, 2);
    for (int l = 0; l <= 2; ++l) {
        const Delrad2& o = d2[static_cast<std::size_t>(l)];
        double big = 0.0;
        for (const cplx& v : o.dp) big = std::max(big, std::abs(v));
        EXPECT_LT(big, 1e-7) << l;
        EXPECT_LT(std::abs(o.t), 1e-6) << l;
    }
    // "off": no shift at all.
    q.delrad = 1;
    for (const cplx& v : LRT_SETHAN(q)) EXPECT_EQ(v, cplx(0.0, 0.0));
}

// The energy derivatives of the first-order solution (five points 0.025 Ry
// apart) against a central difference of solutions 1e-3 Ry apart, and the
// boundary value and integral the envelope step takes from them.
TEST(Delrad, EnergyDerivativeOfTheFirstOrderSolution) {
    Nucleus n = nucleus(13.0, 2.6, 1000, 0.014);
    for (std::size_t i = 0; i < n.rv.size(); ++i) n.rv[i] = 26.0 * std::exp(-n.mesh.r[i] / 0.9) + 1.0;
    const SphereRadial s = n.sphere();
    std::vector<cplx> dv(n.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = cplx(0.4, 0.1) * std::exp(-n.mesh.r[i]);
    const std::vector<double> enu{-0.3, 0.2}, up{-0.299, 0.201}, down{-0.301, 0.199};
    const std::vector<cplx> de{cplx(0.02, 0.01), cplx(-0.01, 0.0)};
    const auto d2 = LRT_DELRAD2(enu, de, s, dv, 1), hi = LRT_DELRAD2(up, de, s, dv, 1), lo = LRT_DELRAD2(down, de, s, dv, 1);
    const auto d1 = LRT_DELRAD1(enu, de, s, dv, 1);
    const int N = n.mesh.nrad;
    for (int l = 0; l <= 1; ++l) {
        const auto L = static_cast<std::size_t>(l);
        double scale = 0.0;
        for (const cplx& v : d2[L].dpe) scale = std::max(scale, std::abs(v));
        for (int i = 10; i <= N; i += 31) {
            const auto I = static_cast<std::size_t>(i);
            EXPECT_LT(std::abs(d2[L].dpe[I] - (hi[L].dp[I] - lo[L].dp[I]) / 2e-3), 1e-5 * scale) << l << " " << i;
            EXPECT_LT(std::abs(d2[L].dqe[I] - (hi[L].dq[I] - lo[L].dq[I]) / 2e-3), 1e-5 * scale * 20) << l << " " << i;
        }
        EXPECT_LT(std::abs(d1[L].dpeb - d2[L].dpe[static_cast<std::size_t>(N)]), 1e-12 * scale);
        EXPECT_LT(std::abs(d1[L].dpb - d2[L].dp[static_cast<std::size_t>(N)]), 1e-14);
        // Z2 = 2 int r^2 dotP d(dP)/dE dr with dot P from the unit source.
        std::vector<double> phi(static_cast<std::size_t>(N + 1)), dphi(phi.size()), g(phi.size());
        std::vector<cplx> p1(phi.size()), dp1(phi.size()), rde(phi.size());
        radial::RADSCH(enu[L], n.rv, l, -1, phi, dphi, s.mesh, 0);
        radial::DELRADSCH(enu[L], 0.0, n.rv, l, -1, std::vector<cplx>(phi.size(), -kSqrt4Pi), p1, dp1, phi, dphi, s.mesh, 0);
        for (std::size_t i = 0; i < phi.size(); ++i) {
            g[i] = n.mesh.r[i] * p1[i].real();
            rde[i] = n.mesh.r[i] * d2[L].dpe[i];
        }
        EXPECT_LT(std::abs(d1[L].z2 - 2.0 * radial::RAD_NORMAUX(g, rde, N, n.mesh.h, n.mesh.dr)), 1e-10 * std::abs(d1[L].z2));
    }
}

// At zero kinetic energy the Hankel tails are (S/r)^(l+1), whose boundary
// coefficient is Z_l = S^2 / (2l - 1) (for l = 0 through the l = -1 row
// c H_0 with zero slope): the tail form is then the closed form below.
TEST(ChannelShift, HankelTailAtZeroKineticEnergy) {
    Nucleus n = nucleus(13.0, 2.6, 1000, 0.014);
    for (std::size_t i = 0; i < n.rv.size(); ++i) n.rv[i] = 26.0 * std::exp(-n.mesh.r[i] / 0.9) + 1.0;
    const SphereRadial s = n.sphere();
    std::vector<cplx> dv(n.mesh.r.size());
    for (std::size_t i = 0; i < dv.size(); ++i) dv[i] = cplx(0.4, 0.1) * std::exp(-n.mesh.r[i]);
    const std::vector<double> enu{-0.3, 0.2, 0.4};
    const std::vector<cplx> none(3, 0.0);
    const auto d = LRT_DELRAD1(enu, none, s, dv, 2);
    const double S = 2.6;
    const cplx dvs = dv.back();
    for (int l = 0; l <= 2; ++l) {
        const Delrad1& o = d[static_cast<std::size_t>(l)];
        const cplx A = (S / o.pb) * (o.dqb - (o.qb / o.pb) * o.dpb);
        const double B = (S / o.pb) * (o.eb - (o.qb / o.pb) * o.db);
        const double Z = S * S / (2 * l - 1);
        const cplx expected = (A + dvs * Z / kSqrt4Pi) / (Z - B);
        EXPECT_LT(std::abs(shift_with_hankel_tail(o, S, 0.0, dvs, {1, l, 1}) - expected), 1e-12 * std::abs(expected)) << l;
        // Far from a zero kinetic energy the tail form still differs from
        // the plain one only through the tail.
        EXPECT_NE(shift_with_hankel_tail(o, S, -0.5, dvs, {1, l, 1}), shift_keeping_log_derivative(o, S, {1, l, 1}));
    }
}

// A shift that cannot be formed stops the run naming the channel instead of
// dividing by zero.
TEST(ChannelShift, ZeroDenominatorsStopNamingTheChannel) {
    Delrad1 zero_p;
    zero_p.qb = 1.0;
    Delrad1 flat;  // B = 0: dot Q = (Q/P) dot P
    flat.pb = 1.0;
    flat.qb = 2.0;
    flat.db = 0.5;
    flat.eb = 1.0;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"P(S) = 0", [&] { shift_keeping_log_derivative(zero_p, 2.0, {3, 1, 2}); }, "sort 3, l = 1, spin 2"},
        {"B = 0", [&] { shift_keeping_log_derivative(flat, 2.0, {1, 2, 1}); }, "sort 1, l = 2, spin 1"},
        {"P(S) = 0 with tail", [&] { shift_with_hankel_tail(zero_p, 2.0, 0.1, 0.0, {2, 0, 1}); }, "sort 2, l = 0, spin 1"},
    };
    for (const Case& c : cases) {
        const auto r = engine::testing::run_until_stop(c.call);
        EXPECT_TRUE(r.stopped) << c.what;
        EXPECT_NE(r.printed.find(c.text), std::string::npos) << c.what << ": " << r.printed;
    }
}

}  // namespace
}  // namespace lrt_setup
