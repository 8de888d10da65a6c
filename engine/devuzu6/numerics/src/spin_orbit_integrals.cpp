/*
 * Fills tables of radial spin-orbit integrals between pairs of P and Q waves. RADINT_PHI sizes the
 * tables on its first call and checks each panel against those sizes; for each atom it forms -r V,
 * solves for phi and phidot, and combines them into P and Q. spin_orbit_atom_integrals then
 * weights conj(x) y with the slope of the potential and integrates through CQD. The tables persist
 * between calls, with slots per sort rather than per atom. Waves and coefficients share one order:
 * l fastest, then energy, then spin.
 */
#include "numerics/spin_orbit_integrals.h"

#include "numerics/cumulative_simpson.h"

#include "engine/run_stop.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"
#include "runcontrol/step_gate.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

// 1 / sqrt(4 pi), the l = 0 spherical harmonic, which turns the l = 0 coefficient of a potential
// into its spherical value.
constexpr double Y00 = 0.28209479177387814;

using std::size_t;

// The sizes are stored in t because at() takes its strides from them. With nk1 = 2, lmax_b = 1,
// one sort and norbs = 2, SOPP gets 4 * 2 * 1 * 4 = 32 entries.
void allocate(const SpinOrbitPanel& panel, SpinOrbitTables& t) {
    t.nk1 = panel.nk1;
    t.lmax_b = panel.lmax_b;
    t.lmax_tv = panel.lmax_tv;
    t.nsort = static_cast<int>(panel.sorts.size());
    t.norbs = panel.norbs;
    const auto block = static_cast<size_t>(t.nk1) * static_cast<size_t>(t.nk1);
    const auto rest = static_cast<size_t>(t.nsort) * static_cast<size_t>(t.norbs) * static_cast<size_t>(t.norbs);
    const size_t nb = block * static_cast<size_t>(t.lmax_b + 1) * rest;
    t.SOPP.assign(nb, 0.0);
    t.SOQP.assign(nb, 0.0);
    t.SOPQ.assign(nb, 0.0);
    t.SOQQ.assign(block * static_cast<size_t>(t.lmax_tv + 1) * rest, 0.0);
    t.to_allocate = false;
}

// The panel must fit the tables made on the first call.
void check_fits(const SpinOrbitPanel& panel, const SpinOrbitTables& t) {
    bool fits = panel.nk <= t.nk1 && static_cast<int>(panel.sorts.size()) <= t.nsort && panel.nspin <= t.norbs;
    for (const auto& s : panel.sorts) fits = fits && s.lmaxb <= t.lmax_b && s.lmaxt <= t.lmax_tv;
    if (!fits)
        engine::stop_in("RADINT_PHI", {"The panel's tail energies, sorts or orbital moments exceed the",
                                       "spin-orbit tables made on the first call."});
}

}  // namespace

// k runs fastest and s2 slowest; l counts from 0, the other indices from 1. lmax is a stride and
// must be the table's own: lmax_b for SOPP, SOQP and SOPQ, lmax_tv for SOQQ. With nk1 = 2, lmax =
// 1, nsort = 1 and norbs = 2, the indices (2, 1, 1, 1, 2, 1) give 1 + 2 * 2 * (1 + 2 * 1) = 13.
size_t SpinOrbitTables::at(int k, int k2, int l, int sort, int s1, int s2, int lmax) const {
    const auto n = static_cast<size_t>(nk1);
    return static_cast<size_t>(k - 1) +
           n * (static_cast<size_t>(k2 - 1) +
                n * (static_cast<size_t>(l) +
                     static_cast<size_t>(lmax + 1) *
                         (static_cast<size_t>(sort - 1) +
                          static_cast<size_t>(nsort) *
                              (static_cast<size_t>(s1 - 1) + static_cast<size_t>(norbs) * static_cast<size_t>(s2 - 1)))));
}

