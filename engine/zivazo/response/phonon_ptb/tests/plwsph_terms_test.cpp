// The plane-wave boundary terms: the projections of the plane-wave densities
// on the sphere boundaries are derivatives, under a rigid shift of a sphere,
// of the boundary coefficients and moments that the response Coulomb units
// give for the same series (once, for the ground state on the displaced
// sphere, twice); the piece combines them channel by channel with the
// moments the same units give for the same series (the first-order ones on
// the displaced sphere with the gradient of the ground state's), the ground
// state's boundary sums and the Poisson step's boundary terms.

#include "phonon_ptb/response_terms.h"

#include "response_side.h"
#include "step_cell.h"

#include "phonon_ptb/dynamical_matrix.h"
#include "phonon_ptb/spherical_blocks.h"

#include "density/multipoles.h"
#include "density/representation.h"
#include "lrt_scf/coulomb.h"
#include "lrt_scf/first_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

using testing::StepCell;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double H = 1e-4;

// Boundary coefficients (k = 0) and moments (k = 1) of series rho (per spin)
// with the factor exp(i shift.r), every sphere, atom t moved by d:
// [k][lm - 1 + nlm (atom + natom spin)].
std::array<std::vector<cplx>, 2> expansions(const StepCell& c, const std::vector<cplx>& rho, const lattice::Vec3& shift,
                                            int t, const std::array<double, 3>& d) {
    lrt_scf::testing::Cell side = testing::response_side(c);
    for (int e = 0; e < 3; ++e) side.geo.tau[at(t)][at(e)] += d[at(e)];
    const std::size_t n = at(c.pw.NPLW + 1);
    for (int s = 0; s < StepCell::nspin; ++s)
        for (std::size_t g = 0; g < n; ++g) side.f.rho_pw(static_cast<int>(g), s, 0) = rho[g + n * at(s)];
    lrt_scf::CoulombState st;
    lrt_scf::LRT_PLWSPH(0, 1, shift, side.geo, side.f, nullptr, st);
    lrt_scf::LRT_POISSON(0, 1, shift, 0, side.geo, {}, nullptr, side.f, st);
    const lrt_scf::PairCoulomb& p = st.pair(0, 1);
    std::array<std::vector<cplx>, 2> out;
    for (int k = 0; k < 2; ++k) out[at(k)].assign(at(StepCell::nlm * 2 * StepCell::nspin), cplx{});
    for (int s = 0; s < StepCell::nspin; ++s)
        for (int a = 0; a < 2; ++a)
            for (int lm = 1; lm <= StepCell::nlm; ++lm) {
                const std::size_t e = at(lm - 1 + StepCell::nlm * (a + 2 * s));
                out[0][e] = p.boundary[0][st.at(lm, a, s)];
                out[1][e] = p.pw_moments[0][st.at(lm, a, s)];
            }
    return out;
}

std::array<double, 3> unit(int beta, double h) {
    std::array<double, 3> d{};
    d[at(beta - 1)] = h;
    return d;
}

