/*
 * Computes radial solutions in a sphere, their first-order changes for an energy shift and a
 * potential change, and the energy derivatives of those changes. solve delivers one solution with
 * its change, from the store of kept solutions when the sphere has one and by direct integration
 * otherwise. five repeats it on an energy grid for numerical differentiation. LRT_DELRAD1 reduces
 * the results to boundary values and integrals, LRT_DELRAD2 returns whole radial arrays, and
 * sphere_partial_wave gives a solution with its energy derivative.
 */
#include "lrt_setup/delrad.h"

#include "lrt_setup/kept_radial_solutions.h"

#include "radial/quadrature.h"

#include <array>

namespace lrt_setup {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct Column {
    std::vector<double> p, q;
    std::vector<cplx> dp, dq;
};

// The regular solution at e and its first-order change for (de, dv).
Column solve(double e, cplx de, int l, const SphereRadial& s, std::span<const cplx> dv) {
    if (s.kept) {
        const KeptRadialSolutions::Solution& p = s.kept->solution(e, l, s);
        // change looks up the same solution again and finds the entry just made, so p stays valid:
        // the sphere is unchanged and nothing is cleared in between.
        const KeptRadialSolutions::Change& d = s.kept->change(e, de, l, s, dv);
        return {p.p, p.q, d.dp, d.dq};
    }
    const int n = s.mesh.nrad;
    Column c{std::vector<double>(at(n + 1)), std::vector<double>(at(n + 1)), std::vector<cplx>(at(n + 1)),
             std::vector<cplx>(at(n + 1))};
    radial::RADSCH(e, s.rv, l, s.j2, c.p, c.q, s.mesh, s.mode);
    radial::DELRADSCH(e, de, s.rv, l, s.j2, dv, c.dp, c.dq, c.p, c.q, s.mesh, s.mode);
    return c;
}

// The five columns at E + (j - 3) step, j = 1..5.
std::array<Column, 5> five(double e, cplx de, int l, const SphereRadial& s, std::span<const cplx> dv) {
    std::array<Column, 5> cols;
    // Index 2 is the unshifted energy, which callers use as the solution itself; the stencil needs
    // only the other four.
    for (int j = 0; j < 5; ++j) cols[at(j)] = solve(e + (j - 2) * kEnergyStep, de, l, s, dv);
    return cols;
}

// Five-point energy derivative at point i of one of the columns' arrays.
template <class Get>
cplx five_point(const std::array<Column, 5>& c, Get get) {
    // For a function equal to E the terms give -4 h + 8 * 2 h = 12 h, hence a derivative of 1.
    return (get(c[0]) - get(c[4]) + 8.0 * (get(c[3]) - get(c[1]))) / (12.0 * kEnergyStep);
}

}  // namespace

std::vector<Delrad1> LRT_DELRAD1(std::span<const double> enu, std::span<const cplx> de, const SphereRadial& s,
                                 std::span<const cplx> dv, int lmax) {
    const int n = s.mesh.nrad;
    const double S = s.mesh.s();
    // A potential coefficient carries a factor 1/sqrt(4 pi), so -sqrt(4 pi) lowers the potential
    // by 1 everywhere, which acts like raising the energy by 1.
    const std::vector<cplx> unit(at(n + 1), cplx(-kSqrt4Pi, 0.0));
    std::vector<Delrad1> out(at(lmax + 1));
    std::vector<double> g(at(n + 1));
    std::vector<cplx> D(at(n + 1));
    for (int l = 0; l <= lmax; ++l) {
        Delrad1& o = out[at(l)];
        // The energy derivative: the first-order solution of a unit energy shift.
        const Column c0 = solve(enu[at(l)], 0.0, l, s, unit);
        o.pb = c0.p[at(n)];
        o.qb = c0.q[at(n)];
        o.db = c0.dp[at(n)].real();
        o.eb = c0.dq[at(n)].real();
        // The factor r goes into the array itself, so that a product of two such arrays carries
        // the r^2 volume weight.
        for (int i = 0; i <= n; ++i) g[at(i)] = s.mesh.r[at(i)] * c0.dp[at(i)].real();
        o.pd = radial::CORSCH_AUX(g, g, n, s.mesh.h, s.mesh.dr);

        const auto cols = five(enu[at(l)], de[at(l)], l, s, dv);
        o.dpb = cols[2].dp[at(n)];
        o.dqb = cols[2].dq[at(n)];
        for (int i = 0; i <= n; ++i)
            D[at(i)] = s.mesh.r[at(i)] * five_point(cols, [i](const Column& c) { return c.dp[at(i)]; });
        // D includes the factor r, which is S at the last point, so it is divided out.
        o.dpeb = D[at(n)] / S;
        // Energy derivative of dQ at S, obtained without a second stencil by varying S^2 (P dotQ -
        // dotP Q) = -1 to first order and solving for the change of dotQ.
        o.y = (o.db * o.dqb + o.qb * o.dpeb) / o.pb - (o.qb * o.db / (o.pb * o.pb)) * o.dpb +
              o.dpb / (S * S * o.pb * o.pb);
        // The norm integral of dP/dE is quadratic, so its first-order change is twice the mixed
        // integral.
        o.z2 = 2.0 * radial::RAD_NORMAUX(g, D, n, s.mesh.h, s.mesh.dr);
    }
    return out;
}

void sphere_partial_wave(double e, int l, const SphereRadial& s, std::span<double> phi, std::span<double> phidot) {
    // radial::partial_wave is the solution and its change for the unit
    // source, without the spin-orbit term (whose mode it refuses).
    if (!s.kept || s.mode == 2 || s.j2 != -1) {
        radial::partial_wave(e, l, s.rv, s.mesh, s.mode, phi, phidot);
        return;
    }
    const int n = s.mesh.nrad;
    const Column c = solve(e, 0.0, l, s, std::vector<cplx>(at(n + 1), cplx(-kSqrt4Pi, 0.0)));
    for (int i = 0; i <= n; ++i) {
        phi[at(i)] = c.p[at(i)];
        phidot[at(i)] = c.dp[at(i)].real();
    }
}

std::vector<Delrad2> LRT_DELRAD2(std::span<const double> enu, std::span<const cplx> de, const SphereRadial& s,
                                 std::span<const cplx> dv, int lmax) {
    const int n = s.mesh.nrad;
    const double S = s.mesh.s();
    std::vector<Delrad2> out(at(lmax + 1));
    for (int l = 0; l <= lmax; ++l) {
        Delrad2& o = out[at(l)];
        const auto cols = five(enu[at(l)], de[at(l)], l, s, dv);
        o.dp = cols[2].dp;
        o.dq = cols[2].dq;
        o.dpe.resize(at(n + 1));
        o.dqe.resize(at(n + 1));
        for (int i = 0; i <= n; ++i) {
            o.dpe[at(i)] = five_point(cols, [i](const Column& c) { return c.dp[at(i)]; });
            o.dqe[at(i)] = five_point(cols, [i](const Column& c) { return c.dq[at(i)]; });
        }
        const double K = l * (l + 1) / (S * S) - s.rv[at(n)] / S - enu[at(l)];
        // Follows the radial equation at S, where P'' = K P - (2/S) P'. K contains -E, so
        // differentiating by energy adds the extra -dp in te.
        o.t = K * o.dp[at(n)] - (2.0 / S) * o.dq[at(n)];
        o.te = K * o.dpe[at(n)] - (2.0 / S) * o.dqe[at(n)] - o.dp[at(n)];
    }
    return out;
}

}  // namespace lrt_setup
