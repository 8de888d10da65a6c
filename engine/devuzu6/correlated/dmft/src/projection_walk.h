#pragma once
// The walk over the band states' projections that the local matrices of
// the correlated shells share: records unpacked to band rows, and every
// (spin pair, tail pair, shell) block a band state adds to.

#include "dmft_pass/local_levels.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <numbers>
#include <string>

namespace devuzu6::detail {

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

inline int sort_of(const PassSettings& s, int atom) { return s.atom_sort[at(atom - 1)]; }
inline int lmaxb_of(const PassSettings& s, int atom) { return s.sort_lmaxb[at(sort_of(s, atom) - 1)]; }
inline bool correlated_atom(const PassSettings& s, int atom) {
    return s.correlated_atom[at(atom - 1)] != 0 && lmaxb_of(s, atom) >= 0;
}

// A block (c, o) of a local-matrix set: row spin, column spin and the
// storage factor of its elements.
struct SpinPair {
    int c = 1, o = 1, row = 1, col = 1;
    double phi = 1.0;
};
inline SpinPair spin_pair(int nspin, int c, int o) {
    SpinPair p{c, o, c, o == 1 ? c : nspin - c + 1, 1.0};
    if (o == 2) p.phi = c == 1 ? std::numbers::sqrt2 : -std::numbers::sqrt2;
    return p;
}

// The four record vectors of one band, unpacked to rows of the k-matrix.
struct BandRows {
    std::vector<cplx> u1, u2, u3, u4;
    explicit BandRows(int order) : u1(at(order)), u2(u1), u3(u1), u4(u1) {}
};

inline void unpack(const char* routine, const ProjectionSums& in, const ProjectionRecord& r, int v, BandRows& u) {
    const PassSettings& s = *in.settings;
    std::size_t p = 0;
    for (int kap = 1; kap <= s.nkap; ++kap)
        for (int a = 1; a <= s.natom; ++a) {
            if (!correlated_atom(s, a)) continue;
            for (int l = 0; l <= lmaxb_of(s, a); ++l) {
                if (!s.correlated_shell(l, a) || !s.basis_channel(l, a, kap)) continue;
                for (int m = -l; m <= l; ++m, ++p) {
                    if (p >= r.xh.size() || p >= r.lh.size() || (in.method > 0 && (p >= r.xt.size() || p >= r.lt.size())))
                        engine::stop_in(routine, {" A projection record holds " + std::to_string(r.xh.size()) +
                                                       " values, the correlated orbitals need more."});
                    const std::size_t q = at(in.layout->idxbas(l, m, a, kap, v) - 1);
                    u.u1[q] = r.xh[p];
                    u.u2[q] = r.lh[p];
                    if (in.method > 0) {
                        u.u3[q] = r.xt[p];
                        u.u4[q] = r.lt[p];
                    }
                }
            }
        }
}


// The block of one band state's contribution.
struct ShellElements {
    int k = 1, n = 1;
    SpinPair pair;
    int atom = 1, l = 0, sort = 1, k1 = 1, k2 = 1;
};
// Rows of the element's orbitals and its place in the set.
struct ElementAt {
    std::size_t p1 = 0, p2 = 0, x = 0;
};

// Every element (m1, m2) of the correlated shells that band state n of
// k-point k adds to, for the records of energy index ie: f(k, n, pair, a,
// l, sort, p1, p2, u, x) with p1, p2 the 0-based band rows of the element's
// row and column orbitals (both channels in the basis), u the band's
// unpacked vectors and x the element's place in a set of `shape`.  The
// channel pairs run over both tails (k1, k2), their rows through p1 and p2.
template <class F>
void walk_shell_elements(const char* routine, const ProjectionSums& in, const numkernels::LocalMatrixShape& shape, int ie, F&& f) {
    const PassSettings& s = *in.settings;
    const PassLayout& lay = *in.layout;
    const int nspin = s.nspin, norbs = s.norbs, order = lay.order(), mb = order / nspin;
    for (int k = 1; k <= static_cast<int>(in.wkpt.size()); ++k)
        for (int sp = 1; sp <= nspin; ++sp)
            for (int i = 1; i <= mb; ++i) {
                BandRows u(order);
                for (int vv = 1; vv <= norbs; ++vv) {
                    const int v = norbs == 1 ? sp : vv;
                    unpack(routine, in, in.record(i, sp, v, k, ie), v, u);
                }
                const int n = nspin * (i - 1) + sp;
                for (int o = 1; o <= norbs; ++o)
                    for (int c = (norbs == 1 ? sp : 1); c <= (norbs == 1 ? sp : nspin); ++c) {
                        const SpinPair pr = spin_pair(nspin, c, o);
                        for (int k1 = 1; k1 <= s.nkap; ++k1)
                            for (int k2 = 1; k2 <= s.nkap; ++k2)
                                for (int a = 1; a <= s.natom; ++a) {
                                    if (!correlated_atom(s, a)) continue;
                                    for (int l = 0; l <= lmaxb_of(s, a); ++l) {
                                        if (!s.correlated_shell(l, a) || !s.basis_channel(l, a, k1) ||
                                            !s.basis_channel(l, a, k2))
                                            continue;
                                        ShellElements el{k, n, pr, a, l, sort_of(s, a), k1, k2};
                                        f(el, u, [&](int m1, int m2) {
                                            return ElementAt{at(lay.idxbas(l, m1, a, k1, pr.row) - 1),
                                                             at(lay.idxbas(l, m2, a, k2, pr.col) - 1),
                                                             shape.index(harmonics::lblock_index(l, m1, m2), a, c, o)};
                                        });
                                    }
                                }
                    }
            }
}

}  // namespace devuzu6::detail
