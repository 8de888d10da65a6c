#pragma once
// The l-resolved weight of one eigenstate inside the spheres, per pair of
// tail energies: the one-centre part of its norm, split by sort and l.

#include "potpar/complex_product.h"
#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"

#include <algorithm>
#include <cstddef>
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
    std::vector<const cplx*> head, tail;    // per tail energy, the bra
    std::vector<const cplx*> head2, tail2;  // and the ket
    std::vector<char> basis;              // per (l, tail energy)
};

// The overlaps (k1, k2, l ≤ lmax) of sort t, panel p, spin s of one of the
// sphere tables, with their strides: the table is checked once at its
// largest indices, then read without checks.  Without any l (lmax < 0)
// nothing may be read.
struct SphereOverlaps {
    const cplx* at = nullptr;
    std::size_t k2 = 0, l = 0;
    SphereOverlaps(const zivazo::Grid<cplx, 7>& g, int nk, int lmax, int t, int p, int s) {
        if (lmax < 0) return;
        k2 = static_cast<std::size_t>(g.extent(0));
        l = k2 * static_cast<std::size_t>(g.extent(1));
        const std::size_t last = static_cast<std::size_t>(nk - 1) * (1 + k2) + l * static_cast<std::size_t>(lmax);
        at = &g(nk - 1, nk - 1, lmax, t, p, s, 0) - last;
    }
    cplx operator()(int k1, int k2_, int l_) const {
        return at[static_cast<std::size_t>(k1) + k2 * static_cast<std::size_t>(k2_) + l * static_cast<std::size_t>(l_)];
    }
};

namespace detail {
// The sums over m of one l for a pair of tail energies: c1, t1 the head
// and tail coefficients of the first, c2, t2 of the second, lm from first
// to last (excluded).  H1, H2: whether the head of each is an orbital; the
// products with a head that is not are left out.
struct BandLSumTerms {
    const cplx *c1, *t1, *c2, *t2;
    int first, last;

    template <bool H1, bool H2>
    void add(cplx& sbb, cplx& sbv, cplx& svb, cplx& svv) const {
        for (int L = first; L < last; ++L) {
            const std::size_t uL = static_cast<std::size_t>(L);
            const cplx v1 = std::conj(t1[uL]), v2 = t2[uL];
            add_product(svv, v1, v2);
            if constexpr (H2) add_product(svb, v1, c2[uL]);
            if constexpr (H1) {
                const cplx b1 = std::conj(c1[uL]);
                add_product(sbv, b1, v2);
                if constexpr (H2) add_product(sbb, b1, c2[uL]);
            }
        }
    }
};
}  // namespace detail

