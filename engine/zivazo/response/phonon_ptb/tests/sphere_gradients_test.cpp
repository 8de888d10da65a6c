// The nucleus-safe gradient of the spherical potential channel.

#include "phonon_ptb/sphere_gradients.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/starting_gradients.h"

#include "harmonics/gaunt.h"
#include "harmonics/ylm.h"
#include "numkernels/radial_derivative.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <numbers>
#include <vector>

namespace phonon_ptb {
namespace {

// The exponential mesh r(i) = b (exp(i h) - 1), with b chosen so that r(0) = 0 and r(n) = rmax. It
// has n + 1 points, packed densely at the nucleus: with these numbers r(1) is about 3e-7.
struct Mesh {
    int n = 600;
    double h = 0.02, rmax = 2.4;
    std::vector<double> r;
    Mesh() {
        const double b = rmax / std::expm1(n * h);
        for (int i = 0; i <= n; ++i) r.push_back(b * std::expm1(i * h));
    }
};

// A pure Coulomb potential gives r^2 dV/dr = 2 sqrt(4 pi) Z at every mesh
// point, the nucleus included; a smooth part a r^2 adds 2 sqrt(4 pi) a r^3
// (to the accuracy of the five-point differences).
// Differentiating V itself fails next to the nucleus.
TEST(SphereGradients, CoulombChannelThroughItsSmoothPart) {
    const Mesh m;
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    for (const double Z : {1.0, 29.0}) {
        // With a = 0 the Coulomb part is all there is and the result is good to rounding; a = 0.75
        // adds a part that goes through the finite differences, hence the looser bound below.
        for (const double a : {0.0, 0.75}) {
            SCOPED_TRACE(::testing::Message() << "Z = " << Z << ", a = " << a);
            std::vector<cplx> v(m.r.size()), G(m.r.size()), O(m.r.size());
            v[0] = 1e300;  // never read
            // Channel (0, 0) holds sqrt(4 pi) times the function in space, since Y(0, 0) = 1 /
            // sqrt(4 pi).
            for (std::size_t i = 1; i < m.r.size(); ++i) v[i] = -2 * s4pi * Z / m.r[i] + s4pi * a * m.r[i] * m.r[i];
            spherical_potential_gradient(v, Z, m.n, m.h, m.r, G, O);
            // G is r times V, whose limit at the nucleus is finite. It has to come from Z, as v[0]
            // holds 1e300.
            EXPECT_EQ(G[0], cplx(-2 * s4pi * Z));
            for (std::size_t i = 0; i < m.r.size(); ++i) {
                const double r3 = m.r[i] * m.r[i] * m.r[i];
                const double want = 2 * s4pi * Z + 2 * s4pi * a * r3;
                // The expected value never vanishes, even at r = 0, so a purely relative bound
                // works at every point.
                EXPECT_NEAR(std::abs(O[i] - want), 0.0, (a == 0 ? 1e-12 : 1e-5) * want) << i;
                if (i > 0) {
                    EXPECT_NEAR(std::abs(G[i] - m.r[i] * v[i]), 0.0, 1e-15 * std::abs(G[i]));
                }
            }
        }
    }
    // The direct way: r^2 times the finite-difference derivative of V.
    std::vector<cplx> v(m.r.size()), dv(m.r.size());
    // The potential is infinite at the nucleus; a thousand times its value at the first point
    // takes that place so the differences stay finite.
    v[0] = -2 * s4pi / m.r[1] * 1e3;
    for (std::size_t i = 1; i < m.r.size(); ++i) v[i] = -2 * s4pi / m.r[i];
    numkernels::DRSUB(v, dv, m.n, m.h, m.r);
    // An error above one percent at the first point shows why the Coulomb part is split off before
    // differentiating. If this stopped holding, the comparison would have lost its point, not the
    // gradient its accuracy.
    EXPECT_GT(std::abs(m.r[1] * m.r[1] * dv[1] - 2 * s4pi), 1e-2 * 2 * s4pi);
}

// Gauss-Legendre nodes and weights on [-1, 1].
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        // A starting value close to the root of the Legendre polynomial, from the largest root
        // downwards, which Newton's method then refines. n must be at least 1.
        double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                // Three-term recurrence: after the loop p1 is P(n) and p0 is P(n - 1) at z.
                const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            // The derivative follows from P(n) and P(n - 1); z^2 - 1 is not zero because every
            // root lies strictly between -1 and 1.
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::abs(dz) < 1e-15) break;
        }
        x[static_cast<std::size_t>(i)] = z;
        // For n = 2 the node is 0.57735 with derivative 1.73205, so the weight is 2 / (2/3 * 3) =
        // 1.
        w[static_cast<std::size_t>(i)] = 2 / ((1 - z * z) * dp * dp);
    }
}

