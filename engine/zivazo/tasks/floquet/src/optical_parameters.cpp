/*
 * Computes, atom by atom, the gradient matrix elements between head and tail partial waves from
 * which OPTPAR_GET assembles the momentum matrix. OPTPAR has partial_waves tabulate the functions
 * and their r derivatives on the radial mesh, integrates them for l and l ± 1, and then attaches
 * the angular factors of the components μ = -1, 0, 1. The HH, JH, HJ and JJ blocks go to the
 * record file under optical_block keys. That file must carry the dimensions given by
 * optical_parameter_layout, because OPTPAR sizes its blocks from the file's layout.
 */
#include "floquet/optical_parameters.h"

#include "floquet/momentum_matrix.h"

#include "potpar/work_memory.h"
#include "radial/head_tail.h"
#include "radial/quadrature.h"
#include "radial/radial_solutions.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace floquet {

namespace {

using potpar::cplx;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The heads and tails of one atom and their radial derivatives, for every
// l, tail energy and spin: (i 0..n, l, κ, spin).
struct PartialWaves {
    // lmax starts at -1 so that an unfilled table has lmax + 1 = 0 channels.
    int n = 0, lmax = -1, nk = 0;
    std::vector<cplx> H, J, dH, dJ;
    // The mesh point i runs fastest, so the n + 1 values of one (l, κ, spin) are contiguous. The
    // pointers from head, tail, dhead and dtail rely on this and may be indexed 0..n.
    std::size_t index(int i, int l, int k, int s) const {
        return at(i) + at(n + 1) * (at(l) + at(lmax + 1) * (at(k) + at(nk) * at(s)));
    }
    const cplx* head(int l, int k, int s) const { return &H[index(0, l, k, s)]; }
    const cplx* tail(int l, int k, int s) const { return &J[index(0, l, k, s)]; }
    const cplx* dhead(int l, int k, int s) const { return &dH[index(0, l, k, s)]; }
    const cplx* dtail(int l, int k, int s) const { return &dJ[index(0, l, k, s)]; }
};

// Solves the radial equation at the energies ENU of every l, then mixes the real solutions into
// complex heads and tails with the potential-parameter coefficients. The work is repeated per tail
// energy and spin because both ENU and the coefficients depend on them.
PartialWaves partial_waves(const potpar::StageContext& ctx, int sort, int ipan) {
    const potpar::OrbitalSetup& s = ctx.setup;
    const potpar::ParameterArrays& a = ctx.arrays;
    const potpar::SortSphere& sp = ctx.sphere(sort);
    PartialWaves w;
    w.n = sp.mesh.nrad;
    w.lmax = ctx.sort(sort).lmaxt;
    w.nk = s.nkap.at(at(ipan));
    const std::size_t cells = at(w.n + 1) * at(w.lmax + 1) * at(w.nk) * at(s.nspin);
    for (auto* v : {&w.H, &w.J, &w.dH, &w.dJ}) *v = potpar::allocate_or_stop<cplx>(cells, "OPTPAR", "H, J");
    // col is the stride from one l to the next in the real solution arrays; HEAD_TAIL receives it
    // to find the columns.
    const std::size_t col = at(w.n + 1), cols = col * at(w.lmax + 1);
    std::vector<double> phi(cols), phid(cols), dphi(cols), dphid(cols), enu(at(w.lmax + 1));
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int k = 0; k < w.nk; ++k) {
            for (int l = 0; l <= w.lmax; ++l) enu[at(l)] = a.ENU(l, sort, k, ipan, spin);
            radial::RADSOL(enu, phi, phid, dphi, dphid, sp.rv.at(at(spin)), w.lmax, w.n, sp.view(), ctx.sort(sort).lrtv);
            radial::HEAD_TAIL(
                {phi, phid, dphi, dphid, col}, w.lmax, w.n,
                [&](int l) {
                    return radial::HeadTailCoefficients{a.AHK(l, sort, k, ipan, spin), a.BHK(l, sort, k, ipan, spin),
                                                        a.AJK(l, sort, k, ipan, spin), a.BJK(l, sort, k, ipan, spin)};
                },
                [&](int l, int i, const radial::HeadTailValue& v) {
                    const std::size_t x = w.index(i, l, k, spin);
                    w.H[x] = v.head;
                    w.J[x] = v.tail;
                    w.dH[x] = v.dhead;
                    w.dJ[x] = v.dtail;
                });
        }
    return w;
}