// The l-resolved sphere overlap of two coefficient sets, a bra (conjugated
// here) and a ket: head1, tail1 and head2, tail2 are callables (atom, kappa)
// giving the coefficients of lm = 1, 2, ... (lm = l(l+1) + m + 1) of one
// orbital, contiguous; put(l, sort, k1, k2, w) receives the sums.  The head
// coefficients of an l that is no orbital of tail energy kappa are not read.
// With bra and ket one eigenstate this is its one-centre norm; the lattice
// Green function's states take their left vector as the bra.
template <class Head1, class Tail1, class Head2, class Tail2, class Put>
void band_lsum_pair(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const Head1& head1,
                    const Tail1& tail1, const Head2& head2, const Tail2& tail2, const Put& put, BandLSumWork& work) {
    const int p = ipan - 1, s = sigma - 1;
    const int nk = setup.nkap.at(static_cast<std::size_t>(p));
    const std::size_t unk = static_cast<std::size_t>(nk);
    // Per sort: the sums over its atoms and m of conj(c1)·c2 for the four
    // products head-head, head-tail, tail-head and tail-tail, (l, k1, k2).
    std::vector<cplx>&bb = work.bb, &bv = work.bv, &vb = work.vb, &vv = work.vv;
    work.head.resize(unk);
    work.tail.resize(unk);
    work.head2.resize(unk);
    work.tail2.resize(unk);
    for (int t = 0; t < setup.nsort(); ++t) {
        const SortOrbitals& so = setup.sorts[static_cast<std::size_t>(t)];
        if (so.lmaxt < 0) continue;
        const std::size_t n = static_cast<std::size_t>(so.lmaxt + 1) * unk * unk;
        bb.assign(n, cplx{}), bv.assign(n, cplx{}), vb.assign(n, cplx{}), vv.assign(n, cplx{});
        const auto at = [&](int l, int k1, int k2) { return static_cast<std::size_t>(l + (so.lmaxt + 1) * (k1 + nk * k2)); };
        work.basis.resize(static_cast<std::size_t>(so.lmaxt + 1) * unk);
        const auto in_basis = [&](int l, int k) { return work.basis[static_cast<std::size_t>(k + nk * l)] != 0; };
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k = 0; k < nk; ++k) work.basis[static_cast<std::size_t>(k + nk * l)] = setup.is_basis(l, t, k, p);
        int atoms = 0;
        for (int atom = 0; atom < setup.natom(); ++atom) {
            if (setup.atom_sort[static_cast<std::size_t>(atom)] != t) continue;
            ++atoms;
            for (int k = 0; k < nk; ++k) {
                work.head[static_cast<std::size_t>(k)] = head1(atom + 1, k + 1);
                work.tail[static_cast<std::size_t>(k)] = tail1(atom + 1, k + 1);
                work.head2[static_cast<std::size_t>(k)] = head2(atom + 1, k + 1);
                work.tail2[static_cast<std::size_t>(k)] = tail2(atom + 1, k + 1);
            }
            for (int l = 0; l <= so.lmaxt; ++l) {
                const int first = l * l, last = (l + 1) * (l + 1);
                // Each sum runs over the atoms and m in turn; the products
                // with a head that is no orbital are left out, their sums
                // are never read.
                for (int k1 = 0; k1 < nk; ++k1) {
                    const std::size_t u1 = static_cast<std::size_t>(k1);
                    const bool h1 = in_basis(l, k1);
                    const cplx* c1 = work.head[u1];
                    const cplx* t1 = work.tail[u1];
                    for (int k2 = 0; k2 < nk; ++k2) {
                        const std::size_t u2 = static_cast<std::size_t>(k2);
                        const bool h2 = in_basis(l, k2);
                        const cplx* c2 = work.head2[u2];
                        const cplx* t2 = work.tail2[u2];
                        const std::size_t i = at(l, k1, k2);
                        cplx sbb = bb[i], sbv = bv[i], svb = vb[i], svv = vv[i];
                        // One loop per kind of pair, so that none tests the
                        // heads at every m.
                        const detail::BandLSumTerms terms{c1, t1, c2, t2, first, last};
                        if (h1 && h2)
                            terms.add<true, true>(sbb, sbv, svb, svv);
                        else if (h1)
                            terms.add<true, false>(sbb, sbv, svb, svv);
                        else if (h2)
                            terms.add<false, true>(sbb, sbv, svb, svv);
                        else
                            terms.add<false, false>(sbb, sbv, svb, svv);
                        bb[i] = sbb, bv[i] = sbv, vb[i] = svb, vv[i] = svv;
                    }
                }
            }
        }
        if (atoms == 0) continue;
        // Inside the sphere the state is Σ heads − Σ one-centre tails, so the
        // cross terms enter with a minus sign.
        // The head tables go as far as the heads do.
        const int lh = std::min(so.lmaxt, so.lmaxb);
        const SphereOverlaps jj(a.SPJJ, nk, so.lmaxt, t, p, s), hh(a.SPHH, nk, lh, t, p, s), hj(a.SPHJ, nk, lh, t, p, s),
            jh(a.SPJH, nk, lh, t, p, s);
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k1 = 0; k1 < nk; ++k1)
                for (int k2 = 0; k2 < nk; ++k2) {
                    const std::size_t i = at(l, k1, k2);
                    const bool h1 = in_basis(l, k1), h2 = in_basis(l, k2);
                    cplx w = product(jj(k1, k2, l), vv[i]);
                    if (h1 && h2) w += product(hh(k1, k2, l), bb[i]);
                    if (h1) w -= product(hj(k1, k2, l), bv[i]);
                    if (h2) w -= product(jh(k1, k2, l), vb[i]);
                    put(l, t + 1, k1 + 1, k2 + 1, w / static_cast<double>(atoms));
                }
    }
}

// LIB_BANDLSUM with the coefficients and the receiver as callables: the
// one-centre norm of one state, the form for the loops over every state of
// every k-point.
template <class Head, class Tail, class Put>
void band_lsum(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const Head& head,
               const Tail& tail, const Put& put, BandLSumWork& work) {
    band_lsum_pair(setup, a, ipan, sigma, head, tail, head, tail, put, work);
}

}  // namespace potpar
