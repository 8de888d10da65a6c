/*
 * Builds the Hamiltonian and overlap of a panel at one k-point from one-centre matrices and
 * structure constants. make_pair gathers what does not depend on the k-point, for one pair of tail
 * energies and spins; KMatrixOneCentre keeps all such pairs or none, as memory allows. BND_KMATS
 * takes each pair, kept or made on the spot, multiplies it with the structure constants of that
 * k-point and adds the result to the matrices at the positions set by basis_positions. The two
 * classes of loops over pairs must nest alike, because kept pairs are found by a running count.
 */
#include "potpar/k_matrices.h"

#include "zgemm.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace potpar {

// Numbers the orbitals with spin slowest, then tail energy, atom, l and m, and leaves -1 where
// there is no orbital. The choice of orbitals does not depend on the spin, so each spin gets an
// equal, contiguous range. One atom with l = 0 and 1, one tail energy and two spins gets 0..3 and
// 4..7.
BasisPositions basis_positions(const OrbitalSetup& s, int ipan) {
    BasisPositions b;
    b.natom = s.natom();
    b.nkap = s.nkap.at(static_cast<std::size_t>(ipan));
    b.nlm = (s.lmaxbmax + 1) * (s.lmaxbmax + 1);
    b.pos.assign(static_cast<std::size_t>(b.nlm * b.natom * std::max(b.nkap, 1) * s.nspin), -1);
    int next = 0;
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int k = 0; k < b.nkap; ++k)
            for (int a = 0; a < b.natom; ++a)
                for (int l = 0; l <= s.sort_of_atom(a).lmaxb; ++l) {
                    // An l outside the basis takes no numbers, so the positions stay free of gaps.
                    if (!s.is_atom_basis(l, a, k, ipan)) continue;
                    for (int m = -l; m <= l; ++m)
                        b.pos[static_cast<std::size_t>(l * (l + 1) + m + b.nlm * (a + b.natom * (k + b.nkap * spin)))] =
                            next++;
                }
    // The size for one spin, not for the whole numbering: 8 positions over two spins give 4.
    b.nlmto = s.nspin > 0 ? next / s.nspin : 0;
    return b;
}

namespace {

// Tail rows (u, N) of all atoms: atom a's rows start at toff[a].
std::vector<int> tail_offsets(const OrbitalSetup& set) {
    // The extra last entry is the total number of tail rows. Atoms with lmaxt = 2 and 1 give 0, 9,
    // 13; an atom with lmaxt = -1 adds no rows.
    std::vector<int> toff(static_cast<std::size_t>(set.natom() + 1), 0);
    for (int a = 0; a < set.natom(); ++a) {
        const int lt = set.sort_of_atom(a).lmaxt;
        toff[static_cast<std::size_t>(a + 1)] = toff[static_cast<std::size_t>(a)] + (lt + 1) * (lt + 1);
    }
    return toff;
}

}  // namespace