// The radial integrals of one spin and pair of tail energies, per ket l:
// (kind, l, direction), kind 0 HH, 1 JH, 2 HJ, 3 JJ, direction 0 "up" (bra
// l + 1), 1 "down" (bra l - 1).
struct RadialIntegrals {
    int lmax = -1;
    std::vector<cplx> v;
    // The direction runs slowest. With lmax = 2 the kinds of one l are adjacent, and the "down"
    // half starts at element 12 of 24.
    cplx& operator()(int kind, int l, int d) { return v[at(kind) + 4 * (at(l) + at(lmax + 1) * at(d))]; }
};

}  // namespace

// Gives the record dimensions per atom: (lmaxb + 1)² orbitals and (lmaxt + 1)² tail harmonics, so
// lmaxb = 2 and lmaxt = 3 give 9 and 16. Atoms are appended in order, which lets nb and nt be
// indexed by atom number.
potpar::OneCentreLayout optical_parameter_layout(const potpar::OrbitalSetup& s, int ipan) {
    potpar::OneCentreLayout lay;
    // Three components, each with the NORBS spin pairs of the numbering.
    lay.norbs = 3 * s.norbs;
    lay.nspin = s.nspin;
    lay.nkap = s.nkap.at(at(ipan));
    for (int a = 0; a < s.natom(); ++a) {
        const potpar::SortOrbitals& so = s.sort_of_atom(a);
        lay.nb.push_back((so.lmaxb + 1) * (so.lmaxb + 1));
        lay.nt.push_back((so.lmaxt + 1) * (so.lmaxt + 1));
    }
    return lay;
}

