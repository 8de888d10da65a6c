// Gradient corrections: energies against libxc at points with gradients, and
// potentials against finite differences of the energy functional on smooth
// spherical model densities (where the potential carries the divergence
// terms that no point-wise comparison can check).

#include "libxc_oracle.h"
#include "xc/functionals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace xc::test {
namespace {

// Checks gradient-corrected exchange and correlation in three ways. Energies at fixed points are
// compared with libxc, whose inputs are the squared gradients and cross product that each point
// derives from its Cartesian gradients. Potentials are tested on radial model densities: a small
// bump is added to one spin, and the energy's response must equal the integral of potential times
// bump. The last test differentiates the energy density by gradient components and compares the
// result with the returned second-order coefficients.
struct GradPoint {
    double up, dn;
    double gu[3], gd[3];  // real Cartesian gradients
    SpinDensities densities() const {
        SpinDensities p;
        p.rho_up = up;
        p.rho_dn = dn;
        for (int i = 0; i < 3; ++i) {
            p.grad_up[i] = gu[i];
            p.grad_dn[i] = gd[i];
        }
        return p;
    }
    double suu() const { return gu[0] * gu[0] + gu[1] * gu[1] + gu[2] * gu[2]; }
    double sdd() const { return gd[0] * gd[0] + gd[1] * gd[1] + gd[2] * gd[2]; }
    // Signed, unlike the two squares: the second point in POINTS gives −4e-5 + 2e-5 = −2e-5, and
    // the fourth, with perpendicular gradients, gives 0.
    double sud() const { return gu[0] * gd[0] + gu[1] * gd[1] + gu[2] * gd[2]; }
};

const std::vector<GradPoint> POINTS = {
    {0.5, 0.5, {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}},
    {0.02, 0.005, {0.01, 0.02, 0.0}, {-0.004, 0.001, 0.002}},
    {3.0, 1.0, {2.0, 0.5, -1.0}, {0.4, 0.4, 0.4}},
    {1e-3, 1e-3, {3e-3, 0.0, 0.0}, {0.0, 2e-3, 0.0}},
    {0.1, 0.0001, {0.05, 0.05, -0.02}, {1e-4, 0.0, 0.0}},
};

TEST(GradientCorrections, ExchangeEnergiesAgreeWithLibxc) {
    struct Case {
        int igga, id;
        std::vector<std::pair<const char*, double>> params;
    };
    const std::vector<Case> cases = {{GGA_PW91, XC_GGA_X_PW91, {{"_d", -0.15084}}},
                                     {GGA_PBE, XC_GGA_X_PBE, {{"_mu", 0.21951645122089583}}}};
    for (const Case& c : cases) {
        LibxcFunctional lx(c.id, c.params);
        for (const GradPoint& p : POINTS) {
            const XcValues v = EXCVXC(p.densities(), LDA_GASPAR, c.igga);
            // The engine returns one energy per spin, while libxc returns one per particle of the
            // total density, so the spins are averaged with their densities as weights.
            const double got = (p.up * v.exc_up + p.dn * v.exc_dn) / (p.up + p.dn);
            const double want = lx.gga_energy(p.up, p.dn, p.suu(), p.sud(), p.sdd());
            // PW91's exchange is formed with a 14-digit third.
            EXPECT_NEAR(got, want, 1e-10 + 1e-12 * std::fabs(want)) << "IGGA " << c.igga << " at " << p.up << ", " << p.dn;
        }
    }
}

TEST(GradientCorrections, CorrelationEnergiesAgreeWithLibxc) {
    struct Case {
        int igga, id, lda_id;
        std::vector<std::pair<const char*, double>> params;
        double rel;
    };
    const std::vector<Case> cases = {
        // libxc writes Cx = -0.001667 where the engine keeps -0.001667212: the
        // H1 coefficient differs by 3e-4 of itself (the engine's potential is
        // checked against its own energy below).
        {GGA_PW91, XC_GGA_C_PW91, XC_LDA_C_PW, {}, 5e-4},
        {GGA_PBE, XC_GGA_C_PBE, XC_LDA_C_PW_MOD, {{"_beta", 2.1461407380248185 * 0.5 / 16.081983799361694},
                                                   {"_gamma", 0.5 / 16.081983799361694}}, 1e-7},
    };
    for (const Case& c : cases) {
        // The local functional must be the one the gradient functional is built on, hence PW for
        // PW91 and PW_MOD for PBE. Otherwise the subtraction below would leave a local remainder
        // in the expected value.
        LibxcFunctional gga(c.id, c.params), lda(c.lda_id);
        for (const GradPoint& p : POINTS) {
            // The correction sits on the local correlation it is given: give
            // it libxc's own.
            const auto l = lda.lda(p.up, p.dn);
            const LocalCorrelation local{l.e, l.vup, l.vdn};
            const GradientCorrelation got =
                c.igga == GGA_PW91 ? XC_GGAC91(p.densities(), local) : XC_GGAC96(p.densities(), local);
            // Total minus local leaves the gradient part, the quantity that dec holds. Where that
            // part is small the two terms nearly cancel, which the absolute 1e-11 in the tolerance
            // allows for.
            const double want = gga.gga_energy(p.up, p.dn, p.suu() + 0.0, p.sud(), p.sdd()) - l.e;
            EXPECT_NEAR(got.dec, want, c.rel * std::fabs(want) + 1e-11)
                << "IGGA " << c.igga << " at " << p.up << ", " << p.dn;
        }
    }
}

// Spherical model densities ρσ(r) = A exp(−a sqrt(r² + c²)): smooth at the
// origin, exponential tails, different decays so that ζ varies with r.
struct Model {
    double A, a, c;
    double rho(double r) const { return A * std::exp(-a * std::sqrt(r * r + c * c)); }
    double d1(double r) const { return -a * r / std::sqrt(r * r + c * c) * rho(r); }
    // With w = sqrt(r² + c²), differentiating −a(r/w)ρ gives a²r²/w² from ρ and −ac²/w³ from r/w.
    // At r = 0 only the second remains: for a = 2.2, c = 0.4 it is −5.5ρ.
    double d2(double r) const {
        const double w = std::sqrt(r * r + c * c);
        return (a * a * r * r / (w * w) - a * c * c / (w * w * w)) * rho(r);
    }
};

// A bump added to one spin density, with its derivatives.
struct Bump {
    double r0, w;
    double f(double r) const { return std::exp(-(r - r0) * (r - r0) / (w * w)); }
    double d1(double r) const { return -2.0 * (r - r0) / (w * w) * f(r); }
    // At the centre x = 0 and the value is −2/w², so −32 for w = 0.25.
    double d2(double r) const {
        const double x = (r - r0) / (w * w);
        return (4.0 * x * x - 2.0 / (w * w)) * f(r);
    }
};

// The slower model decay used below, a = 1.7, leaves a density of about 5e-11 here, so the cut-off
// tail is negligible.
constexpr double R_MAX = 14.0;
constexpr int NPTS = 7001;  // odd: Simpson

// E = ∫ (ρ↑ε↑ + ρ↓ε↓) d³r with spin `spin` carrying ε·bump, and
// ∫ vσ bump d³r of the unperturbed densities.
struct Functional {
    Model up, dn;
    int ilda, igga;

