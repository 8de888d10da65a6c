/*
 * Carries structure constants from one k point to its image under a space group operation, as D S
 * D^+ times a phase for every pair of atoms. PHN_STRKQ obtains the constants of two points through
 * the sums callback and passes each set, with its own operation and k vector, to
 * carry_structure_constants. That function checks the limits, tabulates the rotation blocks once
 * and then rotates columns and rows in turn, for the constants and their skdot counterpart alike.
 * Array indices count from 0 here, with L = l(l + 1) + m, whereas the operation's atom map counts
 * from 1.
 */
#include "phonons/structure_constants_kq.h"

#include "harmonics/lblock.h"
#include "lrt_kernel/rotation_block.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace phonons {

namespace {

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

int row_count(int l) { return (l + 1) * (l + 1); }

}  // namespace

void carry_structure_constants(const lrt_kernel::ImageOperation& op, const lrt_kernel::Vec3& k0,
                               const std::vector<int>& lmaxb, const std::vector<int>& lmaxt, int nkap,
                               const potpar::StructureConstants& old, potpar::StructureConstants& out,
                               int dot_beyond) {
    // These first checks run before out is touched. The later ones, on rotation blocks, columns
    // and rows, can throw when out is already reset and partly filled, so its contents are not
    // usable after an exception. out must be a different object from old, since it is cleared
    // before old is read.
    const int natom = old.natom;
    if (static_cast<int>(op.atom.size()) < natom || static_cast<int>(op.shift.size()) < natom ||
        static_cast<int>(lmaxb.size()) < natom || static_cast<int>(lmaxt.size()) < natom)
        throw std::invalid_argument("carry_structure_constants: operation or limits shorter than the atoms");
    if (nkap > old.nkap) throw std::invalid_argument("carry_structure_constants: more tail energies than the constants hold");
    // The image's shape is the original's; its values start at zero (a
    // copy of the original's values would be cleared at once).
    out.zeros_like(old);
    const int nlmat = static_cast<int>(op.lmat.size());
    auto block = [&](int l, int m, int n) {
        if (harmonics::lblock_length(l) > nlmat)
            throw std::invalid_argument("carry_structure_constants: rotation blocks end below l = " + std::to_string(l));
        return op.lmat[uz(harmonics::lblock_index(l, m, n))];
    };
    // The rotation blocks D_l(m, m1) as dense (2l + 1)^2 tables, read once:
    // the products below take every element many times.
    int lrot = -1;
    // Columns reach lmaxb and rows at most lmaxt + 1, so this is the highest l that any product
    // below asks for.
    for (int a = 0; a < natom; ++a) lrot = std::max({lrot, lmaxb[uz(a)], lmaxt[uz(a)] + 1});
    std::vector<std::vector<potpar::cplx>> rot(uz(lrot + 1));
    for (int l = 0; l <= lrot; ++l) {
        if (harmonics::lblock_length(l) > nlmat) break;  // beyond the blocks: block() reports it where it is used
        rot[uz(l)].resize(uz((2 * l + 1) * (2 * l + 1)));
        // Stored with m running fastest: for l = 1, m = 0, m1 = 1 the element lies at 1 + 3 * 2 =
        // 7. The same layout is assumed by the conjugated row read below and by add_rotated_block.
        for (int m = -l; m <= l; ++m)
            for (int m1 = -l; m1 <= l; ++m1) rot[uz(l)][uz((m + l) + (2 * l + 1) * (m1 + l))] = block(l, m, m1);
    }
    auto dense = [&](int l) -> const std::vector<potpar::cplx>& {
        // An empty table marks an l beyond the supplied blocks, as a filled one has at least one
        // element. The error is thus raised only when such an l is really needed.
        if (rot[uz(l)].empty()) block(l, 0, 0);  // throws: the blocks end below l
        return rot[uz(l)];
    };
    using numkernels::times;
    for (int a = 1; a <= natom; ++a)
        for (int b = 1; b <= natom; ++b) {
            // Values are read from the image atoms a1 and b1 but written for a and b, using the
            // limits of a and b. The operation must therefore map atoms onto atoms whose constants
            // reach the same l.
            const int a1 = op.atom[uz(a - 1)] - 1, b1 = op.atom[uz(b - 1)] - 1;
            const auto& ta = op.shift[uz(a - 1)];
            const auto& tb = op.shift[uz(b - 1)];
            double phi = 0.0;
            // Only the difference of the two lattice shifts matters, so atoms shifted alike get
            // the phase 1. With k0 = (0.25, 0, 0) and tb - ta = (1, 0, 0), phi is 0.25 and the
            // phase is i.
            for (int i = 0; i < 3; ++i) phi += k0[uz(i)] * (tb[uz(i)] - ta[uz(i)]);
            const potpar::cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * phi);
            const int cols = lmaxb[uz(a - 1)];
            if (row_count(cols) > old.ncol) throw std::invalid_argument("carry_structure_constants: columns beyond the array");
            for (int deriv = 0; deriv <= 1; ++deriv) {
                // The skdot rows can stop earlier: lmaxb = 2, dot_beyond = 1 and lmaxt = 4 give
                // min(3, 5) = 3, hence 16 rows, where sk has 36. Rows of out past the limit stay
                // zero.
                const int rows = deriv == 0 ? lmaxt[uz(b - 1)] + 1
                                            : std::min(lmaxb[uz(b - 1)] + dot_beyond, lmaxt[uz(b - 1)] + 1);
                const int nrow = deriv == 0 ? old.nrow_sk : old.nrow_skdot;
                if (row_count(rows) > nrow) throw std::invalid_argument("carry_structure_constants: rows beyond the array");
                // D S D^+ in two steps: the columns of the image atoms'
                // constants times the conjugated rotation rows of l first
                // (half[L1][m], for all the rows L1 they meet), then the
                // rotation of the rows of each lp.
                const int nused = row_count(rows);
                const int width = 2 * cols + 1;
                std::vector<const potpar::cplx*> column(uz(width));
                std::vector<potpar::cplx> row(uz(width));
                // Sized for the largest l and reused for the smaller ones, which fill only their
                // first 2l + 1 columns. No clearing is needed because each l overwrites the
                // columns it reads afterwards.
                std::vector<potpar::cplx> half(uz(nused * width));
                std::vector<potpar::cplx> rotated;  // one rotated row block
                for (int ie = 0; ie < nkap; ++ie)
                    for (int l = 0; l <= cols; ++l) {
                        const std::vector<potpar::cplx>& dl = dense(l);
                        for (int m2 = -l; m2 <= l; ++m2)
                            column[uz(m2 + l)] = deriv == 0 ? old.sk_rows(b1, l * (l + 1) + m2, a1, ie)
                                                            : old.skdot_rows(b1, l * (l + 1) + m2, a1, ie);
                        for (int m = -l; m <= l; ++m) {
                            // The right factor is D^+, so column m of the result needs row m of
                            // D_l conjugated, not its column.
                            for (int m2 = -l; m2 <= l; ++m2) row[uz(m2 + l)] = std::conj(dl[uz((m + l) + (2 * l + 1) * (m2 + l))]);
                            potpar::cplx* h = half.data() + uz(nused * (m + l));
                            for (int L1 = 0; L1 < nused; ++L1) {
                                potpar::cplx sum{};
                                for (int m2 = -l; m2 <= l; ++m2) sum += times(column[uz(m2 + l)][L1], row[uz(m2 + l)]);
                                h[L1] = sum;
                            }
                        }
                        for (int m = -l; m <= l; ++m) {
                            const potpar::cplx* h = half.data() + uz(nused * (m + l));
                            const int Lc = l * (l + 1) + m;
                            for (int lp = 0; lp <= rows; ++lp) {
                                // rotated(mp) = D_lp(mp, m1) h(m1) over m1 in increasing
                                // order, the rotation's zeros included: with finite
                                // constants they add nothing to a sum that starts at
                                // +0.
                                const std::vector<potpar::cplx>& dlp = dense(lp);
                                const int n = 2 * lp + 1;
                                // The rows of lp begin at lp(lp + 1) - lp = lp^2, so lp = 2 takes
                                // rows 4 to 8 of the half product.
                                const potpar::cplx* x = h + lp * lp;
                                // The block product adds to its target, so the previous lp's
                                // result has to be cleared first.
                                rotated.assign(uz(n), potpar::cplx{});
                                lrt_kernel::add_rotated_block(n, dlp.data(), x, rotated.data());
                                for (int mp = -lp; mp <= lp; ++mp) {
                                    const int L = lp * (lp + 1) + mp;
                                    (deriv == 0 ? out.sk(L, b - 1, Lc, a - 1, ie) : out.skdot(L, b - 1, Lc, a - 1, ie)) =
                                        times(phase, rotated[uz(mp + lp)]);
                                }
                            }
                        }
                    }
            }
        }
}

void PHN_STRKQ(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations, int ik,
               const StructurePairInputs& in, PairStructureConstants& out) {
    // In these cases out is left exactly as the caller passed it, and the sums are not evaluated.
    if (in.mode == 2 || in.nkap <= 0) return;
    potpar::StructureConstants at_k, at_kq;
    in.sums(ik, at_k);
    in.sums(in.partner, at_kq);
    // The operation, k vector and source must stay matched: element, k and at_k belong to the
    // first point, partner_element, kq and at_kq to the second. The sums land in local objects,
    // which keeps source and target separate as the carrying step requires.
    carry_structure_constants(lrt_kernel::image_operation(group, rotations, in.element), in.k, in.lmaxb, in.lmaxt,
                              in.nkap, at_k, out.at_k, in.dot_beyond);
    carry_structure_constants(lrt_kernel::image_operation(group, rotations, in.partner_element), in.kq, in.lmaxb,
                              in.lmaxt, in.nkap, at_kq, out.at_kq, in.dot_beyond);
}

}  // namespace phonons