// f = exp(-r) r^l i^l Y(l, m), channel (l, m) in the engine's i^l
// convention: the rule against the gradient of f taken by
// central differences in space and projected on the harmonics by
// quadrature over the sphere, at two radii, for every source channel,
// output channel and component up to lmax = 3.
TEST(SphereGradients, ProjectionRuleAgainstTheGradientInSpace) {
    const int lmax = 3, nl = (lmax + 1) * (lmax + 1);
    // One order above lmax, because the gradient couples a channel l to l - 1 and l + 1.
    const harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax + 1);
    const std::vector<double> radii{0.3, 1.1};
    // The last index, not the number of points: the radial arrays run from 0 through nrad.
    const int nrad = static_cast<int>(radii.size()) - 1;
    std::vector<double> ct, wt;
    // Sixteen nodes integrate polynomials in cos(theta) up to degree 31 exactly, and 32 uniform
    // angles the low orders in phi, so what error remains comes from the differences in space.
    gauss_legendre(16, ct, wt);
    const int nphi = 32;
    auto ylm = [&](double x, double y, double z, int lmx) {
        std::vector<cplx> v(static_cast<std::size_t>((lmx + 1) * (lmx + 1)));
        harmonics::LIB_YLM(x, y, z, lmx, v);
        return v;
    };
    double worst = 0;
    for (int l0 = 0; l0 <= lmax; ++l0)
        for (int m0 = -l0; m0 <= l0; ++m0) {
            const auto src = static_cast<std::size_t>(harmonics::ylm_index(l0, m0));
            auto f = [&](double x, double y, double z) {
                // There is no factor r^l here because the harmonics of a vector of length r
                // already carry it; the radial factor g below has to include it explicitly.
                return std::exp(-std::sqrt(x * x + y * y + z * z)) * std::pow(cplx(0, 1), l0) * ylm(x, y, z, l0)[src];
            };
            std::vector<cplx> G(static_cast<std::size_t>(nl) * radii.size()), O(G.size());
            for (std::size_t i = 0; i < radii.size(); ++i) {
                const double r = radii[i], g = std::pow(r, l0) * std::exp(-r);
                G[src * radii.size() + i] = r * g;
                // G is r g and O is r^2 dg/dr, with dg/dr = (l0 / r - 1) g. For l0 = 0 at r = 0.3,
                // G is 0.222 and O is -0.0667. All other source channels stay zero, so an output
                // comes from one channel alone.
                O[src * radii.size() + i] = r * r * (l0 / r - 1) * g;
            }
            for (int lp = 0; lp <= lmax; ++lp)
                for (int mp = -lp; mp <= lp; ++mp)
                    for (int k = -1; k <= 1; ++k) {
                        std::vector<cplx> P(radii.size());
                        gradient_projection(lp, mp, k, lmax, nrad, G, O, gnt, P);
                        for (std::size_t i = 0; i < radii.size(); ++i) {
                            // The step leaves a truncation error of order 1e-10 and a rounding
                            // error of order 1e-11, both well under the bound of 1e-7.
                            const double r = radii[i], d = 1e-5;
                            cplx want = 0;
                            for (std::size_t a = 0; a < ct.size(); ++a)
                                for (int b = 0; b < nphi; ++b) {
                                    const double st = std::sqrt(1 - ct[a] * ct[a]), ph = 2 * std::numbers::pi * b / nphi;
                                    const double x = r * st * std::cos(ph), y = r * st * std::sin(ph), z = r * ct[a];
                                    const cplx gx = (f(x + d, y, z) - f(x - d, y, z)) / (2 * d);
                                    const cplx gy = (f(x, y + d, z) - f(x, y - d, z)) / (2 * d);
                                    const cplx gz = (f(x, y, z + d) - f(x, y, z - d)) / (2 * d);
                                    // Spherical components of the gradient: k = 0 is d/dz, k = +1
                                    // is -(d/dx + i d/dy) / sqrt(2) and k = -1 is (d/dx - i d/dy)
                                    // / sqrt(2).
                                    const cplx gk = k == 0 ? gz : -double(k) * (gx + double(k) * cplx(0, 1) * gy) / std::sqrt(2.0);
                                    const cplx yout = ylm(st * std::cos(ph), st * std::sin(ph), ct[a], lp)
                                        [static_cast<std::size_t>(harmonics::ylm_index(lp, mp))];
                                    // Projection on channel (lp, mp): the conjugate harmonic is
                                    // taken on the unit sphere, so no power of r enters from it.
                                    want += wt[a] * (2 * std::numbers::pi / nphi) * std::conj(yout) * gk;
                                }
                            // The factor r^2 matches P, which is built from r V and r^2 dV/dr and
                            // so stays finite at the nucleus.
                            want *= std::pow(cplx(0, -1), lp) * r * r;  // channel (lp, mp) carries i^lp
                            worst = std::max(worst, std::abs(P[i] - want));
                            EXPECT_NEAR(std::abs(P[i] - want), 0.0, 1e-7)
                                << "source (" << l0 << "," << m0 << ") output (" << lp << "," << mp << ") k " << k << " r " << r
                                << ": " << P[i] << " vs " << want;
                        }
                    }
        }
    EXPECT_LT(worst, 1e-7);
}