void spin_orbit_atom_integrals(const SpinOrbitPanel& panel, const SpinOrbitAtom& atom, std::span<const cplx> p,
                               std::span<const cplx> q, std::span<const double> u, SpinOrbitTables& t) {
    const SpinOrbitSort& so = panel.sorts[static_cast<size_t>(atom.sort - 1)];
    const int nr = so.nr, nk = panel.nk, nspin = panel.nspin;
    const auto n1 = static_cast<size_t>(nr + 1);
    const auto nl = static_cast<size_t>(so.lmaxt + 1);
    const size_t need = n1 * nl * static_cast<size_t>(nk) * static_cast<size_t>(nspin);
    if (p.size() < need || q.size() < need || u.size() < n1 || so.r.size() < n1 || so.w.size() < n1)
        engine::stop_in("RADINT_PHI", {"The partial waves of sort " + std::to_string(atom.sort) +
                                       " do not cover its mesh and orbital moments."});

    std::vector<double> du(n1);
    radial::LIB_DERIV1(u, du, nr, so.h, so.r, so.r[static_cast<size_t>(nr)]);

    auto col = [&](std::span<const cplx> x, int l, int k, int s) {
        return x.subspan(n1 * (static_cast<size_t>(l) + nl * (static_cast<size_t>(k - 1) +
                                                             static_cast<size_t>(nk) * static_cast<size_t>(s - 1))),
                         n1);
    };
    auto coef = [&](const std::vector<double>& v, int l, int k, int s) {
        return v[static_cast<size_t>(l) + nl * (static_cast<size_t>(k - 1) + static_cast<size_t>(nk) * static_cast<size_t>(s - 1))];
    };
    auto in_basis = [&](int l, int k) { return atom.basis[static_cast<size_t>(l) + nl * static_cast<size_t>(k - 1)] != 0; };

    std::vector<double> xiw(n1);
    std::vector<cplx> f(n1), fi(n1);
    // Reads xiw as it stands at the call, so the weight for the current l and k2 must be filled
    // first. CQD stops on an even count, so nr must be even; its last running value is the
    // integral over the whole mesh.
    auto integral = [&](std::span<const cplx> x, std::span<const cplx> y) {
        f[0] = 0.0;
        for (size_t j = 1; j < n1; ++j) f[j] = std::conj(x[j]) * y[j] * xiw[j];
        CQD(so.h, f, fi, nr + 1);
        return fi[static_cast<size_t>(nr)];
    };

    const int is = atom.sort;
    for (int s1 = 1; s1 <= nspin; ++s1)
        for (int s2 = 1; s2 <= nspin; ++s2)
            for (int k = 1; k <= nk; ++k)
                for (int k2 = 1; k2 <= nk; ++k2) {
                    // l = 0 has no spin-orbit coupling; its slots are cleared here because the
                    // loop below starts at 1.
                    t.SOPP[t.at(k, k2, 0, is, s1, s2, t.lmax_b)] = 0.0;
                    t.SOQP[t.at(k, k2, 0, is, s1, s2, t.lmax_b)] = 0.0;
                    t.SOPQ[t.at(k, k2, 0, is, s1, s2, t.lmax_b)] = 0.0;
                    t.SOQQ[t.at(k, k2, 0, is, s1, s2, t.lmax_tv)] = 0.0;
                    for (int l = 1; l <= so.lmaxt; ++l) {
                        // The three tables with a P side stride with lmax_b, so an l beyond that
                        // would land in the slots of another sort or spin.
                        if (l <= so.lmaxb) {
                            t.SOPP[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = 0.0;
                            t.SOQP[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = 0.0;
                            t.SOPQ[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = 0.0;
                        }
                        t.SOQQ[t.at(k, k2, l, is, s1, s2, t.lmax_tv)] = 0.0;
                        // The weight uses the energy of the right-hand tail k2, averaged over the
                        // first and last spin, so swapping the two sides gives the conjugate in
                        // general only when their energies agree. Spin energies -0.5 and -0.3 give
                        // -0.4; with nspin = 1 both terms are the same value.
                        const double ebar = (coef(so.e, l, k2, 1) + coef(so.e, l, k2, nspin)) / 2.0;
                        xiw[0] = 0.0;
                        // With u = -r V, u / r - du is r dV/dr, and m is 1 + (ebar - V) * INV_C2.
                        // Starting at j = 1 avoids dividing by r at the origin.
                        for (size_t j = 1; j < n1; ++j) {
                            const double m = 1.0 + (u[j] / so.r[j] + ebar) * INV_C2;
                            xiw[j] = (u[j] / so.r[j] - du[j]) * TWO_INV_C2 / (m * m) * so.w[j];
                        }
                        const bool fk = in_basis(l, k), fk2 = in_basis(l, k2);
                        if ((fk || fk2) && l > so.lmaxb)
                            engine::stop_in("RADINT_PHI", {"Sort " + std::to_string(is) + " has a basis orbital of l=" +
                                                           std::to_string(l) + " above its lmaxb."});
                        const double fl = so.f[static_cast<size_t>(l)];
                        const auto pk = col(p, l, k, s1), pk2 = col(p, l, k2, s2);
                        const auto qk = col(q, l, k, s1), qk2 = col(q, l, k2, s2);
                        // Pairs skipped for a clear basis flag keep the zero stored above. Each Q
                        // brings one factor fl, so Q-Q carries fl squared, and it is computed
                        // whatever the flags are.
                        if (fk && fk2) t.SOPP[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = integral(pk, pk2);
                        if (fk2) t.SOQP[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = fl * integral(qk, pk2);
                        if (fk) t.SOPQ[t.at(k, k2, l, is, s1, s2, t.lmax_b)] = fl * integral(pk, qk2);
                        t.SOQQ[t.at(k, k2, l, is, s1, s2, t.lmax_tv)] = fl * fl * integral(qk, qk2);
                    }
                }
}

void RADINT_PHI(const zivazo::RunState& run, const SpinOrbitPanel& panel, SpinOrbitTables& tables) {
    // The abort check precedes the allocation, so a stopped run leaves the tables as they were;
    // norbs = 1 also returns before touching them.
    zivazo::CHECK_ABORT(run);
    if (panel.norbs == 1) return;
    if (tables.to_allocate) allocate(panel, tables);
    check_fits(panel, tables);

    for (const auto& atom : panel.atoms) {
        const SpinOrbitSort& so = panel.sorts[static_cast<size_t>(atom.sort - 1)];
        const auto n1 = static_cast<size_t>(so.nr + 1);
        const auto nl = static_cast<size_t>(so.lmaxt + 1);
        const radial::MeshView mesh{so.nr, so.h, so.r, so.w};

        // the spherical potential of each spin as -r V for the radial solver,
        // and U = -r V of the spin average
        std::vector<double> u(n1, 0.0);
        std::vector<std::vector<double>> rv(2, std::vector<double>(n1));
        for (int s = 0; s < 2; ++s) {
            const auto& v = s == 0 ? atom.v1 : atom.v2;
            // The limit of -r V for a nuclear potential -2 Z / r, which the product r * V cannot
            // give at r = 0.
            rv[static_cast<size_t>(s)][0] = 2.0 * so.z;
            for (size_t j = 1; j < n1; ++j) rv[static_cast<size_t>(s)][j] = -so.r[j] * Y00 * v[j].real();
        }
        // Otherwise u stays zero and so does its slope, and the integrals overwrite the values of
        // an earlier call with zeros.
        if (so.lsco && std::abs(so.z) >= 1e-05) {
            for (size_t j = 1; j < n1; ++j) u[j] = -so.r[j] * Y00 * (atom.v1[j] + atom.v2[j]).real() / 2.0;
            u[0] = 2.0 * so.z;
        }

        const size_t per = n1 * nl;
        std::vector<cplx> p(per * static_cast<size_t>(panel.nk) * static_cast<size_t>(panel.nspin));
        std::vector<cplx> q(p.size());
        std::vector<double> phi(per), phidot(per), dphi(per), dphidot(per), enu(nl);
        for (int s = 1; s <= panel.nspin; ++s)
            for (int k = 1; k <= panel.nk; ++k) {
                const size_t base = nl * (static_cast<size_t>(k - 1) + static_cast<size_t>(panel.nk) * static_cast<size_t>(s - 1));
                for (size_t l = 0; l < nl; ++l) enu[l] = so.e[l + base];
                RADSOL(enu, phi, phidot, dphi, dphidot, rv[static_cast<size_t>(s == 1 ? 0 : 1)], so.lmaxt, so.nr, mesh,
                       so.mode);
                for (size_t l = 0; l < nl; ++l) {
                    const size_t c = l + base;
                    for (size_t j = 0; j < n1; ++j) {
                        const double ph = phi[j + n1 * l], pd = phidot[j + n1 * l];
                        p[j + n1 * c] = so.a[c] * ph + so.b[c] * pd;
                        q[j + n1 * c] = so.c[c] * ph + so.d[c] * pd;
                    }
                }
            }
        spin_orbit_atom_integrals(panel, atom, p, q, u, tables);
    }
}

}  // namespace devuzu6
