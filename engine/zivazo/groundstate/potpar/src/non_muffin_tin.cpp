/*
 * Builds the one-centre blocks of the Hamiltonian for one panel, atom by atom, by adding the
 * non-spherical and spherical corrections of the full potential to the muffin-tin parameters.
 * Radial integrals over products of bra wave, potential harmonic and ket wave are formed first,
 * then combined with Gaunt coefficients into head and tail blocks. The atoms are worked on in
 * parallel, each filling its own list, and the records are written afterwards in atom order. The
 * muffin-tin parameters and the QALP factors in the stage's arrays must be ready beforehand.
 */
#include "potpar/non_muffin_tin.h"
#include "potpar/complex_product.h"
#include "potpar/work_memory.h"

#include "augmented_waves.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/vector_extensions.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace potpar {

// Sizes are per atom, not per sort, and count (l, m) pairs: lmaxb = 2 and lmaxt = 4 give nb = 9
// and nt = 25.
OneCentreLayout one_centre_layout(const OrbitalSetup& s, int ipan) {
    OneCentreLayout out;
    out.norbs = s.norbs;
    out.nspin = s.nspin;
    out.nkap = s.nkap.at(static_cast<std::size_t>(ipan));
    for (int a = 0; a < s.natom(); ++a) {
        const SortOrbitals& so = s.sort_of_atom(a);
        out.nb.push_back((so.lmaxb + 1) * (so.lmaxb + 1));
        out.nt.push_back((so.lmaxt + 1) * (so.lmaxt + 1));
    }
    return out;
}

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt4Pi = 3.5449077018110318;

cplx i_power(int n) {
    static const cplx p[4] = {1.0, cplx(0.0, 1.0), -1.0, cplx(0.0, -1.0)};
    // The remainder of a negative n is negative in C++, so 4 is added before the second one: n =
    // −1 gives index 3, which is −i.
    return p[((n % 4) + 4) % 4];
}

// The two radial loops of every integral, out[i] = conj(x[i]) v[i] and
// f[i] = (xv[i] y[i]) r[i] r[i] dr[i] for i in [1, n).  The 256-bit forms
// take two points at a time with the operations of the complex product lane
// by lane (x_r y_r + (−x_i y_i), x_i y_r + x_r y_i, no fused multiply-add),
// so the same roundings.
void conj_times_plain(std::size_t n, const cplx* x, const cplx* v, cplx* out) {
    // Point 0 is left untouched here and in the integrand; the quadrature sets its own value
    // there.
    for (std::size_t i = 1; i < n; ++i) out[i] = product(std::conj(x[i]), v[i]);
}

void integrand_plain(std::size_t n, const cplx* xv, const cplx* y, const double* r, const double* dr, cplx* f) {
    for (std::size_t i = 1; i < n; ++i) f[i] = product(xv[i], y[i]) * r[i] * r[i] * dr[i];
}

#if defined(__GNUC__) && defined(__x86_64__)
// The functions below are compiled for AVX one by one through their target attribute, while the
// rest of the file is not, so they may be entered only after kernels::has_avx() has said yes.
#define SORVANE_NMT_AVX 1