// Collects the atoms' blocks into dense column-major matrices that the products in BND_KMATS can
// use directly. Bra orbitals belong to k1 and s1, ket orbitals to k2 and s2. Nothing here reads
// the structure constants, which is why a pair can serve many k-points.
KMatrixOneCentre::Pair KMatrixOneCentre::make_pair(const StageContext& ctx, OneCentreRecords& records,
                                                   const BasisPositions& basis, int ipan, int b, int s1, int k1, int k2) {
    const OrbitalSetup& set = ctx.setup;
    const ParameterArrays& A = ctx.arrays;
    const int natom = set.natom();
    const std::vector<int> toff = tail_offsets(set);
    const int T = toff.back();
    Pair pr;
    pr.s1 = s1;
    // Block 0 couples a spin to itself, any other block to the opposite one: with two spins, s1 =
    // 0 gives s2 = 1.
    pr.s2 = b == 0 ? s1 : set.nspin - 1 - s1;
    pr.k1 = k1;
    pr.k2 = k2;
    const int s2 = pr.s2;
    std::vector<OneCentreBlocks> blk(static_cast<std::size_t>(natom));
    for (int a = 0; a < natom; ++a) records.get(b, s1, a, k1, k2, blk[static_cast<std::size_t>(a)]);
    // Lists the orbitals of one tail energy and spin by atom, then L. Atom and L come out in the
    // same order for either spin, which lets BND_KMATS share structure constants between pairs.
    auto orbitals = [&](int k, int spin) {
        std::vector<Orbital> out;
        for (int a = 0; a < natom; ++a)
            for (int l = 0; l <= set.sort_of_atom(a).lmaxb; ++l) {
                if (!set.is_atom_basis(l, a, k, ipan)) continue;
                for (int mm = -l; mm <= l; ++mm) {
                    const int L = l * (l + 1) + mm;
                    out.push_back({a, L, l, basis(L, a, k, spin)});
                }
            }
        return out;
    };
    pr.bra = orbitals(k1, s1);
    pr.ket = orbitals(k2, s2);
    const auto N1 = pr.bra.size(), N2 = pr.ket.size(), TT = static_cast<std::size_t>(T);
    // With no orbitals on one side the matrices stay empty; BND_KMATS skips such a pair by the
    // same test.
    if (N1 == 0 || N2 == 0) return pr;
    const std::vector<Orbital>&bra = pr.bra, &ket = pr.ket;
    // Hamiltonian: H = HH − S1† JH − HJ S2 + S1† JJ S2 with the one-centre
    // blocks; overlap likewise with the parameters.
    pr.JJ.assign(TT * TT, cplx{});
    pr.JH.assign(TT * N2, cplx{});
    pr.HJ.assign(N1 * TT, cplx{});
    pr.oJJ.assign(TT * TT, cplx{});
    pr.oJH.assign(TT * N2, cplx{});
    pr.oHJ.assign(N1 * TT, cplx{});
    // Each atom fills only its own rows and columns, so elements between different atoms keep the
    // zeros assigned above. All coupling between atoms enters later through the structure
    // constants.
    for (int a = 0; a < natom; ++a) {
        const int t = set.atom_sort[static_cast<std::size_t>(a)];
        const int off = toff[static_cast<std::size_t>(a)], nt = toff[static_cast<std::size_t>(a + 1)] - off;
        OneCentreBlocks& r = blk[static_cast<std::size_t>(a)];
        for (int v = 0; v < nt; ++v) {
            // Recovers l from the combined index: v = 3 gives √3.5 ≈ 1.87 and l = 1, v = 4 gives
            // √4.5 ≈ 2.12 and l = 2. The added half keeps a square number from being rounded down
            // to the l below.
            const int lv = static_cast<int>(std::sqrt(v + 0.5));
            // The step TT + 1 walks the diagonal: the tail overlap joins equal L only, whereas the
            // Hamiltonian block below is full within the atom.
            pr.oJJ[static_cast<std::size_t>(off + v) * (TT + 1)] = A.OVJJ(k1, k2, lv, t, s2);
            for (int u = 0; u < nt; ++u)
                pr.JJ[static_cast<std::size_t>(off + u) + TT * static_cast<std::size_t>(off + v)] = r.JJ(u, v);
        }
        for (std::size_t q = 0; q < N2; ++q) {
            if (ket[q].atom != a) continue;
            for (int u = 0; u < nt; ++u) pr.JH[static_cast<std::size_t>(off + u) + TT * q] = r.JH(u, ket[q].L);
            // One element per column, in the row of the orbital's own L. The row must lie among
            // this atom's tail rows, so lmaxb may not exceed lmaxt. The real branch of BND_KMATS
            // relies on this single element.
            pr.oJH[static_cast<std::size_t>(off + ket[q].L) + TT * q] = A.OVJH(k1, k2, ket[q].l, t, s2);
        }
        for (std::size_t p = 0; p < N1; ++p) {
            if (bra[p].atom != a) continue;
            for (int u = 0; u < nt; ++u) pr.HJ[p + N1 * static_cast<std::size_t>(off + u)] = r.HJ(bra[p].L, u);
            // Likewise one element per row, in the tail column of the orbital's own L.
            pr.oHJ[p + N1 * static_cast<std::size_t>(off + bra[p].L)] = A.OVHJ(k1, k2, bra[p].l, t, s2);
        }
    }
    pr.h0.assign(N1 * N2, cplx{});
    pr.o0.assign(N1 * N2, cplx{});
    for (std::size_t q = 0; q < N2; ++q)
        for (std::size_t p = 0; p < N1; ++p)
            if (bra[p].atom == ket[q].atom) {
                // The Hamiltonian may couple different L on one atom, the overlap only equal L.
                pr.h0[p + N1 * q] = blk[static_cast<std::size_t>(bra[p].atom)].HH(bra[p].L, ket[q].L);
                if (bra[p].L == ket[q].L)
                    pr.o0[p + N1 * q] = A.OVHH(k1, k2, bra[p].l, set.atom_sort[static_cast<std::size_t>(bra[p].atom)], s2);
            }
    auto real = [](const std::vector<cplx>& x) { return std::all_of(x.begin(), x.end(), [](cplx v) { return v.imag() == 0.0; }); };
    // Only imaginary parts of exactly zero count, because BND_KMATS then drops them altogether. o0
    // needs no test, as it is added whole in either case.
    pr.real_overlap = real(pr.oJJ) && real(pr.oJH) && real(pr.oHJ);
    // The interstitial envelope term of equal (or conjugate) tail energies.
    pr.equal = std::abs(set.ek(k2, 0) - std::conj(set.ek(k1, 0))) <= 1e-10 && s2 == s1;
    return pr;
}

