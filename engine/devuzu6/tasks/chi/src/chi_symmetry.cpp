/*
 * Averages the stored susceptibility blocks over the little group of q and writes them back in
 * place. For each operation a pair of sites (O, U) is read at its images (RO, RU), turned back
 * with the l-block rotation matrices, multiplied by a phase that depends on q and added to a work
 * matrix. The rotation is done in a row half and a column half joined by an intermediate matrix,
 * so the m sums of the two halves are not nested in each other. The block is overwritten only
 * after the last operation, because each operation has to read the values from before the average.
 */
#include "chi_tb/chi_symmetry.h"

#include "harmonics/lblock.h"

#include <cmath>
#include <numbers>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Counts harmonics from 1 with m rising inside each l: l = 0 gives 1, l = 1 with m = -1 gives 1 +
// 1 - 1 + 1 = 2, and l = 2 with m = 2 gives 9.
int lm_index(int l, int m) { return l * l + l + m + 1; }

struct Orbital {
    int l, m;
};

}  // namespace

// Spin channels, radial indices and slices are averaged independently, since an operation mixes
// only the m of one l and moves pairs between atoms. An atom and its image must have the same l
// channels: the pair numbers on RU and RO are formed with the l values taken from U and O.
void CHI_BLOCHQ(ChiRecords& rec, const ChiSymmetrisation& s, int iq, int iw) {
    const ChiPairs& pairs = *s.pairs;
    const tbmodel::ModelBasis& basis = *s.basis;
    const int np = pairs.npair, nrad = rec.nrad(), natom = basis.natom;
    const double g = static_cast<double>(s.little_group.size());
    // An empty little group leaves the records unchanged and never reaches the division by g.
    if (g < 1) return;
    std::vector<std::vector<Orbital>> orbitals(at(natom));
    for (int a = 1; a <= natom; ++a)
        for (int l = 0; l <= basis.lmax[at(a - 1)]; ++l)
            if (basis.in_basis(l, a))
                for (int m = -l; m <= l; ++m) orbitals[at(a - 1)].push_back({l, m});
    // The factor exp(-2 pi i q.p). With q = (0.5, 0, 0) and p = (1, 0, 0) the angle is -pi and the
    // factor is -1.
    auto phase = [&s](const Vec3& p) {
        const double th = -2.0 * std::numbers::pi * (s.q[0] * p[0] + s.q[1] * p[1] + s.q[2] * p[2]);
        return std::complex<double>(std::cos(th), std::sin(th));
    };
    // Both matrices are stored with the row pair running fastest: for np = 10, mu = 3 and nu = 2
    // the offset is 2 + 10 * 1 = 12.
    std::vector<cplx> W(at(np * np)), T1(W.size());
    for (int s1 = 1; s1 <= s.nspin; ++s1)
        for (int s2 = 1; s2 <= s.nspin; ++s2)
            for (int s3 = 1; s3 <= s.nspin; ++s3)
                for (int s4 = 1; s4 <= s.nspin; ++s4) {
                    if (!chi_spins_held(s1, s2, s3, s4, s.norbs)) continue;
                    std::vector<cplx>& blk = rec.block(chi_channel(s1, s2, s.nspin), chi_channel(s3, s4, s.nspin), iq, iw);
                    for (int slice = 1; slice <= 2; ++slice)
                        for (int kappa = 1; kappa <= nrad; ++kappa)
                            for (int alpha = 1; alpha <= nrad; ++alpha) {
                                // The operations add into W, so it has to start from zero for each
                                // radial pair and slice.
                                std::fill(W.begin(), W.end(), cplx{});
                                for (int R : s.little_group) {
                                    const ChiOperation& op = (*s.operations)[at(R - 1)];
                                    auto D = [&op](int l, int mp, int m) { return op.rotation[at(harmonics::lblock_index(l, mp, m))]; };
                                    for (int O = 1; O <= natom; ++O)
                                        for (int U = 1; U <= natom; ++U) {
                                            const int RO = op.atom[at(O - 1)], RU = op.atom[at(U - 1)];
                                            // Only the difference of the two image vectors
                                            // matters. Equal vectors, and so the case O = U, give
                                            // ph = 1.
                                            const cplx ph = phase(op.image[at(O - 1)]) * std::conj(phase(op.image[at(U - 1)]));
                                            // The row pair's two orbitals first, for every column
                                            // pair of the image RO ...
                                            for (const Orbital& a : orbitals[at(U - 1)])
                                                for (const Orbital& b : orbitals[at(U - 1)]) {
                                                    const int mu = pairs.at(lm_index(a.l, a.m), lm_index(b.l, b.m), U);
                                                    for (const Orbital& c : orbitals[at(RO - 1)])
                                                        for (const Orbital& d : orbitals[at(RO - 1)]) {
                                                            const int col = pairs.at(lm_index(c.l, c.m), lm_index(d.l, d.m), RO);
                                                            cplx sum{};
                                                            for (int ma = -a.l; ma <= a.l; ++ma)
                                                                for (int mb = -b.l; mb <= b.l; ++mb) {
                                                                    // The first orbital of a pair enters conjugated and
                                                                    // the second does not. The column half below follows
                                                                    // the same convention.
                                                                    const cplx dab = std::conj(D(a.l, ma, a.m)) * D(b.l, mb, b.m);
                                                                    if (dab == cplx{}) continue;
                                                                    const int row = pairs.at(lm_index(a.l, ma), lm_index(b.l, mb), RU);
                                                                    sum += dab * blk[rec.index(row, col, kappa, alpha, slice)];
                                                                }
                                                            // T1 is assigned, not accumulated, and needs no
                                                            // clearing: the column half reads only rows of U and
                                                            // columns of RO, which have just been written for
                                                            // this operation and atom pair.
                                                            T1[at((mu - 1) + np * (col - 1))] = sum;
                                                        }
                                                }
                                            // ... then the column pair's two.
                                            for (const Orbital& a : orbitals[at(U - 1)])
                                                for (const Orbital& b : orbitals[at(U - 1)]) {
                                                    const int mu = pairs.at(lm_index(a.l, a.m), lm_index(b.l, b.m), U);
                                                    for (const Orbital& c : orbitals[at(O - 1)])
                                                        for (const Orbital& d : orbitals[at(O - 1)]) {
                                                            const int nu = pairs.at(lm_index(c.l, c.m), lm_index(d.l, d.m), O);
                                                            cplx sum{};
                                                            for (int mc = -c.l; mc <= c.l; ++mc)
                                                                for (int md = -d.l; md <= d.l; ++md) {
                                                                    const cplx dcd = std::conj(D(c.l, mc, c.m)) * D(d.l, md, d.m);
                                                                    if (dcd == cplx{}) continue;
                                                                    const int col = pairs.at(lm_index(c.l, mc), lm_index(d.l, md), RO);
                                                                    sum += dcd * T1[at((mu - 1) + np * (col - 1))];
                                                                }
                                                            // The phase belongs to the atom pair as a whole, so
                                                            // it is applied once, here, and not in the row half.
                                                            W[at((mu - 1) + np * (nu - 1))] += ph * sum;
                                                        }
                                                }
                                        }
                                }
                                // Each element of the slice is replaced, so a pair that no orbital
                                // loop reached would be stored as zero.
                                for (int nu = 1; nu <= np; ++nu)
                                    for (int mu = 1; mu <= np; ++mu)
                                        blk[rec.index(mu, nu, kappa, alpha, slice)] = W[at((mu - 1) + np * (nu - 1))] / g;
                            }
                }
}

}  // namespace devuzu6