    // The bump's value and both derivatives must be shifted together, or the point passed to
    // EXCVXC would describe no actual density. Spin 1 is up; any other value perturbs down.
    double energy(int spin, double eps, const Bump& b) const {
        return integrate([&](double r) {
            double u = up.rho(r), d = dn.rho(r), u1 = up.d1(r), d1 = dn.d1(r), u2 = up.d2(r), d2 = dn.d2(r);
            if (spin == 1) u += eps * b.f(r), u1 += eps * b.d1(r), u2 += eps * b.d2(r);
            else d += eps * b.f(r), d1 += eps * b.d1(r), d2 += eps * b.d2(r);
            const XcValues v = EXCVXC(spherical_point(u, d, u1, d1, u2, d2, r), ilda, igga);
            return u * v.exc_up + d * v.exc_dn;
        });
    }
    // To first order in ε this integral is dE/dε. The bump needs no normalisation because it
    // enters both sides with the same height.
    double potential_moment(int spin, const Bump& b) const {
        return integrate([&](double r) {
            const XcValues v = EXCVXC(
                spherical_point(up.rho(r), dn.rho(r), up.d1(r), dn.d1(r), up.d2(r), dn.d2(r), r), ilda, igga);
            return (spin == 1 ? v.vxc_up : v.vxc_dn) * b.f(r);
        });
    }
    static double integrate(const std::function<double(double)>& f) {
        const double h = R_MAX / (NPTS - 1);
        double s = 0.0;
        // Starts at 1 because the factor r² makes the origin's term zero; f is therefore never
        // evaluated at r = 0.
        for (int i = 1; i < NPTS; ++i) {
            const double r = i * h;
            // Simpson weights 4, 2, 4, …, 1. The last index, 7000, is even, so its end weight has
            // to be chosen before the parity test.
            const double w = (i == NPTS - 1) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            s += w * f(r) * r * r;
        }
        return 4.0 * 3.141592653589793 * s * h / 3.0;
    }
};

TEST(GradientCorrections, PotentialsAreFunctionalDerivativesOfTheEnergy) {
    struct Case {
        int ilda, igga;
        Model up, dn;
    };
    const Model a{2.0, 2.2, 0.4}, b{1.2, 1.7, 0.6};
    // Equal models keep ζ = 0 everywhere. With a and b, ζ starts near ±0.31 at the origin and
    // changes sign near r = 1.2, between the two bump centres.
    const std::vector<Case> cases = {
        {LDA_GASPAR, GGA_PW91, a, a},  {LDA_GASPAR, GGA_PBE, a, b},   {LDA_PERDEW, GGA_PW91, a, a},
        {LDA_PERDEW, GGA_PBE, a, a},   {LDA_PERDEW, GGA_PW91, a, b},  {LDA_PERDEW, GGA_PBE, a, b},
        {LDA_VOSKO, GGA_PBE, b, a},
    };
    const Bump bumps[] = {{0.8, 0.25}, {2.5, 0.5}};
    for (const Case& c : cases) {
        const Functional f{c.up, c.dn, c.ilda, c.igga};
        for (int spin = 1; spin <= 2; ++spin) {
            for (const Bump& bump : bumps) {
                // Small enough that the minus step keeps densities positive: model a is still
                // about 0.0076 at r = 2.5, against a bump height of 1e-4.
                const double eps = 1e-4;
                const double fd = (f.energy(spin, eps, bump) - f.energy(spin, -eps, bump)) / (2 * eps);
                const double analytic = f.potential_moment(spin, bump);
                EXPECT_NEAR(analytic, fd, 2e-5 * std::fabs(fd))
                    << "ILDA " << c.ilda << " IGGA " << c.igga << " spin " << spin << " bump at " << bump.r0;
            }
        }
    }
}

}  // namespace
}  // namespace xc::test

