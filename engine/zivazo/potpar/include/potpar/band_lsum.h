#pragma once
// The l-resolved weight of one eigenstate inside the spheres, per pair of
// tail energies: the one-centre part of its norm, split by sort and l.

#include "potpar/complex_product.h"
#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"

#include <functional>
#include <vector>

namespace potpar {

// The one-centre coefficients of one eigenstate for one orbital spin, every
// index from 1: `head`(lm, atom, kappa) of the basis orbitals (heads) and
// `tail`(lm, atom, kappa) of the one-centre expansion of the tails.
struct StateCoefficients {
    std::function<cplx(int lm, int atom, int kappa)> head, tail;
};

// LIB_BANDLSUM: calls put(l, sort, k1, k2, w) for every sort with lmaxt ≥ 0
// (sort from 1), l = 0..lmaxt and k1, k2 = 1..nkap of panel `ipan` (from 1)
// with the weight of the state on the orbitals of tail energies k1 and k2,
// summed over m and the atoms of the sort, per atom of the sort.  `sigma`
// (from 1) is the orbital spin whose radial functions are used; the
// overlaps are the spin-diagonal sphere integrals of the panel.
void LIB_BANDLSUM(const OrbitalSetup& setup, const ParameterArrays& arrays, int ipan, int sigma,
                  const StateCoefficients& c, const std::function<void(int l, int sort, int k1, int k2, cplx w)>& put);

// The sums of one sort, kept between calls so that a loop over the states
// allocates them once.
struct BandLSumWork {
    std::vector<cplx> bb, bv, vb, vv;
    std::vector<cplx> head, tail;  // per tail energy
    std::vector<char> basis;
};

// LIB_BANDLSUM with the coefficients and the receiver as any callables
// head(lm, atom, kappa), tail(lm, atom, kappa), put(l, sort, k1, k2, w): the
// form for the loops over every state of every k-point.
template <class Head, class Tail, class Put>
void band_lsum(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const Head& head,
               const Tail& tail, const Put& put, BandLSumWork& work) {
    const int p = ipan - 1, s = sigma - 1;
    const int nk = setup.nkap.at(static_cast<std::size_t>(p));
    // Per sort: Σ over its atoms and m of conj(c1)·c2 for the four products
    // head-head, head-tail, tail-head and tail-tail, (l, k1, k2).
    std::vector<cplx>&bb = work.bb, &bv = work.bv, &vb = work.vb, &vv = work.vv;
    work.head.resize(static_cast<std::size_t>(nk));
    work.tail.resize(static_cast<std::size_t>(nk));
    work.basis.resize(static_cast<std::size_t>(nk));
    for (int t = 0; t < setup.nsort(); ++t) {
        const SortOrbitals& so = setup.sorts[static_cast<std::size_t>(t)];
        if (so.lmaxt < 0) continue;
        const std::size_t n = static_cast<std::size_t>(so.lmaxt + 1) * nk * nk;
        bb.assign(n, cplx{}), bv.assign(n, cplx{}), vb.assign(n, cplx{}), vv.assign(n, cplx{});
        const auto at = [&](int l, int k1, int k2) { return static_cast<std::size_t>(l + (so.lmaxt + 1) * (k1 + nk * k2)); };
        int atoms = 0;
        for (int atom = 0; atom < setup.natom(); ++atom) {
            if (setup.atom_sort[static_cast<std::size_t>(atom)] != t) continue;
            ++atoms;
            for (int l = 0; l <= so.lmaxt; ++l) {
                for (int k = 0; k < nk; ++k) work.basis[static_cast<std::size_t>(k)] = setup.is_basis(l, t, k, p);
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    // The coefficients of every tail energy, fetched once.
                    for (int k = 0; k < nk; ++k) {
                        const std::size_t uk = static_cast<std::size_t>(k);
                        work.head[uk] = work.basis[uk] ? head(lm, atom + 1, k + 1) : cplx{};
                        work.tail[uk] = tail(lm, atom + 1, k + 1);
                    }
                    for (int k1 = 0; k1 < nk; ++k1) {
                        const std::size_t u1 = static_cast<std::size_t>(k1);
                        const cplx b1 = work.basis[u1] ? std::conj(work.head[u1]) : cplx{};
                        const cplx v1 = std::conj(work.tail[u1]);
                        for (int k2 = 0; k2 < nk; ++k2) {
                            const std::size_t u2 = static_cast<std::size_t>(k2);
                            const cplx b2 = work.head[u2];
                            const cplx v2 = work.tail[u2];
                            const std::size_t i = at(l, k1, k2);
                            add_product(bb[i], b1, b2), add_product(bv[i], b1, v2);
                            add_product(vb[i], v1, b2), add_product(vv[i], v1, v2);
                        }
                    }
                }
            }
        }
        if (atoms == 0) continue;
        // Inside the sphere the state is Σ heads − Σ one-centre tails, so the
        // cross terms enter with a minus sign.
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k1 = 0; k1 < nk; ++k1)
                for (int k2 = 0; k2 < nk; ++k2) {
                    const std::size_t i = at(l, k1, k2);
                    const bool h1 = setup.is_basis(l, t, k1, p), h2 = setup.is_basis(l, t, k2, p);
                    cplx w = a.SPJJ(k1, k2, l, t, p, s, 0) * vv[i];
                    if (h1 && h2) w += a.SPHH(k1, k2, l, t, p, s, 0) * bb[i];
                    if (h1) w -= a.SPHJ(k1, k2, l, t, p, s, 0) * bv[i];
                    if (h2) w -= a.SPJH(k1, k2, l, t, p, s, 0) * vb[i];
                    put(l, t + 1, k1 + 1, k2 + 1, w / static_cast<double>(atoms));
                }
    }
}

}  // namespace potpar
