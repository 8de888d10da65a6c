/*
 * Adds the spin-orbit coupling of one panel to the stored one-centre matrix blocks. For each atom
 * and pair of tail energies, radial integrals weighted by the slope of the potential are formed
 * per l and kept in the LSHH, LSJH, LSHJ and LSJJ arrays. They are then multiplied by the angular
 * factors of make_ls_table and added to the HH, JH, HJ and JJ blocks, which are read from the
 * records and written back. A flag on the records keeps a second call from adding the coupling
 * twice.
 */
#include "potpar/spin_orbit.h"
#include "potpar/work_memory.h"

#include "augmented_waves.h"

#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <cmath>

namespace potpar {

// Tabulates the angular matrix elements of l·s by the ket's harmonic L and the bra and ket spins
// s1 and s2. Equal spins give ±m/2, and opposite spins give half the ladder factor that lowers or
// raises the ket's m. For l = 1, m = 1 the (0, 1) entry is 0.5·sqrt(2·1) ≈ 0.707, while (1, 0) is
// 0 because m cannot rise further.
LsTable make_ls_table(int lmax) {
    LsTable t;
    t.lmax = lmax;
    const int nl = (lmax + 1) * (lmax + 1);
    t.v.assign(static_cast<std::size_t>(4 * nl), 0.0);
    auto set = [&](int L, int s1, int s2, double x) { t.v[static_cast<std::size_t>(L + nl * (s1 + 2 * s2))] = x; };
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            // Zero-based harmonic index: l = 1 occupies 1 to 3, with m = 0 at 2. BND_ORBPAR forms
            // its rows and columns in the same way.
            const int L = l * (l + 1) + m;
            set(L, 0, 0, 0.5 * m);
            set(L, 1, 1, -0.5 * m);
            set(L, 0, 1, 0.5 * std::sqrt(1.0 * (l + m) * (l - m + 1)));
            set(L, 1, 0, 0.5 * std::sqrt(1.0 * (l - m) * (l + m + 1)));
        }
    return t;
}

namespace {

void allocate(const StageContext& ctx) {
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int nk = s.nkapmax, ns = s.nsort();
    // The three arrays that involve a head stop at lmaxbmax, and only the tail-tail array reaches
    // lmaxtmax.
    for (auto* g : {&a.LSHH, &a.LSJH, &a.LSHJ}) grow_grid(*g, {nk, nk, s.lmaxbmax + 1, ns, s.norbs, s.norbs, s.npan});
    grow_grid(a.LSJJ, {nk, nk, s.lmaxtmax + 1, ns, s.norbs, s.norbs, s.npan});
    // The arrays are grown on each call, but their memory is booked only the first time.
    if (a.orbpar_allocated) return;
    a.orbpar_allocated = true;
    if (ctx.memory) {
        const double n = 1.0 * nk * nk * ns * s.norbs * s.norbs * s.npan;
        ctx.memory->add(engine::MemoryBook::megabytes(16.0 * n * (3 * (s.lmaxbmax + 1) + s.lmaxtmax + 1)), "BND_ORBPAR");
    }
}

}  // namespace