// A two-atom cell of one sort (Z = 3, lmax = 2) with two spins and two
// components, two of the six perturbations computed.  Every function is
// given by analytic radial factors per channel; the terms are checked
// against the physical integrals over the sphere, taken by Gauss-Legendre
// quadrature in r, cos(theta) and uniform phi, the gradients by central
// differences in space (the Coulomb part of V0 analytically):
//   slot 1: -2 Z sum_s int drho(s, 1) x_beta / r^3,
//   slot 2: sum_{s, v} int conj(rho0) d_beta dV + drho d_beta V0,
//   slot 3: sum_s int n_core(s) d_beta dV(s, 1),
// with the Poisson terms zero.
struct SphereCell {
    static constexpr int lmax = 2, nlm = 9, nspin = 2, norbs = 2, natom = 2;
    static constexpr double Z = 3, R = 2.0;
    Mesh mesh;
    std::vector<double> drdx, core;
    std::vector<cplx> rho0, v0;
    // ilmsym maps a channel of the full list to its stored number, and task a displacement to its
    // perturbation number; 0 means not stored or not computed. The place in task is 3 (atom - 1) +
    // mu + 1, so mu = +1 of atom 2 is place 5.
    std::vector<int> ilmsym = std::vector<int>(nlm, 0), task = std::vector<int>(3 * natom, 0), isort{1, 1};
    std::vector<SphereSort> sorts;
    std::vector<SphereGround> ground;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax + 1);
    std::vector<std::pair<int, int>> loads;

    SphereCell() {
        mesh.n = 500;
        mesh.h = 0.02;
        mesh.rmax = R;
        // The Mesh constructor has already filled r for its default radius; without this the new
        // points would be appended to the old ones.
        mesh.r.clear();
        const double b = R / std::expm1(mesh.n * mesh.h);
        for (int i = 0; i <= mesh.n; ++i) {
            mesh.r.push_back(b * std::expm1(i * mesh.h));
            // With x = i h, dr/dx = b exp(x) = r + b.
            drdx.push_back(mesh.r.back() + b);
        }
        const std::size_t np = mesh.r.size();
        ilmsym[0] = 1;  // (0, 0)
        // Index l (l + 1) + m, counted from 0: (2, 0) is 6.
        ilmsym[6] = 2;  // (2, 0)
        task[0] = 1;    // mu = -1 of atom 1
        task[5] = 2;    // mu = +1 of atom 2
        // The core density goes in as a channel (0, 0), hence the factor sqrt(4 pi); the expected
        // integrals use core_density itself.
        for (int s = 0; s < nspin; ++s)
            for (std::size_t i = 0; i < np; ++i) core.push_back(std::sqrt(4 * std::numbers::pi) * core_density(mesh.r[i], s));
        rho0.resize(np * 2 * nspin * norbs);
        v0.resize(rho0.size());
        for (int v = 0; v < norbs; ++v)
            for (int s = 0; s < nspin; ++s)
                for (int p = 1; p <= 2; ++p)
                    for (std::size_t i = 0; i < np; ++i) {
                        // The point runs fastest, then the stored channel, the spin and the
                        // component. First-order arrays have the same order but with all nine
                        // channels.
                        const std::size_t e = i + np * static_cast<std::size_t>((p - 1) + 2 * (s + nspin * v));
                        rho0[e] = ground_channel(false, p, s, v, mesh.r[i]);
                        // The spherical potential diverges at r = 0, so a huge number stands
                        // there: if it were read, the result would be ruined visibly. The (2, 0)
                        // channel is regular and keeps its true value.
                        v0[e] = i == 0 && p == 1 ? cplx(1e300) : ground_channel(true, p, s, v, mesh.r[i]);
                    }
        sorts.push_back({Z, R, mesh.h, lmax, mesh.n, mesh.r, drdx, core});
        for (int a = 0; a < natom; ++a) ground.push_back({rho0, v0, ilmsym, 2, {}, {}});
    }

    static double core_density(double r, int s) { return (1.0 + s) * std::exp(-2 * r); }
    // Stored channel p (1 spherical, 2 the (2, 0) one) of rho0 or V0.
    static cplx ground_channel(bool potential, int p, int s, int v, double r) {
        // Scales the ground state by spin and component: 1 for the first of both, 0.85 for the
        // second of both. The Coulomb term is left unscaled, since it is the same nucleus for all
        // of them, and the complex (2, 0) factors reveal a missing conjugate.
        const double f = 1 + 0.25 * s - 0.4 * v, s4pi = std::sqrt(4 * std::numbers::pi);
        if (potential) return p == 1 ? cplx(-2 * s4pi * Z / r + s4pi * 0.5 * f * r * r) : cplx(0.2, -0.05) * f * r * r;
        return p == 1 ? cplx(2 * f * std::exp(-r)) : cplx(0.3, 0.1) * f * r * r * std::exp(-r);
    }
    // Channel lm (from 0) of the first-order density or potential.
    static cplx first_channel(bool potential, int lm, int mu, int inuc, int b, int s, int v, double r) {
        const int l = lm == 0 ? 0 : lm < 4 ? 1 : 2;
        // The phase depends on every index, so that mixing up channels, atoms, spins or components
        // changes the sums.
        const double t = 0.7 * lm + 1.3 * mu + 0.9 * inuc + 0.5 * b + 1.1 * s + 0.6 * v + (potential ? 2.0 : 0.0);
        const cplx c(std::cos(t), std::sin(1.7 * t));
        // The factor r^l makes every channel regular at the nucleus, as a function in space needs
        // for its gradient to be differenced there.
        return potential ? c * std::pow(r, l) * (1 + 0.2 * r * r) * std::exp(-0.5 * r) : c * std::pow(r, l) * std::exp(-r);
    }

    void load(int mu, int inuc, SpherePerturbation& p) {
        // Keeps the order of requests, which the test compares with the task list.
        loads.emplace_back(mu, inuc);
        const std::size_t np = mesh.r.size();
        p.DRSPH.assign(natom, std::vector<cplx>(np * nlm * nspin * norbs));
        p.DVSPH = p.DRSPH;
        // Zero Poisson terms leave the fourth slot empty and the other three equal to the plain
        // sphere integrals.
        p.POISSON.assign(natom, std::vector<cplx>(5 * nlm * nspin, cplx{}));
        for (int b = 1; b <= natom; ++b)
            for (int v = 0; v < norbs; ++v)
                for (int s = 0; s < nspin; ++s)
                    for (int lm = 0; lm < nlm; ++lm)
                        for (std::size_t i = 0; i < np; ++i) {
                            const std::size_t e = i + np * static_cast<std::size_t>(lm + nlm * (s + nspin * v));
                            p.DRSPH[static_cast<std::size_t>(b - 1)][e] = first_channel(false, lm, mu, inuc, b, s, v, mesh.r[i]);
                            p.DVSPH[static_cast<std::size_t>(b - 1)][e] = first_channel(true, lm, mu, inuc, b, s, v, mesh.r[i]);
                        }
    }

    SphereGradientInputs inputs() {
        SphereGradientInputs in;
        in.natom = natom;
        in.NSPIN = nspin;
        in.NORBS = norbs;
        in.TASK = task;
        in.ISORT = isort;
        in.sorts = sorts;
        in.atoms = ground;
        in.gnt = &gnt;
        // The callback keeps a pointer to this cell, and gnt above points into it, so the cell
        // must outlive the returned inputs.
        in.load = [this](int mu, int inuc, SpherePerturbation& p) { load(mu, inuc, p); };
        return in;
    }
};