// Counts the elements in use, not the capacity the vectors may have reserved.
std::size_t KMatrixOneCentre::Pair::bytes() const {
    return sizeof(cplx) * (JJ.size() + JH.size() + HJ.size() + oJJ.size() + oJH.size() + oHJ.size() + h0.size() + o0.size()) +
           sizeof(Orbital) * (bra.size() + ket.size()) + sizeof(Pair);
}

KMatrixOneCentre::KMatrixOneCentre(const StageContext& ctx, OneCentreRecords& records, const BasisPositions& basis,
                                   int ipan, std::size_t max_bytes)
    : records_(&records), ipan_(ipan), nlmto_(basis.nlmto) {
    const OrbitalSetup& set = ctx.setup;
    const int K = set.nkap.at(static_cast<std::size_t>(ipan));
    // The pairs are kept when all of them fit: the size of one pair follows
    // from the tail rows and the orbitals of the panel.
    const auto T = static_cast<std::size_t>(tail_offsets(set).back());
    // A pair holds the orbitals of one tail energy and one spin, so nlmto is an upper bound for
    // either side.
    const auto N = static_cast<std::size_t>(std::max(basis.nlmto, 0));
    // JJ and oJJ take T² each, the four mixed matrices T·N, h0 and o0 N². For T = 18 and N = 8
    // that is 648 + 576 + 128 = 1352 elements. The orbital lists are left out.
    const std::size_t pair = sizeof(cplx) * (2 * T * T + 4 * T * N + 2 * N * N);
    const std::size_t pairs = static_cast<std::size_t>(set.norbs) * static_cast<std::size_t>(set.nspin) *
                              static_cast<std::size_t>(K) * static_cast<std::size_t>(K);
    // Dividing the limit avoids an overflow in pair · pairs, and the first test avoids a division
    // by zero. After this return no pair is kept and BND_KMATS makes each one itself.
    if (pairs == 0 || pair > max_bytes / pairs) return;
    // This nesting fixes the index of each kept pair and must match the loops of BND_KMATS.
    for (int b = 0; b < set.norbs; ++b)
        for (int s1 = 0; s1 < set.nspin; ++s1)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) kept_.push_back(make_pair(ctx, records, basis, ipan, b, s1, k1, k2));
}

void BND_KMATS(const StageContext& ctx, OneCentreRecords& records, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan) {
    // A limit of 0 bytes leaves no room for kept pairs, so each is formed when the loop reaches it
    // and overwritten by the next.
    BND_KMATS(ctx, KMatrixOneCentre(ctx, records, basis, ipan, 0), s, basis, m, ipan);
}