namespace xc::test {
namespace {

// ∂²f/∂g_i∂g_j = −(K0 δij + KAPPA(i, j)) for real gradients, by differences
// of the energy density f = n·Δε.
void expect_second_order(const std::function<double(const Gradient&)>& f, const Gradient& g,
                         const SecondOrder& so, const char* what) {
    const double h = 1e-4;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            auto at = [&](double di, double dj) {
                Gradient q = g;
                q[i] += di;
                q[j] += dj;
                return f(q);
            };
            // For i ≠ j this is the mixed central difference. For i = j both shifts hit the same
            // component, giving (f(2h) − 2f(0) + f(−2h)) / 4h², the plain second difference with
            // step 2h.
            const double fd = (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h);
            const double want = -(so.k0 * (i == j) + so.kappa[i + 3 * j].real());
            // k0 sets the scale too, so an off-diagonal element close to zero isn't held to a
            // tolerance relative to itself.
            EXPECT_NEAR(fd, want, 2e-5 * (std::fabs(want) + std::fabs(so.k0))) << what << " " << i << j;
        }
}

TEST(GradientCorrections, SecondOrderCoefficientsAreSecondDerivativesOfTheEnergy) {
    const double n = 0.3;
    const Gradient g{0.2, -0.15, 0.1};
    const Hessian h{};
    // Depends on the density alone, so one evaluation serves every shifted gradient.
    const LocalExchange x = XC_LDAX(n);
    expect_second_order([&](const Gradient& q) { return n * XC_GGAX91(n, q, h, 0.0).dex; }, g,
                        XC_GGAX91(n, g, h, 0.0).second, "PW91 exchange");
    expect_second_order([&](const Gradient& q) { return n * XC_GGAX96(n, q, h, 0.0, x.ex, x.vx).dex; }, g,
                        XC_GGAX96(n, g, h, 0.0, x.ex, x.vx).second, "PBE exchange");
    SpinDensities p{0.2, 0.1};
    p.grad_up = g;
    p.grad_dn = {0.05, 0.02, -0.01};
    const LocalCorrelation c = XC_LDAC5(p.rho_up, p.rho_dn);
    // Moving ∇ρ↑ moves ∇n by the same amount.
    auto with_up = [&](const Gradient& q) {
        SpinDensities s = p;
        s.grad_up = q;
        return s;
    };
    // 0.3 is the total density 0.2 + 0.1, turning the energy per particle into an energy density.
    // The local part c stays fixed because only the gradient moves.
    expect_second_order([&](const Gradient& q) { return 0.3 * XC_GGAC91(with_up(q), c).dec; }, g,
                        XC_GGAC91(p, c).second, "PW91 correlation");
    expect_second_order([&](const Gradient& q) { return 0.3 * XC_GGAC96(with_up(q), c).dec; }, g,
                        XC_GGAC96(p, c).second, "PBE correlation");
}

}  // namespace
}  // namespace xc::test