// A function in space from its channels in the engine's i^l convention.
cplx in_space(const std::function<cplx(int lm, double r)>& channel, int lmax, double x, double y, double z) {
    std::vector<cplx> y_lm(static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
    // The point must not be the origin, because the direction is found by dividing by r.
    const double r = std::sqrt(x * x + y * y + z * z);
    harmonics::LIB_YLM(x / r, y / r, z / r, lmax, y_lm);  // of a longer vector it gives r^l Y
    cplx f{};
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            const int lm = harmonics::ylm_index(l, m);
            f += channel(lm, r) * std::pow(cplx(0, 1), l) * y_lm[static_cast<std::size_t>(lm)];
        }
    return f;
}

// One call fills every pair of the matrix; the loop below then rebuilds each term of the two
// computed perturbations from integrals in space, without the Gaunt coefficients that the channel
// formulas rest on.
TEST(SphereGradients, TermsAgainstTheIntegralsOverTheSphere) {
    SphereCell cell;
    std::vector<cplx> DM;
    DYN_SPHGRAD(cell.inputs(), DM);
    // Nine component pairs, four atom pairs and four slots: 144 elements.
    ASSERT_EQ(DM.size(), 9u * 4 * 4);
    // Both computed displacements are loaded once, in task order; the four with task 0 are never
    // asked for.
    EXPECT_EQ(cell.loads, (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}}));

    std::vector<double> rx, rw, ct, wt;
    gauss_legendre(48, rx, rw);
    gauss_legendre(14, ct, wt);
    const int nphi = 28;
    const double R = SphereCell::R, Z = SphereCell::Z, d = 1e-5;
    const int L = SphereCell::lmax;
    using Vec = std::array<cplx, 3>;
    auto gradient = [&](const std::function<cplx(double, double, double)>& f, double x, double y, double z) {
        return Vec{(f(x + d, y, z) - f(x - d, y, z)) / (2 * d), (f(x, y + d, z) - f(x, y - d, z)) / (2 * d),
                   (f(x, y, z + d) - f(x, y, z - d)) / (2 * d)};
    };
    for (const auto& [mu, inuc] : cell.loads)
        for (int b = 1; b <= 2; ++b) {
            std::array<Vec, 3> want{};  // slot, beta
            for (int s = 0; s < SphereCell::nspin; ++s)
                for (int v = 0; v < SphereCell::norbs; ++v) {
                    auto drho = [&](double x, double y, double z) {
                        return in_space([&](int lm, double r) { return SphereCell::first_channel(false, lm, mu, inuc, b, s, v, r); },
                                        L, x, y, z);
                    };
                    auto dv = [&](double x, double y, double z) {
                        return in_space([&](int lm, double r) { return SphereCell::first_channel(true, lm, mu, inuc, b, s, v, r); },
                                        L, x, y, z);
                    };
                    auto ground = [&](bool potential, double x, double y, double z) {
                        return in_space(
                            [&](int lm, double r) {
                                // Channel 6 of the full list is stored as number 2; apart from it
                                // just channel 0 is present.
                                if (lm == 6) return SphereCell::ground_channel(potential, 2, s, v, r);
                                if (lm != 0) return cplx{};
                                // The spherical potential without its Coulomb part.
                                return potential ? SphereCell::ground_channel(true, 1, s, v, r) +
                                                       2 * std::sqrt(4 * std::numbers::pi) * Z / r
                                                 : SphereCell::ground_channel(false, 1, s, v, r);
                            },
                            L, x, y, z);
                    };
                    auto smooth_v0 = [&](double x, double y, double z) { return ground(true, x, y, z); };
                    for (std::size_t ir = 0; ir < rx.size(); ++ir)
                        for (std::size_t it = 0; it < ct.size(); ++it)
                            for (int ip = 0; ip < nphi; ++ip) {
                                // Maps the node from [-1, 1] to [0, R], which brings the R / 2
                                // into the weight; r^2 is the volume element. Gauss nodes lie
                                // inside the interval, so r = 0 is never reached.
                                const double r = R * (rx[ir] + 1) / 2, st = std::sqrt(1 - ct[it] * ct[it]);
                                const double ph = 2 * std::numbers::pi * ip / nphi;
                                const double x = r * st * std::cos(ph), y = r * st * std::sin(ph), z = r * ct[it];
                                const double w = rw[ir] * R / 2 * wt[it] * 2 * std::numbers::pi / nphi * r * r;
                                const std::array<double, 3> u{x / r, y / r, z / r};
                                const cplx dr = drho(x, y, z);
                                // Just the smooth part of V0 is differenced. Close to the nucleus
                                // the Coulomb part is too steep for a fixed step, so its gradient
                                // is added in closed form below.
                                const Vec gdv = gradient(dv, x, y, z), gv0 = gradient(smooth_v0, x, y, z);
                                const cplx r0 = ground(false, x, y, z);
                                for (std::size_t beta = 0; beta < 3; ++beta) {
                                    const cplx coulomb = 2 * Z * u[beta] / (r * r);  // d_beta (-2 Z / r)
                                    want[1][beta] += w * (std::conj(r0) * gdv[beta] + dr * (gv0[beta] + coulomb));
                                    // The nuclear and core terms use the first component alone,
                                    // while slot 2 sums over all of them; without this test they
                                    // would be counted norbs times.
                                    if (v != 0) continue;
                                    want[0][beta] += w * (-2 * Z) * dr * u[beta] / (r * r);
                                    want[2][beta] += w * SphereCell::core_density(r, s) * gdv[beta];
                                }
                            }
                }
            // The term of displacement mu: its Cartesian row alpha carries T(alpha, mu).
            std::array<cplx, 3> unit{};
            // A unit vector in the spherical basis, turned into Cartesian components, gives the
            // weight with which displacement mu enters each row alpha.
            unit[static_cast<std::size_t>(mu + 1)] = 1;
            const std::array<cplx, 3> t = DYN_SPHCART(unit);
            for (int s = 1; s <= 4; ++s)
                for (int alpha = 1; alpha <= 3; ++alpha)
                    for (int beta = 1; beta <= 3; ++beta) {
                        const cplx got = DM[pair_index(alpha, inuc, beta, b, s, 2)];
                        const cplx expect = s == 4 ? cplx{} : t[static_cast<std::size_t>(alpha - 1)] *
                                                                   want[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(beta - 1)];
                        // The added 1 makes the bound absolute for small elements, where a
                        // relative one could not be met by the differences.
                        EXPECT_LT(std::abs(got - expect), 3e-6 * (1 + std::abs(expect)))
                            << "perturbation (" << mu << ", " << inuc << ") atom " << b << " slot " << s << " alpha " << alpha
                            << " beta " << beta << ": " << got << " vs " << expect;
                    }
        }
    // Rows of the perturbations not computed: only mu = -1 of atom 1 and
    // mu = +1 of atom 2 feed them, so the z row of both atoms is zero.
    for (int b = 1; b <= 2; ++b)
        for (int a = 1; a <= 2; ++a)
            for (int s = 1; s <= 4; ++s)
                for (int beta = 1; beta <= 3; ++beta) EXPECT_EQ(DM[pair_index(3, a, beta, b, s, 2)], cplx{});
}