TEST(PlaneWaveBoundaryTerms, ProjectionsAreDerivativesOfTheCoulombUnitsExpansions) {
    StepCell c{60};
    c.task[1] = 1;  // mu = 0 of atom 1
    c.task[5] = 1;  // mu = +1 of atom 2
    lrt_scf::testing::Cell side = testing::response_side(c);
    lrt_scf::CoulombState coulomb;
    const std::size_t n = at(c.pw.NPLW + 1);
    std::vector<cplx> pseudo(c.rho0.size());
    for (int s = 0; s < 2; ++s)
        for (std::size_t g = 1; g <= 10; ++g) pseudo[g + n * at(s)] = cplx(0.03 * std::cos(1.1 * double(g) + s), 0.02);
    // Atom 2 holds the even channels only.
    std::vector<int> even(StepCell::nlm, 0);
    int held = 0;
    for (int l = 0; l <= StepCell::lmax; l += 2)
        for (int m = -l; m <= l; ++m) even[at(l * (l + 1) + m)] = ++held;
    c.ground[1].ILMSYM = even;
    c.ground[1].nstored = held;
    std::vector<cplx> rhobes[2], psebes[2];
    for (int t = 0; t < 2; ++t) {
        const int np = c.ground[at(t)].nstored;
        for (int e = 0; e < np * 2; ++e)
            rhobes[t].push_back(cplx(0.1 * std::sin(0.3 * e + t), 0.05 * std::cos(0.7 * e)));
        for (int e = 0; e < 2 * np * 2; ++e)
            psebes[t].push_back(cplx(0.04 * std::cos(0.5 * e), -0.03 * std::sin(0.9 * e + t)));
        c.ground[at(t)].RHOBES0 = rhobes[t];
        c.ground[at(t)].PSEBES0 = psebes[t];
    }
    const lattice::Vec3 G0{1.0, 0.0, -1.0};
    ResponseTermInputs r;
    r.geo = &side.geo;
    r.fields = &side.f;
    r.coulomb = &coulomb;
    r.RHOPSE0 = pseudo;
    r.load = [&](int, int, lrt_scf::FirstOrderFields&) {
        lrt_scf::testing::set_plane_wave(side, {c.q[0], c.q[1], c.q[2]}, G0);
    };
    std::vector<cplx> DM;
    DYN_PLWSPH(c.inputs(kPulayFast), r, DM);

    // The series the projections take: the ground state with its
    // pseudo-charge, the first order with both of its components.
    std::vector<cplx> rho0 = c.rho0, rho1(c.rho0.size());
    for (std::size_t e = 0; e < rho0.size(); ++e) rho0[e] += pseudo[e];
    for (int s = 0; s < 2; ++s)
        for (std::size_t g = 0; g < n; ++g) {
            const int G = static_cast<int>(g);
            rho1[g + n * at(s)] = side.f.rho_pw(G, s, 0) + side.f.aux(G, s, 0) + side.f.aux(G, s, 1);
        }
    const lattice::Vec3 q{c.q[0], c.q[1], c.q[2]}, zero{};
    const double scale = 1 / (2 * H * StepCell::PAR);
    // d[k][series][t][beta - 1]: first derivatives; dd[k][t][mu + 1][beta - 1]: second.
    using Exp = std::vector<cplx>;
    std::map<std::tuple<int, int, int, int>, Exp> first;   // (k, series, t, beta)
    std::map<std::tuple<int, int, int, int>, Exp> second;  // (k, t, mu, beta)
    for (int t = 0; t < 2; ++t)
        for (int beta = 1; beta <= 3; ++beta) {
            for (int series = 0; series < 2; ++series) {
                const auto& rho = series == 0 ? rho0 : rho1;
                const lattice::Vec3& shift = series == 0 ? zero : q;
                const auto p = expansions(c, rho, shift, t, unit(beta, H)),
                           m = expansions(c, rho, shift, t, unit(beta, -H));
                for (int k = 0; k < 2; ++k) {
                    Exp v(p[at(k)].size());
                    for (std::size_t e = 0; e < v.size(); ++e) v[e] = (p[at(k)][e] - m[at(k)][e]) * scale;
                    first[{k, series, t, beta}] = v;
                }
            }
            std::array<std::array<Exp, 3>, 2> grad;  // [k][gamma]
            for (int gamma = 1; gamma <= 3; ++gamma) {
                auto at2 = [&](double a, double b) {
                    std::array<double, 3> d = unit(gamma, a);
                    d[at(beta - 1)] += b;
                    return expansions(c, rho0, zero, t, d);
                };
                const auto pp = at2(H, H), pm = at2(H, -H), mp = at2(-H, H), mm = at2(-H, -H);
                for (int k = 0; k < 2; ++k) {
                    Exp v(pp[at(k)].size());
                    for (std::size_t e = 0; e < v.size(); ++e)
                        v[e] = (pp[at(k)][e] - pm[at(k)][e] - mp[at(k)][e] + mm[at(k)][e]) * scale * scale;
                    grad[at(k)][at(gamma - 1)] = v;
                }
            }
            const double sq = std::sqrt(0.5);
            for (int k = 0; k < 2; ++k)
                for (int mu = -1; mu <= 1; ++mu) {
                    Exp v(grad[at(k)][0].size());
                    for (std::size_t e = 0; e < v.size(); ++e) {
                        const cplx gx = grad[at(k)][0][e], gy = grad[at(k)][1][e], gz = grad[at(k)][2][e];
                        v[e] = mu == 0 ? gz : mu < 0 ? (gx - cplx(0, 1) * gy) * sq : -(gx + cplx(0, 1) * gy) * sq;
                    }
                    second[{k, t, mu, beta}] = v;
                }
        }

    // The moments of the whole charges (plane waves and pseudo-charge) in
    // the spheres as they stand, and the gradient of the ground state's with
    // respect to a sphere's position.
    const std::vector<cplx> mom0 = expansions(c, rho0, zero, 0, {})[1], mom1 = expansions(c, rho1, q, 0, {})[1];
    auto moved_moment = [&](int b, int mu, std::size_t e) {
        const cplx gx = first[{1, 0, b - 1, 1}][e], gy = first[{1, 0, b - 1, 2}][e], gz = first[{1, 0, b - 1, 3}][e];
        const double sq = std::sqrt(0.5);
        return mu == 0 ? gz : mu < 0 ? (gx - cplx(0, 1) * gy) * sq : -(gx + cplx(0, 1) * gy) * sq;
    };
    const double s4pi = std::sqrt(4 * std::numbers::pi);
    double largest = 0;
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            for (int beta = 1; beta <= 3; ++beta) {
                std::array<cplx, 3> w{};
                for (int mu = -1; mu <= 1; ++mu) {
                    if (c.task[at((mu + 1) + 3 * (a - 1))] <= 0) continue;
                    const lrt_scf::PairCoulomb& pc = coulomb.pair(mu, a);
                    const SphereGround& g0 = c.ground[at(b - 1)];
                    auto e = [&](int lm, int s) { return at(lm - 1 + StepCell::nlm * ((b - 1) + 2 * s)); };
                    auto tot = [&](auto&& f) { return f(0) + f(1); };
                    auto X = [&](char which, int lm) {
                        const int k = which == 'C' || which == 'A' ? 0 : 1;
                        return tot([&](int s) {
                            if (which == 'C' || which == 'B') return first[{k, 0, b - 1, beta}][e(lm, s)];
                            cplx v = first[{k, 1, b - 1, beta}][e(lm, s)];
                            if (a == b) v += second[{k, b - 1, mu, beta}][e(lm, s)];
                            return v;
                        });
                    };
                    cplx sum{};
                    for (int l = 0; l <= StepCell::lmax; ++l)
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * (l + 1) + m + 1, lmm = l * (l + 1) - m + 1;
                            const double fs = ((l + m) % 2 == 0 ? 1.0 : -1.0) / s4pi;
                            sum += fs * tot([&](int s) {
                                       return mom1[e(lmm, s)] + (a == b ? moved_moment(b, mu, e(lmm, s)) : cplx{});
                                   }) * X('C', lm);
                            if (g0.ILMSYM[at(lmm - 1)] > 0)
                                sum += fs * tot([&](int s) { return mom0[e(lmm, s)]; }) * X('A', lm);
                            if (const int p = g0.ILMSYM[at(lm - 1)]; p > 0)
                                sum -= fs * X('D', lmm) * tot([&](int s) {
                                           return g0.PSEBES0[at(2 * (p - 1 + g0.nstored * s))] +
                                                  g0.PSEBES0[at(1 + 2 * (p - 1 + g0.nstored * s))];
                                       });
                            sum -= fs * X('B', lmm) * tot([&](int s) {
                                       cplx t{};
                                       for (const auto& bc : pc.boundary) t += bc[coulomb.at(lm, b - 1, s)];
                                       return t;
                                   });
                        }
                    w[at(mu + 1)] = sum;
                }
                const std::array<cplx, 3> want = DYN_SPHCART(w);
                for (int alpha = 1; alpha <= 3; ++alpha) {
                    const cplx got = DM[pair_index(alpha, a, beta, b, 1, 2)];
                    largest = std::max(largest, std::abs(want[at(alpha - 1)]));
                    EXPECT_LT(std::abs(got - want[at(alpha - 1)]), 1e-6 * (1 + std::abs(want[at(alpha - 1)])))
                        << "(" << alpha << "," << a << "," << beta << "," << b << "): " << got << " vs "
                        << want[at(alpha - 1)];
                    for (int s = 2; s <= 4; ++s) EXPECT_EQ(DM[pair_index(alpha, a, beta, b, s, 2)], cplx{});
                }
            }
    EXPECT_GT(largest, 1e-2);

    int loads = 0;
    r.load = [&](int, int, lrt_scf::FirstOrderFields&) { ++loads; };
    std::vector<cplx> none(3, cplx(1.0));
    DYN_PLWSPH(c.inputs(kPulayNone), r, none);
    EXPECT_EQ(loads, 0);
    for (const cplx& v : none) EXPECT_EQ(v, cplx{});
}

