#include "floquet/sphere_momentum.h"

#include "floquet/optical_parameters.h"

#include <cblas.h>

#include <vector>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// C := alpha op(A) B + beta C, column-major, op plain or the conjugate transpose.
void product(bool conj_a, int m, int n, int k, cplx alpha, const cplx* a, int lda, const cplx* b, int ldb, cplx beta,
             cplx* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    cblas_zgemm(CblasColMajor, conj_a ? CblasConjTrans : CblasNoTrans, CblasNoTrans, m, n, k, &alpha, a, lda, b, ldb,
                &beta, c, ldc);
}

}  // namespace

void OPTPAR_GET(const potpar::StageContext& ctx, potpar::OneCentreRecords& file, const potpar::StructureConstants& sk,
                const potpar::BasisPositions& basis, const MomentumMatrix& optmat, int ipan) {
    ctx.poll_abort();
    optmat.clear();
    const potpar::OrbitalSetup& s = ctx.setup;
    const int K = s.nkap.at(at(ipan)), natom = s.natom();
    std::vector<potpar::OneCentreBlocks> blk(at(natom));
    // The structure constants S(q R2; L R) of one atom pair and tail energy
    // as a matrix: rows q (tail harmonics of R2), columns L (orbitals of R).
    const int lds = sk.nrow_sk * sk.natom;
    auto S = [&](int R2, int R, int kap) { return sk.sk_rows(R2, 0, R, kap); };
    // Per bra atom R and ket atom R' the block
    //   HH d(R,R') - S(R'; R)^+ JH(R') - HJ(R) S(R; R') + sum_R2 S(R2; R)^+ JJ(R2) S(R2; R'),
    // the bra's structure constants at k1, the ket's at k2; T(R2, R') holds
    // JJ(R2) S(R2; R').
    std::vector<std::vector<cplx>> T(at(natom) * at(natom));
    std::vector<cplx> M;
    for (int mu = -1; mu <= 1; ++mu)
        for (int spin = 0; spin < s.nspin; ++spin)
            for (int k1 = 0; k1 < K; ++k1)
                for (int k2 = 0; k2 < K; ++k2) {
                    for (int a = 0; a < natom; ++a) file.get(optical_block(mu, s.norbs), spin, a, k1, k2, blk[at(a)]);
                    for (int R2 = 0; R2 < natom; ++R2)
                        for (int Rp = 0; Rp < natom; ++Rp) {
                            std::vector<cplx>& t = T[at(R2) + at(natom) * at(Rp)];
                            const int n2 = blk[at(R2)].nt;
                            t.assign(at(n2) * at(blk[at(Rp)].nb), cplx{});
                            product(false, n2, blk[at(Rp)].nb, n2, 1.0, blk[at(R2)].jj.data(), n2, S(R2, Rp, k2), lds, 0.0,
                                    t.data(), n2);
                        }
                    for (int R = 0; R < natom; ++R)
                        for (int Rp = 0; Rp < natom; ++Rp) {
                            const potpar::OneCentreBlocks &b = blk[at(R)], &bp = blk[at(Rp)];
                            const int nb = b.nb, nbp = bp.nb;
                            M.assign(at(nb) * at(nbp), cplx{});
                            if (R == Rp) M = b.hh;
                            product(true, nb, nbp, bp.nt, -1.0, S(Rp, R, k1), lds, bp.jh.data(), bp.nt, 1.0, M.data(), nb);
                            product(false, nb, nbp, b.nt, -1.0, b.hj.data(), nb, S(R, Rp, k2), lds, 1.0, M.data(), nb);
                            for (int R2 = 0; R2 < natom; ++R2)
                                product(true, nb, nbp, blk[at(R2)].nt, 1.0, S(R2, R, k1), lds,
                                        T[at(R2) + at(natom) * at(Rp)].data(), blk[at(R2)].nt, 1.0, M.data(), nb);
                            for (int l = 0; l <= s.sort_of_atom(R).lmaxb; ++l) {
                                if (!s.is_atom_basis(l, R, k1, ipan)) continue;
                                for (int m = -l; m <= l; ++m) {
                                    const int L = l * (l + 1) + m, i = basis(L, R, k1, spin);
                                    for (int lp = 0; lp <= s.sort_of_atom(Rp).lmaxb; ++lp) {
                                        if (!s.is_atom_basis(lp, Rp, k2, ipan)) continue;
                                        for (int mp = -lp; mp <= lp; ++mp) {
                                            const int Lp = lp * (lp + 1) + mp;
                                            optmat(i, basis(Lp, Rp, k2, spin), mu) += M[at(L) + at(nb) * at(Lp)];
                                        }
                                    }
                                }
                            }
                        }
                }
}

}  // namespace floquet