// The starting gradient part of the sphere potential, r^2 times channel
// (l, m') of component m of grad V0 of the displaced atom, against the
// gradient in space projected on the harmonics by quadrature over the
// sphere at four radii; at r = 0 the nuclear limit r^2 grad(-2 Z / r) =
// 2 Z r/|r|.  Only the computed perturbations are cleared and written, only
// the displaced atom gets values, and the restart-like runs touch nothing.
TEST(SphereGradients, StartingGradientOfThePotential) {
    SphereCell cell;
    const int L = SphereCell::lmax;
    const double Z = SphereCell::Z, d = 1e-5, s4pi = std::sqrt(4 * std::numbers::pi);
    std::vector<std::string> calls;
    std::vector<std::pair<std::pair<int, int>, std::vector<std::vector<cplx>>>> written;
    SpherePotentialRecords records;
    records.clear = [&](int m, int iptb) { calls.push_back("clear " + std::to_string(m) + " " + std::to_string(iptb)); };
    records.write = [&](int m, int iptb, const std::vector<std::vector<cplx>>& g) {
        calls.push_back("write " + std::to_string(m) + " " + std::to_string(iptb));
        // The list is copied, because it is examined after PHN_INIDSV has returned.
        written.push_back({{m, iptb}, g});
    };
    for (int mode : {2, 4, 5}) {
        PHN_INIDSV({mode, 2, SphereCell::nspin, SphereCell::norbs, cell.task}, cell.isort, cell.sorts, cell.ground, cell.gnt,
                   records);
        // None of these modes may even clear a record: that would destroy stored data a continued
        // run relies on.
        EXPECT_TRUE(calls.empty()) << mode;
    }
    PHN_INIDSV({1, 2, SphereCell::nspin, SphereCell::norbs, cell.task}, cell.isort, cell.sorts, cell.ground, cell.gnt, records);
    // Each record is cleared just before it is written, and one perturbation is finished before
    // the next begins.
    EXPECT_EQ(calls, (std::vector<std::string>{"clear -1 1", "write -1 1", "clear 1 2", "write 1 2"}));

    std::vector<double> ct, wt;
    gauss_legendre(14, ct, wt);
    const int nphi = 28;
    const std::size_t np = cell.mesh.r.size();
    for (const auto& [pert, g] : written) {
        const auto [m, iptb] = pert;
        ASSERT_EQ(g.size(), 2u);
        // With two atoms, 2 - iptb is the place of the other one: 1 for iptb = 1 and 0 for iptb =
        // 2. The comparison is exact, since nothing is to be added there.
        for (cplx x : g[static_cast<std::size_t>(2 - iptb)]) ASSERT_EQ(x, cplx{}) << "the atom not displaced";
        const std::vector<cplx>& dv = g[static_cast<std::size_t>(iptb - 1)];
        for (int s = 0; s < SphereCell::nspin; ++s)
            for (int v = 0; v < SphereCell::norbs; ++v) {
                auto smooth_v0 = [&](double x, double y, double z) {
                    return in_space(
                        [&](int lm, double r) {
                            if (lm == 6) return SphereCell::ground_channel(true, 2, s, v, r);
                            if (lm != 0) return cplx{};
                            return SphereCell::ground_channel(true, 1, s, v, r) + 2 * s4pi * Z / r;
                        },
                        L, x, y, z);
                };
                // The nucleus, two inner points at about 2.1e-4 and 0.013, and the sphere radius
                // 2. The smallest nonzero radius is still some twenty times the difference step.
                for (const std::size_t i : {std::size_t{0}, std::size_t{60}, std::size_t{250}, np - 1}) {
                    const double r = cell.mesh.r[i];
                    for (int l = 0; l <= L; ++l)
                        for (int mp = -l; mp <= l; ++mp) {
                            cplx want{};
                            for (std::size_t it = 0; it < ct.size(); ++it)
                                for (int ip = 0; ip < nphi; ++ip) {
                                    const double st = std::sqrt(1 - ct[it] * ct[it]), ph = 2 * std::numbers::pi * ip / nphi;
                                    const std::array<double, 3> u{st * std::cos(ph), st * std::sin(ph), ct[it]};
                                    // r^2 times the Cartesian gradient.
                                    std::array<cplx, 3> gr{};
                                    for (std::size_t c = 0; c < 3; ++c) {
                                        // r^2 times the Coulomb gradient is 2 Z u at every radius,
                                        // so the formula gives the limit at the nucleus as well.
                                        gr[c] = 2 * Z * u[c];
                                        // The smooth part has a finite gradient, which the factor
                                        // r^2 removes at r = 0.
                                        if (i == 0) continue;
                                        std::array<double, 3> p{r * u[0], r * u[1], r * u[2]}, q = p;
                                        p[c] += d;
                                        q[c] -= d;
                                        gr[c] += r * r * (smooth_v0(p[0], p[1], p[2]) - smooth_v0(q[0], q[1], q[2])) / (2 * d);
                                    }
                                    // The same spherical combination as for the projection rule: m
                                    // = 0 is z, and m = +1 or -1 combine x and y.
                                    const cplx gm = m == 0 ? gr[2]
                                                           : -double(m) * (gr[0] + double(m) * cplx(0, 1) * gr[1]) / std::sqrt(2.0);
                                    std::vector<cplx> y(static_cast<std::size_t>((L + 1) * (L + 1)));
                                    harmonics::LIB_YLM(u[0], u[1], u[2], L, y);
                                    want += wt[it] * (2 * std::numbers::pi / nphi) *
                                            std::conj(y[static_cast<std::size_t>(harmonics::ylm_index(l, mp))]) * gm;
                                }
                            // Divides out i^l, which the stored channel leaves implicit.
                            want *= std::pow(cplx(0, -1), l);
                            // Counts from 1, so (2, 0) is 7 and is found at offset 6 below.
                            const int lm = l * (l + 1) + mp + 1;
                            const cplx got =
                                dv[i + np * static_cast<std::size_t>((lm - 1) + SphereCell::nlm * (s + SphereCell::nspin * v))];
                            EXPECT_LT(std::abs(got - want), 2e-6 * (1 + std::abs(want)))
                                << "m " << m << " spin " << s << " component " << v << " r " << r << " channel (" << l << ","
                                << mp << "): " << got << " vs " << want;
                        }
                }
            }
    }
}

}  // namespace
}  // namespace phonon_ptb