void BND_ORBPAR(const StageContext& ctx, OneCentreRecords& records, int ipan) {
    ctx.poll_abort();
    const OrbitalSetup& s = ctx.setup;
    // The coupling mixes the two spins, so it needs both spin blocks (norbs = 2).
    if (s.norbs != 2 || records.spin_orbit_added) return;
    allocate(ctx);
    const engine::MemoryCharge work(ctx.memory, augmented_waves_megabytes(ctx), "BND_ORBPAR");
    ParameterArrays& A = ctx.arrays;
    const LsTable ls = make_ls_table(s.lmaxtmax);
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    const double c2inv = radial::C2INV, two_c2 = 2.6625676e-5;
    const double sqrt4pi = 3.5449077018110318;
    OneCentreBlocks blk;
    for (int a = 0; a < s.natom(); ++a) {
        const int t = s.atom_sort.at(static_cast<std::size_t>(a));
        const SortOrbitals& so = ctx.sort(t);
        const SortSphere& sp = ctx.sphere(t);
        const int n = sp.mesh.nrad;
        const auto np = static_cast<std::size_t>(n + 1);
        const auto shared_waves = detail::shared_augmented_waves(ctx, t, ipan);
        const detail::AugmentedWaves& w = *shared_waves;
        // −r times the spin-averaged spherical potential and its slope.
        std::vector<double> u(np, 0.0), du(np, 0.0);
        // If either constant is negligible, u and du stay zero. The weights are then zero too, so
        // the integrals vanish but the sort's array entries are still overwritten.
        if (std::fabs(so.lsco) >= 1e-12 && std::fabs(so.znuc) >= 1e-5) {
            const AtomPotential& v = ctx.potential.atoms.at(static_cast<std::size_t>(a));
            // Averages the first and last spin; with one spin both terms are the same component.
            // Point 0 is left out and set separately below.
            for (int i = 1; i <= n; ++i)
                u[static_cast<std::size_t>(i)] =
                    -(sp.mesh.r[static_cast<std::size_t>(i)] / sqrt4pi) *
                    (v.at(i, 0, 0, 0).real() + v.at(i, 0, s.nspin - 1, 0).real()) / 2.0;
            // Limit of −r·V at the nucleus for a potential −2Z/r, put in place before the array is
            // differentiated.
            u[0] = 2.0 * so.znuc;
            radial::LIB_DERIV1(u, du, n, sp.mesh.h, sp.mesh.r, sp.smt());
        }
        std::vector<double> weight(np, 0.0);
        std::vector<cplx> f(np);
        // Reads weight by reference, so it must be refilled for the current l and tail energies
        // before each group of integrals. The origin contributes zero.
        auto integral = [&](const cplx* x, const cplx* y) {
            f[0] = 0.0;
            for (std::size_t i = 1; i < np; ++i) f[i] = std::conj(x[i]) * y[i] * weight[i];
            return radial::csimpson_total(sp.mesh.h, f);
        };
        for (int b = 0; b < s.norbs; ++b)
            for (int s1 = 0; s1 < s.nspin; ++s1) {
                // Block 0 couples equal spins and block 1 opposite ones: with two spins, s1 = 0
                // pairs with s2 = 1.
                const int s2 = b == 0 ? s1 : s.nspin - 1 - s1;
                for (int k1 = 0; k1 < nk; ++k1)
                    for (int k2 = 0; k2 < nk; ++k2) {
                        records.get(b, s1, a, k1, k2, blk);
                        for (int l = 0; l <= so.lmaxt; ++l) {
                            const bool lb = l <= so.lmaxb;
                            if (lb) {
                                // Cleared first, so that combinations without a head, and l = 0,
                                // hold zero and not values of an earlier call.
                                A.LSHH(k1, k2, l, t, s1, s2, ipan) = 0.0;
                                A.LSJH(k1, k2, l, t, s1, s2, ipan) = 0.0;
                                A.LSHJ(k1, k2, l, t, s1, s2, ipan) = 0.0;
                            }
                            A.LSJJ(k1, k2, l, t, s1, s2, ipan) = 0.0;
                            // An s wave has no orbital moment, so its entries stay zero.
                            if (l == 0) continue;
                            // The mean energy takes spin 0 at the bra's tail energy and the last
                            // spin at the ket's, whatever s1 and s2 are. With
                            // spin_orbit_ket_energy set, both come from k2.
                            const int kbra = s.spin_orbit_ket_energy ? k2 : k1;
                            const double ebar = (A.ENU(l, t, kbra, ipan, 0) + A.ENU(l, t, k2, ipan, s.nspin - 1)) / 2.0;
                            for (int i = 1; i <= n; ++i) {
                                const auto iu = static_cast<std::size_t>(i);
                                const double r = sp.mesh.r[iu];
                                // As u/r is −V, this is 1 + (ebar − V)/c², the relativistic mass
                                // factor.
                                const double mass = 1.0 + (u[iu] / r + ebar) * c2inv;
                                // With u = −r·V, the difference u/r − du equals r·dV/dr. For V =
                                // −2Z/r, u is the constant 2Z, du is 0 and the difference is 2Z/r.
                                weight[iu] = two_c2 * (u[iu] / r - du[iu]) * (so.lsco / (mass * mass)) * sp.mesh.dr[iu];
                            }
                            // Heads may be flagged only for l up to lmaxb, since the head arrays
                            // have no room reserved for higher l.
                            const bool h1 = s.is_atom_basis(l, a, k1, ipan), h2 = s.is_atom_basis(l, a, k2, ipan);
                            const double q = A.QALP(l, t);
                            const cplx* H1 = &w.head[w.at(0, l, k1, s1)];
                            const cplx* J1 = &w.tail[w.at(0, l, k1, s1)];
                            const cplx* H2 = &w.head[w.at(0, l, k2, s2)];
                            const cplx* J2 = &w.tail[w.at(0, l, k2, s2)];
                            if (h1 && h2) A.LSHH(k1, k2, l, t, s1, s2, ipan) = integral(H1, H2);
                            // Each tail brings one factor q: none in LSHH, one in the mixed
                            // integrals, two in LSJJ.
                            if (h2) A.LSJH(k1, k2, l, t, s1, s2, ipan) = q * integral(J1, H2);
                            if (h1) A.LSHJ(k1, k2, l, t, s1, s2, ipan) = q * integral(H1, J2);
                            A.LSJJ(k1, k2, l, t, s1, s2, ipan) = q * q * integral(J1, J2);
                        }
                        for (int l = 1; l <= so.lmaxt; ++l) {
                            const bool h1 = s.is_atom_basis(l, a, k1, ipan), h2 = s.is_atom_basis(l, a, k2, ipan);
                            for (int m2 = -l; m2 <= l; ++m2) {
                                // l·s conserves m plus spin. For s1 = 0, s2 = 1, a ket with m2 = 1
                                // meets a bra with m1 = 0; m2 = −l would need m1 = −l − 1, which
                                // does not exist, and is skipped.
                                const int m1 = m2 + s1 - s2;
                                if (m1 < -l || m1 > l) continue;
                                const int p = l * (l + 1) + m1, c = l * (l + 1) + m2;
                                const double f_ls = ls(c, s1, s2);
                                if (h1 && h2) blk.HH(p, c) += f_ls * A.LSHH(k1, k2, l, t, s1, s2, ipan);
                                if (h2) blk.JH(p, c) += f_ls * A.LSJH(k1, k2, l, t, s1, s2, ipan);
                                if (h1) blk.HJ(p, c) += f_ls * A.LSHJ(k1, k2, l, t, s1, s2, ipan);
                                blk.JJ(p, c) += f_ls * A.LSJJ(k1, k2, l, t, s1, s2, ipan);
                            }
                        }
                        // The block was read in full and only added to, so the terms already in
                        // the record are kept.
                        records.put(b, s1, a, k1, k2, blk);
                    }
            }
    }
    records.spin_orbit_added = true;
}

}  // namespace potpar