// Displacing every atom of the cell alike at q = 0 translates the crystal,
// and the piece must not change the energy: summed over the displaced atom,
// every block vanishes.  The first-order densities are the translation's:
// in the moving spheres none, in the plane waves the change at a fixed
// point -u.grad of the ground state (here all of it carried by the
// displacements of atom 1, the sum being what counts), the pseudo-charges
// following from the Poisson step; the ground state's pseudo-charge is the
// plane-wave form of its auxiliary coefficients, as the phonon terms of the
// Coulomb units move it.  Every one of the four products then cancels
// between its fixed-point and its moving-sphere part, the product of the
// first-order moments with the ground state's boundary coefficients too,
// once the first-order moments of the displaced sphere include those of the
// ground-state density moved with it (without them the sum over the atoms
// was 99.2 against a largest block of 99.5; with them 9e-14 of 38).
TEST(PlaneWaveBoundaryTerms, CancelForATranslationAtGamma) {
    StepCell c{60};
    c.q = {0.0, 0.0, 0.0};
    std::fill(c.task.begin(), c.task.end(), 1);
    lrt_scf::testing::Cell side = testing::response_side(c);
    side.geo.scheme = lrt_scf::kPhonons;
    const int nplw = c.pw.NPLW;
    const std::size_t n = at(nplw + 1);

    // The ground state: its plane-wave density, auxiliary coefficients on
    // every channel of both spheres and their plane-wave form.
    const std::vector<int> lmax_of_atom{StepCell::lmax, StepCell::lmax};
    const density::SiteComponents comps = density::all_components(lmax_of_atom);
    density::Moments m0;
    m0.allocate(comps.NLMC, 2, StepCell::nspin, 1);
    for (int s = 0; s < StepCell::nspin; ++s)
        for (int a = 0; a < 2; ++a)
            for (int l = 0; l <= 3; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    m0.caux(comps.component(lm, a), a, s) =
                        cplx(0.2 * std::cos(1.3 * lm + a + s), 0.1 * std::sin(0.7 * lm - s)) / (1.0 + l);
                }
    density::PlaneWaveField rho0, aux0;
    rho0.allocate(nplw, StepCell::nspin, 1);
    aux0.allocate(nplw, StepCell::nspin, 1);
    {
        lrt_scf::testing::Cell plain = testing::response_side(c);
        lrt_scf::CoulombState st;
        lrt_scf::LRT_PLWSPH(0, 1, {}, plain.geo, plain.f, nullptr, st);
        lrt_scf::PairCoulomb& p = st.pair(0, 1, plain.geo);
        for (int s = 0; s < StepCell::nspin; ++s)
            for (int a = 0; a < 2; ++a)
                for (int lm = 1; lm <= StepCell::nlm; ++lm)
                    p.aux_coef[0][st.at(lm, a, s)] = m0.caux(comps.component(lm, a), a, s);
        lrt_scf::LRT_POISSON(0, 1, {}, 0, plain.geo, {}, nullptr, plain.f, st);
        for (int s = 0; s < StepCell::nspin; ++s)
            for (int g = 0; g <= nplw; ++g) {
                rho0(g, s, 0) = c.rho0[at(g) + n * at(s)];
                aux0(g, s, 0) = plain.f.aux(g, s, 0);
            }
    }
    const lrt_scf::GroundCharge ground{&rho0, &aux0, &m0, &comps};
    std::vector<cplx> rhobes[2], psebes[2];
    for (int t = 0; t < 2; ++t) {
        const int np = c.ground[at(t)].nstored;
        for (int e = 0; e < np * 2; ++e) rhobes[t].push_back(cplx(0.1 * std::sin(0.3 * e + t), 0.05 * std::cos(0.7 * e)));
        for (int e = 0; e < 2 * np * 2; ++e)
            psebes[t].push_back(cplx(0.04 * std::cos(0.5 * e), -0.03 * std::sin(0.9 * e + t)));
        c.ground[at(t)].RHOBES0 = rhobes[t];
        c.ground[at(t)].PSEBES0 = psebes[t];
    }

    lrt_scf::CoulombState coulomb;
    ResponseTermInputs r;
    r.geo = &side.geo;
    r.ground = &ground;
    r.fields = &side.f;
    r.coulomb = &coulomb;
    r.RHOPSE0 = aux0.data();
    const double kappa = 2 * std::numbers::pi / StepCell::PAR;
    r.load = [&](int mu, int inuc, lrt_scf::FirstOrderFields& f) {
        std::fill(f.rho_mt.data().begin(), f.rho_mt.data().end(), cplx{});
        for (int s = 0; s < StepCell::nspin; ++s)
            for (int g = 0; g <= nplw; ++g) {
                const auto& G = c.pw.GPLW[at(g)];
                const lattice::Vec3 k{kappa * G[0], kappa * G[1], kappa * G[2]};
                f.rho_pw(g, s, 0) =
                    inuc == 1 ? -cplx(0, 1) * lrt_scf::spherical_component(k, mu) * rho0(g, s, 0) : cplx{};
            }
    };
    std::vector<cplx> DM;
    DYN_PLWSPH(c.inputs(kPulayFast), r, DM);

    double largest = 0, worst = 0;
    for (int b = 1; b <= 2; ++b)
        for (int alpha = 1; alpha <= 3; ++alpha)
            for (int beta = 1; beta <= 3; ++beta) {
                cplx sum{};
                for (int a = 1; a <= 2; ++a) {
                    const cplx d = DM[pair_index(alpha, a, beta, b, 1, 2)];
                    largest = std::max(largest, std::abs(d));
                    sum += d;
                }
                worst = std::max(worst, std::abs(sum));
            }
    EXPECT_GT(largest, 1e-2);
    EXPECT_LT(worst, 1e-10 * largest) << worst << " of " << largest;
}

}  // namespace
}  // namespace phonon_ptb