// The bra takes tail energy k1 and the ket k2, and both share one spin since the gradient does not
// act on spin. Radial integrals are finished before the μ loop because they do not depend on μ.
void OPTPAR(const potpar::StageContext& ctx, const harmonics::GauntTable& gnt, potpar::OneCentreRecords& file, int ipan) {
    ctx.poll_abort();
    const potpar::OrbitalSetup& s = ctx.setup;
    const potpar::ParameterArrays& A = ctx.arrays;
    const int K = s.nkap.at(at(ipan));
    const double nrad = potpar::nradmax(ctx) + 1.0, lx = s.lmaxtmax + 1.0;
    // RAD, the complex heads and tails with their derivatives, and the four
    // real radial solutions.
    const engine::MemoryCharge work(ctx.memory,
                                    engine::MemoryBook::megabytes(lx * 8 * 16 + 4 * nrad * lx * s.nkapmax * s.nspin * 16 +
                                                                  4 * nrad * lx * 8),
                                    "OPTPAR");
    const cplx I(0.0, 1.0);
    std::vector<cplx> f;
    potpar::OneCentreBlocks blk;
    for (int a = 0; a < s.natom(); ++a) {
        const int t = s.atom_sort.at(at(a));
        const potpar::SortOrbitals& so = ctx.sort(t);
        // A sort without tail channels has no partial waves to integrate, and no record is written
        // for its atoms.
        if (so.lmaxt < 0) continue;
        const potpar::SortSphere& sp = ctx.sphere(t);
        const int n = sp.mesh.nrad, lmaxt = so.lmaxt, lmaxb = so.lmaxb;
        const PartialWaves w = partial_waves(ctx, t, ipan);
        // f is a scratch array shared by all calls of integral, which overwrites its n + 1 points
        // each time.
        f.assign(at(n + 1), cplx{});
        // ∫ conj(X) (r² Y' ∓ c r Y) dr over the sort's mesh, r = r(x), x = i h.
        auto integral = [&](const cplx* X, const cplx* Y, const cplx* dY, double c) {
            for (int i = 0; i <= n; ++i) {
                const double r = sp.mesh.r[at(i)];
                // One factor r of the volume element r² is kept outside the bracket, so c Y / r
                // never needs a division by r. For Y = r with l = 1, the up factor c = 1 gives r
                // (r - r) = 0 and the down factor c = -2 gives 3r².
                f[at(i)] = std::conj(X[i]) * sp.mesh.dr[at(i)] * r * (r * dY[i] - c * Y[i]);
            }
            return radial::csimpson_total(sp.mesh.h, f);
        };
        // Tells whether channel l of this atom has an orbital at tail energy k. Integrals with a
        // head outside the basis are skipped and stay zero, while tails need no such test.
        auto basis = [&](int l, int k) { return s.is_atom_basis(l, a, k, ipan); };
        RadialIntegrals rad;
        rad.lmax = lmaxt;
        for (int spin = 0; spin < s.nspin; ++spin)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    // Reset for every energy pair, so that integrals skipped below do not keep the
                    // values of the previous pair.
                    rad.v.assign(4 * at(lmaxt + 1) * 2, cplx{});
                    for (int l = 0; l <= lmaxt; ++l) {
                        const cplx *Hk = w.head(l, k2, spin), *dHk = w.dhead(l, k2, spin);
                        const cplx *Jk = w.tail(l, k2, spin), *dJk = w.dtail(l, k2, spin);
                        // Every tail in an integral brings the QALP factor of its own l: JH takes
                        // the bra's qb, HJ the ket's q, and JJ both.
                        const double q = A.QALP(l, t);
                        // The top channel has no bra l + 1. For lmaxt = 2 the up integrals exist
                        // for l = 0 and 1, the down integrals for l = 1 and 2.
                        if (l < lmaxt) {
                            // Up: bra l + 1, radial factor d/dr - l/r.
                            const double c = l, qb = A.QALP(l + 1, t);
                            const cplx *Hb = w.head(l + 1, k1, spin), *Jb = w.tail(l + 1, k1, spin);
                            if (l < lmaxb && basis(l + 1, k1) && basis(l, k2)) rad(0, l, 0) = integral(Hb, Hk, dHk, c);
                            if (basis(l, k2)) rad(1, l, 0) = qb * integral(Jb, Hk, dHk, c);
                            if (l < lmaxb && basis(l + 1, k1)) rad(2, l, 0) = q * integral(Hb, Jk, dJk, c);
                            rad(3, l, 0) = qb * q * integral(Jb, Jk, dJk, c);
                        }
                        if (l > 0) {
                            // Down: bra l - 1, radial factor d/dr + (l + 1)/r.
                            const double c = -(l + 1.0), qb = A.QALP(l - 1, t);
                            const cplx *Hb = w.head(l - 1, k1, spin), *Jb = w.tail(l - 1, k1, spin);
                            if (basis(l - 1, k1) && basis(l, k2)) rad(0, l, 1) = integral(Hb, Hk, dHk, c);
                            if (basis(l, k2)) rad(1, l, 1) = qb * integral(Jb, Hk, dHk, c);
                            if (basis(l - 1, k1)) rad(2, l, 1) = q * integral(Hb, Jk, dJk, c);
                            rad(3, l, 1) = qb * q * integral(Jb, Jk, dJk, c);
                        }
                    }
                    for (int mu = -1; mu <= 1; ++mu) {
                        blk.resize(file.layout().nb[at(a)], file.layout().nt[at(a)]);
                        for (int lp = 0; lp <= lmaxt; ++lp)
                            for (int mp = -lp; mp <= lp; ++mp) {
                                // Combined indices count from zero: l' = 1, m' = -1 gives Lp = 1.
                                // The Gaunt table counts from one, hence the + 1 in its arguments.
                                const int Lp = lp * (lp + 1) + mp, m = mp + mu;
                                // Bra l = l' ± 1 with m = m' + μ; the phase i^(l' - l) of
                                // partial waves i^l f Y_L.
                                for (int d = 0; d < 2; ++d) {
                                    const int l = d == 0 ? lp + 1 : lp - 1;
                                    // Drops bras that do not exist. For l' = m' = 1 and μ = 1, m
                                    // is 2: the up bra l = 2 is kept with L = 8, while the down
                                    // bra l = 0 is skipped.
                                    if (l < 0 || l > lmaxt || std::abs(m) > l) continue;
                                    const int L = l * (l + 1) + m;
                                    const cplx c = (d == 0 ? -I : I) * kSqrt4PiOver3 * gnt(0, L + 1, Lp + 1);
                                    // The head tests match those of the radial step, and lmaxb
                                    // also keeps L and Lp inside the smaller head dimension of the
                                    // block. The two directions give different L, so an element
                                    // receives at most one term per μ.
                                    if (l <= lmaxb && lp <= lmaxb && basis(l, k1) && basis(lp, k2)) blk.HH(L, Lp) += c * rad(0, lp, d);
                                    if (lp <= lmaxb && basis(lp, k2)) blk.JH(L, Lp) += c * rad(1, lp, d);
                                    if (l <= lmaxb && basis(l, k1)) blk.HJ(L, Lp) += c * rad(2, lp, d);
                                    blk.JJ(L, Lp) += c * rad(3, lp, d);
                                }
                            }
                        file.put(optical_block(mu, s.norbs), spin, a, k1, k2, blk);
                    }
                }
    }
}

}  // namespace floquet
