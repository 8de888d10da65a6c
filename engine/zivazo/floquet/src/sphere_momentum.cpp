/*
 * Builds the matrix elements of the three components mu = -1, 0, 1 between the basis functions of
 * one panel. Each function is a head on its own atom minus tails expanded on every atom through
 * the structure constants, so an element is a sum of head-head, tail-head, head-tail and tail-tail
 * parts. The one-centre blocks are read for each component, spin and pair of tail energies, then
 * combined for all bra and ket orbitals. The bra side of the tail-tail part is summed beforehand
 * into W.
 */
#include "floquet/sphere_momentum.h"

#include "floquet/optical_parameters.h"

#include <vector>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void OPTPAR_GET(const potpar::StageContext& ctx, potpar::OneCentreRecords& file, const potpar::StructureConstants& sk,
                const potpar::BasisPositions& basis, const MomentumMatrix& optmat, int ipan) {
    ctx.poll_abort();
    // Cleared once up front, because the elements are added in with += further down.
    optmat.clear();
    const potpar::OrbitalSetup& s = ctx.setup;
    const int K = s.nkap.at(at(ipan)), natom = s.natom();
    std::vector<int> nt(at(natom));
    for (int a = 0; a < natom; ++a) nt[at(a)] = file.layout().nt[at(a)];
    std::vector<potpar::OneCentreBlocks> blk(at(natom));
    // W(q, R'') = Σ_q' conj(S^κ1(q'R''; LR)) JJ(q', q, R'') of the current bra.
    std::vector<std::vector<cplx>> W(at(natom));
    for (int a = 0; a < natom; ++a) W[at(a)].resize(at(nt[at(a)]));
    for (int mu = -1; mu <= 1; ++mu)
        for (int spin = 0; spin < s.nspin; ++spin)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    // Blocks of all atoms are loaded before the orbital loops, since the tail-tail
                    // part of any element runs over every atom.
                    for (int a = 0; a < natom; ++a) file.get(optical_block(mu, s.norbs), spin, a, k1, k2, blk[at(a)]);
                    for (int R = 0; R < natom; ++R)
                        for (int l = 0; l <= s.sort_of_atom(R).lmaxb; ++l) {
                            // A shell outside this panel's basis is skipped before its matrix
                            // index is looked up.
                            if (!s.is_atom_basis(l, R, k1, ipan)) continue;
                            for (int m = -l; m <= l; ++m) {
                                // Harmonics are numbered from 0 without gaps: l = 1 gives L = 1,
                                // 2, 3 for m = -1, 0, 1, and l = 2 starts at 4.
                                const int L = l * (l + 1) + m, i = basis(L, R, k1, spin);
                                for (int R2 = 0; R2 < natom; ++R2) {
                                    potpar::OneCentreBlocks& b = blk[at(R2)];
                                    std::vector<cplx>& w = W[at(R2)];
                                    // W belongs to one bra only; without this reset the previous
                                    // orbital's sums would leak in.
                                    std::fill(w.begin(), w.end(), cplx{});
                                    for (int q1 = 0; q1 < nt[at(R2)]; ++q1) {
                                        const cplx c = std::conj(sk.sk(q1, R2, L, R, k1));
                                        // A zero structure constant adds nothing, so the whole
                                        // inner loop over q is spared.
                                        if (c == cplx{}) continue;
                                        for (int q = 0; q < nt[at(R2)]; ++q) {
                                            const cplx jj = b.JJ(q1, q);
                                            if (jj != cplx{}) w[at(q)] += c * jj;
                                        }
                                    }
                                }
                                for (int Rp = 0; Rp < natom; ++Rp)
                                    for (int lp = 0; lp <= s.sort_of_atom(Rp).lmaxb; ++lp) {
                                        if (!s.is_atom_basis(lp, Rp, k2, ipan)) continue;
                                        for (int mp = -lp; mp <= lp; ++mp) {
                                            const int Lp = lp * (lp + 1) + mp, j = basis(Lp, Rp, k2, spin);
                                            cplx v{};
                                            // Two heads meet only when both orbitals sit on the
                                            // same atom.
                                            if (R == Rp) v += blk[at(R)].HH(L, Lp);
                                            // The bra's tails on the ket's atom Rp against the
                                            // ket's head; one tail factor gives the minus sign.
                                            for (int q = 0; q < nt[at(Rp)]; ++q)
                                                v -= std::conj(sk.sk(q, Rp, L, R, k1)) * blk[at(Rp)].JH(q, Lp);
                                            // The mirror case: the bra's head on R against the
                                            // ket's tails there, with the ket's constants not
                                            // conjugated.
                                            for (int q = 0; q < nt[at(R)]; ++q) v -= blk[at(R)].HJ(L, q) * sk.sk(q, R, Lp, Rp, k2);
                                            // Two tail factors make the sign plus again. With W
                                            // ready, each ket costs one sum over q per atom
                                            // instead of a double one.
                                            for (int R2 = 0; R2 < natom; ++R2)
                                                for (int q = 0; q < nt[at(R2)]; ++q) v += W[at(R2)][at(q)] * sk.sk(q, R2, Lp, Rp, k2);
                                            optmat(i, j, mu) += v;
                                        }
                                    }
                            }
                        }
                }
}

}  // namespace floquet