// Adds to m rather than setting it, so the caller decides what the matrices hold beforehand.
// Elements are summed for P ≥ Q only, and the other triangle is copied from them as conjugates.
void BND_KMATS(const StageContext& ctx, const KMatrixOneCentre& one_centre, const StructureConstants& s,
               const BasisPositions& basis, KMatrices& m, int ipan) {
    ctx.poll_abort();
    // Kept pairs carry positions and sizes of the panel they were made for; with another panel
    // they would write to the wrong elements.
    if (one_centre.panel() != ipan || one_centre.nlmto() != basis.nlmto)
        engine::stop_in("BND_KMATS", {"The one-centre matrices were made for panel " + std::to_string(one_centre.panel() + 1) +
                                          ", not for panel " + std::to_string(ipan + 1) + "."});
    const OrbitalSetup& set = ctx.setup;
    const int K = set.nkap.at(static_cast<std::size_t>(ipan));
    const int natom = set.natom();
    const double W = set.alat * set.alat * set.alat;
    const std::vector<int> toff = tail_offsets(set);
    const int T = toff.back();
    // The orbitals of one tail energy are the same atoms and L in every pair
    // (only their spin rows differ), so their structure constants over the
    // tail rows are gathered once per tail energy.
    std::vector<std::vector<cplx>> tail_sk(static_cast<std::size_t>(std::max(K, 0)));
    std::vector<std::vector<KMatrixOneCentre::Orbital>> tail_orbitals(tail_sk.size());
    // Returns the structure constants for tail energy k, filling them only when the list of atoms
    // and L has changed. The reference stays good because tail_sk is never resized. When k1 = k2
    // both sides share one vector, which is sound because the second call finds the same atoms and
    // L and does not refill it.
    auto tails = [&](int k, const std::vector<KMatrixOneCentre::Orbital>& orb) -> const std::vector<cplx>& {
        std::vector<cplx>& S = tail_sk[static_cast<std::size_t>(k)];
        std::vector<KMatrixOneCentre::Orbital>& made_for = tail_orbitals[static_cast<std::size_t>(k)];
        const bool same = made_for.size() == orb.size() &&
                          std::equal(orb.begin(), orb.end(), made_for.begin(), [](const auto& x, const auto& y) {
                              return x.atom == y.atom && x.L == y.L;
                          });
        if (same && !S.empty()) return S;
        made_for = orb;
        const auto TT = static_cast<std::size_t>(T), n = orb.size();
        S.assign(TT * n, cplx{});
        for (int a = 0; a < natom; ++a)
            for (int u = 0; u < toff[static_cast<std::size_t>(a + 1)] - toff[static_cast<std::size_t>(a)]; ++u) {
                const auto row = static_cast<std::size_t>(toff[static_cast<std::size_t>(a)] + u);
                for (std::size_t p = 0; p < n; ++p) S[row + TT * p] = s.sk(u, a, orb[p].L, orb[p].atom, k);
            }
        return S;
    };
    std::size_t next = 0;
    KMatrixOneCentre::Pair made;
    for (int b = 0; b < set.norbs; ++b)
        for (int s1 = 0; s1 < set.nspin; ++s1)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    // Counted before the test for empty pairs, so that the index keeps step with
                    // the constructor's order.
                    const KMatrixOneCentre::Pair* kept = one_centre.kept(next++);
                    if (!kept) {
                        // The pointer to this pair holds for the current pass only, since the next
                        // one made overwrites it.
                        made = KMatrixOneCentre::make_pair(ctx, one_centre.records(), basis, ipan, b, s1, k1, k2);
                        kept = &made;
                    }
                    const KMatrixOneCentre::Pair& pr = *kept;
                    const int s2 = pr.s2;
                    const auto& bra = pr.bra;
                    const auto& ket = pr.ket;
                    const int n1 = static_cast<int>(bra.size()), n2 = static_cast<int>(ket.size());
                    if (n1 == 0 || n2 == 0) continue;
                    const auto N1 = static_cast<std::size_t>(n1), N2 = static_cast<std::size_t>(n2), TT = static_cast<std::size_t>(T);
                    // Structure constants of the bra and ket orbitals over all tail rows.
                    const std::vector<cplx>& S1 = tails(k1, bra);
                    const std::vector<cplx>& S2 = tails(k2, ket);
                    std::vector<cplx> h = pr.h0, o = pr.o0, work(N1 * TT);
                    using detail::zgemm;
                    // h starts as the one-centre part, and factors of 1.0 on the old contents let
                    // the terms add up: first −S1† JH, then −HJ S2.
                    zgemm(true, false, n1, n2, T, -1.0, S1.data(), T, pr.JH.data(), T, 1.0, h.data(), n1);
                    zgemm(false, false, n1, n2, T, -1.0, pr.HJ.data(), n1, S2.data(), T, 1.0, h.data(), n1);
                    // S1† JJ S2 is taken in two steps through work, which replaces a fourfold sum
                    // over orbitals and tail rows by two threefold ones.
                    zgemm(true, false, n1, T, T, 1.0, S1.data(), T, pr.JJ.data(), T, 0.0, work.data(), n1);
                    zgemm(false, false, n1, n2, T, 1.0, work.data(), n1, S2.data(), T, 1.0, h.data(), n1);
                    if (pr.real_overlap) {
                        // One term per element: the products the BLAS sums would form.
                        for (std::size_t q = 0; q < N2; ++q) {
                            // The only row in which column q of oJH is filled, so the sum over
                            // tail rows shrinks to one product.
                            const auto r = static_cast<std::size_t>(toff[static_cast<std::size_t>(ket[q].atom)] + ket[q].L);
                            const double d = pr.oJH[r + TT * q].real();
                            for (std::size_t p = 0; p < N1; ++p) {
                                const cplx sv = S1[r + TT * p];
                                // S1 enters conjugated: 2 + 3i with d = 0.5 takes 1 − 1.5i off the
                                // element. Starting from 0.0 turns a negative zero into a positive
                                // one, as a sum begun at zero would.
                                o[p + N1 * q] -= cplx(0.0 + sv.real() * d, 0.0 - sv.imag() * d);
                            }
                        }
                        for (std::size_t p = 0; p < N1; ++p) {
                            const auto r = static_cast<std::size_t>(toff[static_cast<std::size_t>(bra[p].atom)] + bra[p].L);
                            const double d = pr.oHJ[p + N1 * r].real();
                            for (std::size_t q = 0; q < N2; ++q) {
                                const cplx sv = S2[r + TT * q];
                                // S2 stands on the right of its product and is not conjugated,
                                // unlike S1.
                                o[p + N1 * q] -= cplx(0.0 + d * sv.real(), 0.0 + d * sv.imag());
                            }
                        }
                        // oJJ is diagonal, so S1† oJJ is just S1† with column v scaled by d.
                        for (std::size_t v = 0; v < TT; ++v) {
                            const double d = pr.oJJ[v * (TT + 1)].real();
                            for (std::size_t p = 0; p < N1; ++p) {
                                const cplx sv = S1[v + TT * p];
                                work[p + N1 * v] = cplx(0.0 + sv.real() * d, 0.0 - sv.imag() * d);
                            }
                        }
                    } else {
                        zgemm(true, false, n1, n2, T, -1.0, S1.data(), T, pr.oJH.data(), T, 1.0, o.data(), n1);
                        zgemm(false, false, n1, n2, T, -1.0, pr.oHJ.data(), n1, S2.data(), T, 1.0, o.data(), n1);
                        zgemm(true, false, n1, T, T, 1.0, S1.data(), T, pr.oJJ.data(), T, 0.0, work.data(), n1);
                    }
                    // Both branches leave S1† oJJ in work, so the last overlap term is shared.
                    zgemm(false, false, n1, n2, T, 1.0, work.data(), n1, S2.data(), T, 1.0, o.data(), n1);
                    for (std::size_t q = 0; q < N2; ++q)
                        for (std::size_t p = 0; p < N1; ++p) {
                            const int P = bra[p].pos, Q = ket[q].pos;
                            // Elements above the diagonal come from the pair with bra and ket
                            // exchanged. With the numbering of basis_positions, a pair of equal
                            // spins with k1 < k2 adds nothing here.
                            if (Q > P) continue;
                            cplx hv = h[p + N1 * q], ov = o[p + N1 * q];
                            if (pr.equal) {
                                // Ket and bra are exchanged in the call, hence the conjugate in
                                // the terms below.
                                const cplx sd = s.skdot(ket[q].L, ket[q].atom, bra[p].L, bra[p].atom, k2);
                                hv -= W * set.ek(k2, ipan) * std::conj(sd);
                                if (set.ovrmat == 0) ov -= W * std::conj(sd);
                            }
                            // Orbitals of opposite spin do not overlap, whatever the products
                            // above gave.
                            if (s2 != s1) ov = 0.0;
                            // A Hermitian matrix has a real diagonal. Dropping the imaginary part
                            // also keeps the conjugate copy below from changing a diagonal
                            // element.
                            if (P == Q) hv = hv.real(), ov = ov.real();
                            m.h(P, Q) += hv;
                            m.o(P, Q) += ov;
                            m.h(Q, P) = std::conj(m.h(P, Q));
                            m.o(Q, P) = std::conj(m.o(P, Q));
                        }
                }
}

}  // namespace potpar