__attribute__((target("avx"))) inline WidePair load2(const cplx* p) {
    // Copying through memcpy asks for no 32-byte alignment, which matters because the loops start
    // at point 1.
    WidePair w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// (x0 x1) (y0 y1) as complex products, two points at once.
__attribute__((target("avx"))) inline WidePair times2(WidePair x, WidePair y) {
    // yr repeats the real parts and yi the imaginary parts with the signs −, +. For (1 + 2i)(3 +
    // 4i) they are (3, 3) and (−4, 4), which gives 3 − 8 = −5 and 4 + 6 = 10.
    const WidePair yr = __builtin_shufflevector(y, y, 0, 0, 2, 2);
    const WidePair yi = __builtin_shufflevector(y, y, 1, 1, 3, 3) * WidePair{-1.0, 1.0, -1.0, 1.0};
    WidePair out;
    times(out, x, yr, yi);
    return out;
}

__attribute__((target("avx"))) void conj_times_wide(std::size_t n, const cplx* x, const cplx* v, cplx* out) {
    std::size_t i = 1;
    // Pairs start at point 1, and a point left over goes to the scalar loop: n = 5 takes (1, 2)
    // and (3, 4), n = 4 takes (1, 2) and then 3 alone.
    for (; i + 2 <= n; i += 2) {
        const WidePair w = times2(load2(x + i) * WidePair{1.0, -1.0, 1.0, -1.0}, load2(v + i));
        std::memcpy(static_cast<void*>(out + i), &w, sizeof w);
    }
    for (; i < n; ++i) out[i] = product(std::conj(x[i]), v[i]);
}

__attribute__((target("avx"))) void integrand_wide(std::size_t n, const cplx* xv, const cplx* y, const double* r,
                                                   const double* dr, cplx* f) {
    std::size_t i = 1;
    for (; i + 2 <= n; i += 2) {
        // Each radius fills both the real and the imaginary lane of its point. The factors are
        // applied one after the other, as in the plain form, because r·r·dr formed first would
        // round differently.
        const WidePair rr = {r[i], r[i], r[i + 1], r[i + 1]};
        const WidePair dd = {dr[i], dr[i], dr[i + 1], dr[i + 1]};
        const WidePair w = times2(load2(xv + i), load2(y + i)) * rr * rr * dd;
        std::memcpy(static_cast<void*>(f + i), &w, sizeof w);
    }
    for (; i < n; ++i) f[i] = product(xv[i], y[i]) * r[i] * r[i] * dr[i];
}
#endif

void conj_times(std::size_t n, const cplx* x, const cplx* v, cplx* out) {
#if defined(SORVANE_NMT_AVX)
    const bool wide = kernels::has_avx();
    if (wide) return conj_times_wide(n, x, v, out);
#endif
    conj_times_plain(n, x, v, out);
}

void integrand(std::size_t n, const cplx* xv, const cplx* y, const double* r, const double* dr, cplx* f) {
#if defined(SORVANE_NMT_AVX)
    const bool wide = kernels::has_avx();
    if (wide) return integrand_wide(n, xv, y, r, dr, f);
#endif
    integrand_plain(n, xv, y, r, dr, f);
}

}  // namespace

