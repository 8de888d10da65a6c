/*
 * Adds the poles of a rational self-energy to a k-point's matrices as auxiliary states that follow
 * the LMTO functions in each spin block. It first lists the correlated channels with poles and the
 * basis orbitals, then for each spin pair projects the orbitals on the channels' partial waves and
 * contracts them with the right and left couplings. Finally it writes the pole levels and scales
 * on the auxiliary block and the couplings on the rows and columns beside it. The matrices must
 * already have the enlarged order, and entries of the LMTO functions among themselves are not
 * touched.
 */
#include "lmtopar/pole_blocks.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"

#include <numbers>
#include <string>
#include <vector>

namespace devuzu6 {
namespace {

std::size_t sz(int i) { return static_cast<std::size_t>(i); }

int lmaxb_of(const PassSettings& s, int atom) { return s.sort_lmaxb[sz(s.atom_sort[sz(atom - 1)] - 1)]; }

// A correlated channel with poles: its first auxiliary state (counted from 0
// after the block's LMTO functions) and whether some tail energy has it in
// the basis.
struct PoleChannel {
    // offset is the running count of states of the channels before this one: after a first channel
    // with l = 2 and two poles, the next one starts at 5 * 2 = 10.
    int atom, l, npol, offset;
    bool in_basis;
};

// An LMTO orbital of the basis with its position n in a spin block (from 1).
struct BasisOrbital {
    int l, m, atom, tail, n;
};

}  // namespace

void VUR_MATLMT(const PassSettings& s, const PassLayout& layout, const PartialWaveCoefficients& phi,
                const StructureConstants& sk, const RationalSigma& sigma, double ef, KPointMatrices& km,
                const std::function<void()>& check_abort, engine::MemoryBook* memory) {
    if (check_abort) check_abort();
    if (s.norbs < 1) return;
    std::vector<PoleChannel> channels;
    int naux = 0;
    for (int a = 1; a <= s.natom; ++a) {
        if (s.correlated_atom[sz(a - 1)] == 0) continue;
        for (int l = 0; l <= lmaxb_of(s, a); ++l) {
            if (!s.correlated_shell(l, a)) continue;
            // Without an npol function no channel has poles, and the routine returns below with
            // the matrices unchanged.
            const int npol = s.npol ? s.npol(l, a) : 0;
            if (npol <= 0) continue;
            bool in_basis = false;
            for (int t = 1; t <= s.nkap; ++t) in_basis = in_basis || s.basis_channel(l, a, t);
            // A channel outside the basis is listed as well, because its states still take up
            // places in the numbering; only the writing of its blocks is skipped.
            channels.push_back({a, l, npol, naux, in_basis});
            naux += (2 * l + 1) * npol;
        }
    }
    if (channels.empty()) return;
    const int order = layout.order(), block = s.nbas + layout.nextra();
    // The count made here must equal the layout's extra states exactly. A mismatch would shift the
    // auxiliary positions or write past the matrices.
    if (naux != layout.nextra() || km.k.size() != sz(order) * sz(order) || km.o.size() != km.k.size())
        engine::stop_in("VUR_MATLMT", {" The k-point matrices have no room for the " + std::to_string(naux) +
                                       " auxiliary states per spin of the poles."});
    // The test comes after the early returns, so the coefficients are required only when there are
    // poles to couple.
    if (!phi.head || !phi.tail || !phi.tail_scale)
        engine::stop_in("VUR_MATLMT", {" The coupling of the poles needs the partial-wave coefficients of the heads and tails."});

    std::vector<BasisOrbital> orbitals;
    for (int t = 1; t <= s.nkap; ++t)
        for (int a = 1; a <= s.natom; ++a)
            for (int l = 0; l <= lmaxb_of(s, a); ++l) {
                if (!s.basis_channel(l, a, t)) continue;
                // The position is taken for spin 1 and serves both spins; the spin block's shift
                // is added when the matrices are written.
                for (int m = -l; m <= l; ++m) orbitals.push_back({l, m, a, t, layout.idxbas(l, m, a, t, 1)});
            }

    // The couplings of every orbital to every auxiliary state of a spin pair:
    // column-side (orbital row) and row-side (orbital column) arrays.
    const std::size_t cells = orbitals.size() * sz(naux);
    // Two arrays of complex numbers at 16 bytes each, orbitals times auxiliary states.
    const engine::MemoryCharge charge(memory, engine::MemoryBook::megabytes(2.0 * 16.0 * static_cast<double>(cells)), "VUR_MATLMT");
    std::vector<cplx> cplc(cells), cplr(cells);
    std::vector<cplx> crow, ccol;
    const auto at = [order](int r, int c) { return sz(r - 1) + sz(order) * sz(c - 1); };

    for (int iorb = 1; iorb <= s.norbs; ++iorb)
        for (int is = 1; is <= s.nspin; ++is) {
            // Block 1 is diagonal in spin; block 2 pairs each spin with the other one, so with
            // nspin 2 row spin 1 goes with column spin 2.
            const int sr = is, sc = iorb == 1 ? is : s.nspin - is + 1;
            double f = 1.0;
            // The spin-flip tables carry a factor of +-sqrt 2 that is divided out on writing, with
            // the same signs as the divisor in VUR_HUBPAR.
            if (iorb == 2 && is == 1 && sc == 2) f = std::numbers::sqrt2;
            if (iorb == 2 && is == 2 && sc == 1) f = -std::numbers::sqrt2;
            std::fill(cplc.begin(), cplc.end(), cplx{});
            std::fill(cplr.begin(), cplr.end(), cplx{});
            // Projections of the orbitals on the channels' partial waves,
            // contracted with the couplings.
            for (std::size_t q = 0; q < orbitals.size(); ++q) {
                const BasisOrbital& o = orbitals[q];
                const int lm = o.l * o.l + o.l + o.m + 1;
                for (const PoleChannel& ch : channels) {
                    const int nl = 2 * ch.l + 1, sort = s.atom_sort[sz(ch.atom - 1)];
                    const double qt = phi.tail_scale(ch.l, sort);
                    const cplx tail_r = phi.tail(ch.l, sort, o.tail, sr) * qt, tail_c = phi.tail(ch.l, sort, o.tail, sc) * qt;
                    // c(r, i) of the row spin (conjugated later) and of the column spin.
                    crow.assign(sz(nl), cplx{});
                    ccol.assign(sz(nl), cplx{});
                    for (int i = 0; i < nl; ++i) {
                        const cplx w = sk(ch.l * ch.l + i + 1, ch.atom, lm, o.atom, o.tail);
                        // The tail of an orbital reaches the channel through the structure
                        // constants and enters with a minus sign. Row and column spin differ only
                        // in the partial-wave coefficient, so w is shared.
                        crow[sz(i)] = -w * tail_r;
                        ccol[sz(i)] = -w * tail_c;
                    }
                    // An orbital has a head only in its own channel, and there only on its own m:
                    // index o.m + o.l, which is 3 for l = 2, m = 1.
                    if (ch.atom == o.atom && ch.l == o.l) {
                        crow[sz(o.m + o.l)] += phi.head(ch.l, sort, o.tail, sr);
                        ccol[sz(o.m + o.l)] += phi.head(ch.l, sort, o.tail, sc);
                    }
                    for (int p = 1; p <= ch.npol; ++p) {
                        const impurity::AtomSlice &v = sigma.right(p, ch.atom), &w = sigma.left(p, ch.atom);
                        for (int j = 0; j < nl; ++j) {
                            cplx c{}, r{};
                            for (int i = 0; i < nl; ++i) {
                                // Here the orbital is the row of the matrix, so its projection is
                                // conjugated and the sum runs over the first m of v. In the line
                                // for r the orbital is the column: no conjugation, and the sum
                                // runs over the second m of w.
                                c += v(harmonics::lblock_index(ch.l, i - ch.l, j - ch.l), is, iorb) * std::conj(crow[sz(i)]);
                                r += w(harmonics::lblock_index(ch.l, j - ch.l, i - ch.l), is, iorb) * ccol[sz(i)];
                            }
                            // Orbitals run fastest, then m, pole and channel. An l = 1 channel at
                            // offset 10 has its second pole's first state in column 10 + 3 + 0 =
                            // 13. The writing loop below must form the same index.
                            const std::size_t x = q + orbitals.size() * sz(ch.offset + nl * (p - 1) + j);
                            cplc[x] = c;
                            cplr[x] = r;
                        }
                    }
                }
            }
            // The blocks of the channels in the basis.
            const auto aux = [block, &s](int spin, const PoleChannel& ch, int p, int j) {
                // Position from 1 in the full matrix: with nbas 18 and block 28, spin 2, offset 0,
                // l = 2, pole 2 and j = 0 give 28 + 18 + 0 + 5 + 0 + 1 = 52.
                return (spin - 1) * block + s.nbas + ch.offset + (2 * ch.l + 1) * (p - 1) + j + 1;
            };
            for (const PoleChannel& ch : channels) {
                if (!ch.in_basis) continue;
                const int nl = 2 * ch.l + 1;
                for (int p = 1; p <= ch.npol; ++p) {
                    const impurity::AtomSlice &P = sigma.level(p, ch.atom), &O = sigma.scale(p, ch.atom);
                    for (int j = 0; j < nl; ++j)
                        for (int i = 0; i < nl; ++i) {
                            const int e = harmonics::lblock_index(ch.l, i - ch.l, j - ch.l);
                            const std::size_t x = at(aux(sr, ch, p, i), aux(sc, ch, p, j));
                            // Adding ef times the scale refers the level to the Fermi energy: k -
                            // ef * o leaves P / f. Both entries are assigned, not added, so
                            // earlier values in these places are lost.
                            km.k[x] = (P(e, is, iorb) + ef * O(e, is, iorb)) / f;
                            km.o[x] = O(e, is, iorb) / f;
                        }
                    for (int j = 0; j < nl; ++j)
                        for (std::size_t q = 0; q < orbitals.size(); ++q) {
                            const std::size_t y = q + orbitals.size() * sz(ch.offset + nl * (p - 1) + j);
                            const int n = orbitals[q].n;
                            // The row side joins the auxiliary states of the row spin to orbitals
                            // of the column spin, and the column side joins orbitals of the row
                            // spin to auxiliary states of the column spin. In a spin-flip block
                            // the two therefore lie in the same off-diagonal spin block.
                            const std::size_t row = at(aux(sr, ch, p, j), (sc - 1) * block + n);
                            const std::size_t col = at((sr - 1) * block + n, aux(sc, ch, p, j));
                            km.k[row] = cplr[y] / f;
                            // Auxiliary states have no overlap with the LMTO functions; the energy
                            // dependence sits in the auxiliary block alone.
                            km.o[row] = 0.0;
                            km.k[col] = cplc[y] / f;
                            km.o[col] = 0.0;
                        }
                }
            }
        }
}

}  // namespace devuzu6