// Makes all blocks of panel ipan and puts them into the records, whose layout must already match
// the atoms' lmaxb and lmaxt.
void NMTPAR(const StageContext& ctx, const harmonics::GauntTable& gnt, OneCentreRecords& records, int ipan) {
    ctx.poll_abort();
    const OrbitalSetup& s = ctx.setup;
    const ParameterArrays& A = ctx.arrays;
    const int K = s.nkap.at(static_cast<std::size_t>(ipan));
    // The assembly looks up Gaunt coefficients for every l up to lmaxt, so a shorter table cannot
    // serve. Potential harmonics beyond the table are merely cut off, through lmaxv.
    if (gnt.lg < s.lmaxtmax)
        engine::stop_in("NMTPAR", {"The Gaunt table covers l up to " + std::to_string(gnt.lg) + ", the records need " +
                                   std::to_string(s.lmaxtmax) + "."});
    // The atoms' blocks are made side by side, each atom's into its own
    // list in the order of its records, and written in atom order
    // afterwards, as the atoms made one by one write them.  Each atom's
    // blocks are a few thousand integrals over its mesh.
    const int natom = s.natom();
    const auto n_blocks = static_cast<std::size_t>(s.norbs * s.nspin * K * K);
    // Both are doubles because these estimates can outgrow an int. The first steers the number of
    // threads, the second the memory charge.
    double products = 0.0, held = 0.0;
    for (int a = 0; a < natom; ++a) {
        const int t = s.atom_sort.at(static_cast<std::size_t>(a));
        const double l1 = ctx.sort(t).lmaxt + 1;
        products += 4.0 * l1 * l1 * std::max(ctx.potential.atoms.at(static_cast<std::size_t>(a)).nharm, 1) *
                    (ctx.sphere(t).mesh.nrad + 1) * static_cast<double>(n_blocks);
        const double nb = records.layout().nb[static_cast<std::size_t>(a)], nt = records.layout().nt[static_cast<std::size_t>(a)];
        // The four blocks hold nb² + 2 nb nt + nt² = (nb + nt)² elements; nb = 9 and nt = 25 give
        // 34² = 1156.
        held += (nb + nt) * (nb + nt) * static_cast<double>(n_blocks);
    }
    const int threads = engine::threads_for_work(products, natom);
    // ANMT (four blocks of (LMAXTMAX+1)² per harmonic) on each thread, the
    // blocks held until they are written, the augmented and the partial
    // waves.
    const engine::MemoryCharge work(
        ctx.memory,
        complex_megabytes(4.0 * (s.lmaxtmax + 1) * (s.lmaxtmax + 1) * nvharm(ctx) * threads + held) +
            augmented_waves_megabytes(ctx) + partial_waves_megabytes(ctx),
        "NMTPAR");
    // Each atom's mesh is checked and the waves of its sort are taken from
    // the stage's memo first, on this thread, atom by atom.
    std::vector<std::shared_ptr<const detail::AugmentedWaves>> atom_waves;
    for (int a = 0; a < natom; ++a) {
        const int t = s.atom_sort.at(static_cast<std::size_t>(a));
        const int n = ctx.sphere(t).mesh.nrad, nrad = ctx.potential.atoms.at(static_cast<std::size_t>(a)).nrad;
        // The potential is read on the sphere's mesh up to point n, so it needs at least n
        // intervals; more do no harm. The check comes before any thread starts.
        if (nrad < n)
            engine::stop_in("NMTPAR", {"Full potential of atom " + std::to_string(a + 1) + " has " + std::to_string(nrad) +
                                       " mesh intervals, the sphere " + std::to_string(n) + "."});
        atom_waves.push_back(detail::shared_augmented_waves(ctx, t, ipan));
    }
    // The outer list has its full size before the threads start, so each atom can fill its own
    // entry without a lock.
    std::vector<std::vector<OneCentreBlocks>> made(static_cast<std::size_t>(natom));
    // These are chars and not a vector of bool, whose flags share words: two threads marking
    // neighbouring atoms would then write the same memory.
    std::vector<char> done(static_cast<std::size_t>(natom), 0);
    const auto atom_blocks = [&](int a) {
        std::vector<OneCentreBlocks>& mine = made[static_cast<std::size_t>(a)];
        mine.reserve(n_blocks);
        const int t = s.atom_sort.at(static_cast<std::size_t>(a));
        const SortOrbitals& so = ctx.sort(t);
        const SortSphere& sp = ctx.sphere(t);
        const AtomPotential& v = ctx.potential.atoms.at(static_cast<std::size_t>(a));
        const int n = sp.mesh.nrad;
        const auto np = static_cast<std::size_t>(n + 1);
        // Capping lmaxv keeps both the integrals and the assembly inside the Gaunt table.
        const int lmax = so.lmaxt, lmaxv = std::min(so.lmaxv, gnt.lg);
        const detail::AugmentedWaves& w = *atom_waves[static_cast<std::size_t>(a)];
        std::vector<cplx> f(np), xv_head(np), xv_tail(np);
        auto simpson = [&]() {
            // The integrand loops begin at point 1, so this element would otherwise be left unset
            // by them.
            f[0] = 0.0;  // r_0 = 0
            return radial::csimpson_total(sp.mesh.h, f);
        };
        // At least one slot is kept, so that the array is not empty for a potential without
        // harmonics.
        const int nharm = std::max(v.nharm, 1);
        // anmt(c, l, l', e)
        std::vector<cplx> anmt(static_cast<std::size_t>(4 * (lmax + 1) * (lmax + 1) * nharm));
        auto AN = [&](int c, int l, int lp, int e) -> cplx& {
            // The combination c runs fastest, then l, l' and the harmonic: with lmax = 2, (c, l,
            // l', e) = (1, 2, 1, 0) lies at 1 + 4·(2 + 3·1) = 21.
            return anmt[static_cast<std::size_t>(c + 4 * (l + (lmax + 1) * (lp + (lmax + 1) * e)))];
        };
        std::vector<cplx> bsph(static_cast<std::size_t>(4 * (lmax + 1)));
        std::vector<double> gsph(np, 0.0);
        for (int b = 0; b < s.norbs; ++b)
            for (int s1 = 0; s1 < s.nspin; ++s1) {
                // Orbital block 0 couples a spin with itself; any other block pairs it with the
                // opposite one, 0 with 1 and 1 with 0 when nspin = 2.
                const int s2 = b == 0 ? s1 : s.nspin - 1 - s1;
                // The spin-off-diagonal potential enters the bra-up/ket-down
                // pair with −√2 and the bra-down/ket-up pair with +√2.
                const double g = b == 0 ? 1.0 : (s1 == 0 ? -kSqrt2 : kSqrt2);
                for (int i = 0; i <= n; ++i) {
                    const auto iu = static_cast<std::size_t>(i);
                    // Dividing by √4π turns the l = 0 coefficient into the spherical potential, as
                    // Y_00 = 1/√4π. The result already carries one factor r, like rv, to which it
                    // is added.
                    gsph[iu] = (i == 0 || s2 != s1) ? 0.0
                                                    : sp.mesh.r[iu] * v.at(i, 0, s1, 0).real() / kSqrt4Pi +
                                                          sp.rv.at(static_cast<std::size_t>(s1))[iu];
                }
                for (int k1 = 0; k1 < K; ++k1)
                    for (int k2 = 0; k2 < K; ++k2) {
                        // The four combinations: bra (head/tail), ket (head/tail), factor.
                        auto bra = [&](int c, int l) { return c == 0 || c == 2 ? &w.head[w.at(0, l, k1, s1)] : &w.tail[w.at(0, l, k1, s1)]; };
                        // So c = 0 is head with head, 1 bra tail with ket head, 2 bra head with
                        // ket tail, and 3 tail with tail; the assembly puts them into HH, JH, HJ
                        // and JJ.
                        auto ket = [&](int c, int lp) { return c == 0 || c == 1 ? &w.head[w.at(0, lp, k2, s2)] : &w.tail[w.at(0, lp, k2, s2)]; };
                        auto factor = [&](int c, int l, int lp) {
                            // Each tail brings the QALP of its own l, so only c = 3 carries both
                            // factors.
                            const double ql = A.QALP(l, t), qlp = A.QALP(lp, t);
                            return c == 0 ? 1.0 : c == 1 ? ql : c == 2 ? qlp : ql * qlp;
                        };
                        // A head exists only for a basis orbital, while tails are taken for every
                        // l; tail with tail is therefore never skipped.
                        auto allowed = [&](int c, bool hb, bool hk) {
                            return c == 0 ? hb && hk : c == 1 ? hk : c == 2 ? hb : true;
                        };
                        // Radial integrals with every present harmonic. The bra's
                        // product with the potential harmonic serves every ket.
                        std::fill(anmt.begin(), anmt.end(), cplx{});
                        for (int l = 0; l <= lmax; ++l) {
                            const bool hb = s.is_atom_basis(l, a, k1, ipan);
                            for (int l2 = 0; l2 <= std::min(l + lmax, lmaxv); ++l2)
                                for (int m2 = -l2; m2 <= l2; ++m2) {
                                    const int e = v.harmonic(l2 * (l2 + 1) + m2);
                                    // A negative index marks a harmonic that the potential does
                                    // not have.
                                    if (e < 0) continue;
                                    // These flags hide the outer list of the same name. They tell
                                    // whether xv_head and xv_tail belong to the present l and
                                    // harmonic, and so start anew for each harmonic.
                                    bool made[2] = {false, false};
                                    // Steps of two keep l + l2 + l' even, since the Gaunt
                                    // coefficients vanish otherwise: l = 1 and l2 = 2 leave l' = 1
                                    // and 3.
                                    for (int lp = std::abs(l - l2); lp <= std::min(l + l2, lmax); lp += 2) {
                                        const bool hk = s.is_atom_basis(lp, a, k2, ipan);
                                        for (int c = 0; c < 4; ++c) {
                                            if (!allowed(c, hb, hk)) continue;
                                            const cplx* x = bra(c, l);
                                            const cplx* y = ket(c, lp);
                                            // The spherical harmonic of the spin-diagonal potential is
                                            // already in the muffin-tin parameters: no integral.
                                            cplx val = 0.0;
                                            // For opposite spins the spherical harmonic has no
                                            // muffin-tin counterpart, so there it is integrated
                                            // like the others.
                                            if (s2 != s1 || e != 0) {
                                                const int side = c == 0 || c == 2 ? 0 : 1;
                                                std::vector<cplx>& xv = side == 0 ? xv_head : xv_tail;
                                                if (!made[side]) {
                                                    conj_times(np, x, v.points(e, s2, b), xv.data());
                                                    made[side] = true;
                                                }
                                                integrand(np, xv.data(), y, sp.mesh.r.data(), sp.mesh.dr.data(), f.data());
                                                val = g * factor(c, l, lp) * simpson();
                                            }
                                            if (s.method == 1) {
                                                const double sa = so.sasa, sm = sp.smt();
                                                val += g * (sa * sa * sa - sm * sm * sm) / 3.0 * v.at(n, e, s2, b) *
                                                       std::conj(x[static_cast<std::size_t>(n)]) * y[static_cast<std::size_t>(n)];
                                            }
                                            AN(c, l, lp, e) = val;
                                        }
                                    }
                                }
                        }
                        // Spherical correction.
                        std::fill(bsph.begin(), bsph.end(), cplx{});
                        // A spherical potential couples only equal l, hence one index instead of
                        // two. For opposite spins gsph is zero and bsph stays cleared.
                        if (s2 == s1)
                            for (int l = 0; l <= lmax; ++l) {
                                const bool hb = s.is_atom_basis(l, a, k1, ipan), hk = s.is_atom_basis(l, a, k2, ipan);
                                for (int c = 0; c < 4; ++c) {
                                    if (!allowed(c, hb, hk)) continue;
                                    const cplx* x = bra(c, l);
                                    const cplx* y = ket(c, l);
                                    // A single r stands here where the other integrals have r²,
                                    // because gsph holds the other one.
                                    for (std::size_t i = 1; i < np; ++i)
                                        f[i] = product(std::conj(x[i]) * gsph[i], y[i]) * sp.mesh.r[i] * sp.mesh.dr[i];
                                    bsph[static_cast<std::size_t>(c + 4 * l)] = g * factor(c, l, l) * simpson();
                                }
                            }
                        // Assembly.
                        OneCentreBlocks& blk = mine.emplace_back();
                        // The assembly only adds to the blocks, so they have to start from zero.
                        // They are appended in the order b, s1, k1, k2, on which the writing
                        // relies.
                        blk.resize(records.layout().nb[static_cast<std::size_t>(a)],
                                   records.layout().nt[static_cast<std::size_t>(a)]);
                        // The overlap terms are weighted with the energy of the ket's kappa, not
                        // the bra's.
                        const cplx E = s.ek(k2, ipan);
                        for (int l = 0; l <= lmax; ++l)
                            for (int lp = 0; lp <= lmax; ++lp) {
                                const bool hb = s.is_atom_basis(l, a, k1, ipan), hk = s.is_atom_basis(lp, a, k2, ipan);
                                // Rows or columns belonging to heads number only nb, so an l above
                                // lmaxb must not reach them.
                                const bool rb = l <= so.lmaxb, cb = lp <= so.lmaxb;
                                for (int m = -l; m <= l; ++m)
                                    for (int mp = -lp; mp <= lp; ++mp) {
                                        const int L = l * (l + 1) + m, Lp = lp * (lp + 1) + mp;
                                        // The muffin-tin parameters and the spherical correction
                                        // do not depend on m and enter on the diagonal only, once
                                        // for each m.
                                        if (L == Lp && s2 == s1) {
                                            const double q = A.QALP(l, t);
                                            auto B = [&](int c) { return bsph[static_cast<std::size_t>(c + 4 * l)]; };
                                            if (hb && hk)
                                                blk.HH(L, L) += A.HHH(k1, k2, l, t, s1) + B(0) + E * A.ENHH(k1, k2, l, t);
                                            if (hk) blk.JH(L, L) += A.HJH(k1, k2, l, t, s1) + B(1) + q * E * A.ENJH(k1, k2, l, t);
                                            if (hb) blk.HJ(L, L) += A.HHJ(k1, k2, l, t, s1) + B(2) + q * E * A.ENHJ(k1, k2, l, t);
                                            blk.JJ(L, L) += A.HJJ(k1, k2, l, t, s1) + B(3) + q * q * E * A.ENJJ(k1, k2, l, t);
                                        }
                                        // The angular integral of conj(Y_lm) Y_l2m2 Y_l'm'
                                        // vanishes unless m = m2 + m', so at most one m2 of each
                                        // l2 contributes.
                                        const int m2 = m - mp;
                                        for (int l2 = std::abs(l - lp); l2 <= std::min(l + lp, lmaxv); l2 += 2) {
                                            if (std::abs(m2) > l2) continue;
                                            const int e = v.harmonic(l2 * (l2 + 1) + m2);
                                            if (e < 0) continue;
                                            // Within one (l, l') l2 keeps its parity, so l2 / 2
                                            // numbers its values without gaps: 1, 3 become 0, 1.
                                            // The exponent is even, so the phase is a sign: l = l'
                                            // = 1 gives +1 for l2 = 0 and −1 for l2 = 2.
                                            const cplx wgt = gnt(l2 / 2, L + 1, Lp + 1) * i_power(l2 - l + lp);
                                            if (hb && hk && rb && cb) blk.HH(L, Lp) += wgt * AN(0, l, lp, e);
                                            if (hk && cb) blk.JH(L, Lp) += wgt * AN(1, l, lp, e);
                                            if (hb && rb) blk.HJ(L, Lp) += wgt * AN(2, l, lp, e);
                                            blk.JJ(L, Lp) += wgt * AN(3, l, lp, e);
                                        }
                                    }
                            }
                    }
            }
        // Set last, so an atom whose work was broken off by an exception never counts as finished.
        done[static_cast<std::size_t>(a)] = 1;
    };
    // Written in the order of the atoms, each atom's records in the order made.
    const auto write = [&] {
        // Stops at the first unfinished atom: if atom 2 failed while 0, 1 and 3 were finished,
        // only 0 and 1 are written.
        for (int a = 0; a < natom && done[static_cast<std::size_t>(a)]; ++a) {
            std::size_t i = 0;
            // The loops must nest exactly as in atom_blocks, since i simply counts through the
            // list and carries no labels.
            for (int b = 0; b < s.norbs; ++b)
                for (int s1 = 0; s1 < s.nspin; ++s1)
                    for (int k1 = 0; k1 < K; ++k1)
                        for (int k2 = 0; k2 < K; ++k2) records.put(b, s1, a, k1, k2, made[static_cast<std::size_t>(a)][i++]);
            // The blocks of an atom are dropped as soon as they are written, which also keeps them
            // from being held until the last atom.
            made[static_cast<std::size_t>(a)].clear();
        }
    };
    try {
        engine::parallel_points(natom, threads, [&](int a, int) { atom_blocks(a); });
    } catch (...) {
        // The atoms before the one that stopped the stage leave their
        // records, as they would one by one.
        write();
        throw;
    }
    write();
    // The records have just been made afresh from the potential, so neither addition is in them
    // yet.
    records.spin_orbit_added = false;
    records.hubbard_added = false;
}

}  // namespace potpar
