/*
 * Computes the sphere part of the first-order Hamiltonian and overlap matrices between bands at k
 * and their partners at k + q. LRT_DELVEC first applies the stored one-centre blocks and radial
 * integrals to the coefficients at k, then projects the results on the conjugated partner
 * coefficients through BLAS products, handling several components in one pass because they share
 * those coefficients. LRT_DELVEC2 adds the terms of the correlated sets. LRT_DELVEC overwrites its
 * output matrices at the start and LRT_DELVEC2 only adds to them, so for a combined result
 * LRT_DELVEC has to run first.
 */
#include "lrt_kernel/sphere_matrices.h"

#include "lrt_setup/response_arrays.h"
#include "numkernels/complex_product.h"

#include <cblas.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>
#include <stdexcept>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

// C += A B and C += A^T B, column-major, through BLAS.
void product(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    // An empty product leaves c as it was. Both scale factors are one, so the result is added to c
    // and the caller must have set c beforehand.
    if (m <= 0 || n <= 0 || k <= 0) return;
    const cplx one(1.0);
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, n, k, &one, a, lda, b, ldb, &one, c, ldc);
}

// m and n are the shape of c and k is the summed length, so a is stored as k by m. The transpose
// is taken without conjugation because LRT_DELVEC passes partner coefficients that are already
// conjugated.
void transposed_product(int m, int n, int k, const cplx* a, int lda, const cplx* b, int ldb, cplx* c, int ldc) {
    // This also covers a basis without rows, where k and the leading dimensions are 0, which zgemm
    // would reject as invalid arguments.
    if (m <= 0 || n <= 0 || k <= 0) return;
    const cplx one(1.0);
    cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, m, n, k, &one, a, lda, b, ldb, &one, c, ldc);
}

[[noreturn]] void block_too_small() {
    throw std::out_of_range("LRT_DELVEC: one-centre block smaller than the coefficients");
}

// A radial integral at (kappa, kappa', l, atom, spin, spinor pair).
cplx radial(lrt_setup::WorkArray& w, int k, int kp, int l, int a, int spin, int iorb) {
    // The indices count from 1 except l, which counts from 0; kappa runs fastest and the spinor
    // pair slowest.
    const auto& e = w.extents;
    return w.v[uz((k - 1) + e[0] * ((kp - 1) + e[1] * (l + e[2] * ((a - 1) + e[3] * ((spin - 1) + e[4] * (iorb - 1))))))];
}

}  // namespace

void PairMatrix::out_of_range() { throw std::out_of_range("band-pair matrix: index outside"); }

// Wraps the three arguments as a single component that lives on this stack frame for the length of
// the call, so one and several components go through the same code.
void LRT_DELVEC(const CoefficientTables& t, const SphereMatrixInputs& in, const CoefficientPair& c, int ipan,
                PairMatrix& dv, PairMatrix& dov) {
    const SphereComponent one{&in, &dv, &dov};
    LRT_DELVEC(t, std::span<const SphereComponent>(&one, 1), c, ipan);
}

void LRT_DELVEC(const CoefficientTables& t, std::span<const SphereComponent> components, const CoefficientPair& c,
                int ipan) {
    if (components.empty()) return;
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, natom = lim.natom();
    // The matrices are sized for all bands of the panel times the spins, even when the task state
    // narrows the band range worked on below.
    const int nbs = nspin * (t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)]);
    for (const SphereComponent& x : components) {
        if (!x.in || !x.dv || !x.dov) throw std::invalid_argument("LRT_DELVEC: component inputs missing");
        const SphereMatrixInputs& in = *x.in;
        if (!in.records || !in.read_slice) throw std::invalid_argument("LRT_DELVEC: radial records missing");
        // Under scheme 2, outside task state 2, the sums begin from the supplied matrices instead
        // of zero. Those may be larger than nbs, but not smaller, since the leading nbs by nbs
        // part is copied.
        const bool start = in.lrt_scheme == 2 && t.runtask_state != 2;
        if (start && (!in.dv_start || !in.dov_start || in.dv_start->size() < nbs || in.dov_start->size() < nbs))
            throw std::invalid_argument("LRT_DELVEC: phonon starting matrices missing");
        PairMatrix& dv = *x.dv;
        PairMatrix& dov = *x.dov;
        // A matrix of the right size is kept, and the loop below sets all its elements, so nothing
        // from an earlier call survives in it.
        if (dv.size() != nbs) dv = PairMatrix(nbs);
        if (dov.size() != nbs) dov = PairMatrix(nbs);
        for (int col = 1; col <= nbs; ++col)
            for (int row = 1; row <= nbs; ++row) {
                dv(row, col) = start ? (*in.dv_start)(row, col) : cplx{};
                dov(row, col) = start ? (*in.dov_start)(row, col) : cplx{};
            }
    }
    const SphereMatrixInputs& in = *components[0].in;  // the basis codes, the same for every component
    const std::size_t ncomp = components.size();
    // Band limits count from 1 and include both ends. Task state 5 narrows them to nb_empty ..
    // nb_filled. If hi < lo, nrange becomes 0 and the matrices keep their starting values.
    int lo = 1, hi = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
    if (t.runtask_state == 5) {
        lo = t.nb_empty[uz(ipan - 1)];
        hi = t.nb_filled[uz(ipan - 1)];
    }
    const bool matrix_tasks = t.runtask_state == 4 || t.runtask_state == 5;
    // The Hamiltonian block products are needed only where hamiltonian_pair can be true, that is
    // in panel 1 or in the two matrix tasks. Elsewhere they are skipped and only the overlap
    // change is built.
    const bool blocks = ipan == 1 || matrix_tasks;
    const int w1 = t.nb_empty[0], w2 = t.nb_filled[0];
    // In panel 1 a pair counts if one band is at or below w2 and the other at or above w1. With w1
    // = 4 and w2 = 5, (n, np) = (2, 5) and (7, 2) count, while (2, 3) and (7, 6) do not. The
    // matrix tasks take all pairs.
    auto hamiltonian_pair = [&](int n, int np) {
        return matrix_tasks || (ipan == 1 && ((n <= w2 && np >= w1) || (n >= w1 && np <= w2)));
    };
    const int nkap = lim.nkap;
    int nlm_max = 0, lmax = 0;
    for (int a = 1; a <= natom; ++a) {
        nlm_max = std::max(nlm_max, (lim.lmaxt[uz(a - 1)] + 1) * (lim.lmaxt[uz(a - 1)] + 1));
        lmax = std::max(lmax, lim.lmaxt[uz(a - 1)]);
    }
    // Bit 0 of the basis code, never set above the atom's basis moments;
    // read once for each (l, atom, kappa) the sums below visit.
    std::vector<signed char> basis(uz(lmax + 1) * uz(natom) * uz(nkap), -1);
    auto in_basis = [&](int l, int a, int k) {
        // A cached -1 means not read yet, and 0 or 1 is the answer. The test against lmaxb comes
        // first, so basis_code is not asked about an l beyond the atom's basis.
        signed char& b = basis[uz(l) + uz(lmax + 1) * (uz(a - 1) + uz(natom) * uz(k - 1))];
        if (b < 0) b = l <= lim.lmaxb[uz(a - 1)] && (in.basis_code(l, a, k, ipan) & 1) != 0;
        return b != 0;
    };
    // (lm, atom, kappa) of the coefficient vectors below.
    const std::size_t nv = uz(nlm_max) * uz(natom) * uz(nkap);
    // lm runs fastest, then atom, then kappa, and the result counts from 0: with nlm_max = 9 and
    // two atoms, lm = 1, a = 2, k = 2 gives 9 * (1 + 2 * 1) = 27. Atoms with fewer harmonics leave
    // unused rows, which stay zero in the vectors.
    auto vat = [&](int lm, int a, int k) { return uz(lm - 1) + uz(nlm_max) * (uz(a - 1) + uz(natom) * uz(k - 1)); };
    // The rows of those vectors where the basis holds l, in their order.
    std::vector<std::size_t> basis_rows;
    // The loops follow the order of vat, so the row numbers come out ascending and the compacted
    // vectors keep the order of the full ones.
    for (int k = 1; k <= nkap; ++k)
        for (int a = 1; a <= natom; ++a)
            for (int l = 0; l <= lim.lmaxt[uz(a - 1)]; ++l)
                if (in_basis(l, a, k))
                    for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) basis_rows.push_back(vat(lm, a, k));
    std::vector<cplx> qb_rows;
    std::array<std::vector<cplx>, 2> d_rows;
    std::vector<cplx> vb_all, vw_all, pm, om, rad;
    std::array<std::vector<cplx>, 4> dat_all, L, R;
    for (auto& x : R) x.resize(uz(nlm_max));
    std::vector<char> row_in(uz(nlm_max));
    // The partners' conjugated coefficients at k + q, the same for every band
    // at k: (lm, atom, kappa) by partner.
    const int nrange = std::max(hi - lo + 1, 0);
    // One slot for each partner band and spin. They start at zero, so the unused rows of atoms
    // with fewer harmonics add nothing to the full-length products.
    std::vector<cplx> qw_all(nv * uz(nrange) * uz(nspin)), qb_all(qw_all.size());
    // The block of the records at (atom, kappa, kappa') and its leading
    // dimension: the rows and columns the products use must lie inside it.
    auto block = [&](lrt_setup::WorkArray& w, int rows, int cols, int a, int k, int kp) -> std::pair<const cplx*, int> {
        const auto& e = w.extents;
        // A block smaller than the product needs would make BLAS read into neighbouring data, so
        // the shape is checked before the pointer is handed out.
        if (rows > e[0] || cols > e[1] || a > e[2] || k > e[3] || kp > e[4]) block_too_small();
        // The first two extents are the rows and columns of one block, so the offset is e[0] *
        // e[1] times the number of blocks before it. e[0] is returned as leading dimension because
        // the product may use fewer rows than are stored.
        return {w.v.data() + uz(e[1] * ((a - 1) + e[2] * ((k - 1) + e[3] * (kp - 1)))) * uz(e[0]), static_cast<int>(e[0])};
    };
    for (int iorb = 1; iorb <= lim.norbs; ++iorb)
        for (int ispin = 1; ispin <= nspin; ++ispin) {
            // Every component must load its slice for this spin and spinor pair before its records
            // are used below: the one-centre blocks have no spin index of their own.
            for (const SphereComponent& x : components) x.in->read_slice(ispin, iorb);
            // c_out is the spin channel on the k + q side and c_in the one on the k side. They
            // agree for the first iorb; for nspin = 2, iorb = 2 and ispin = 1 they are 1 and 2.
            const int c_out = ispin, c_in = iorb == 1 ? ispin : nspin - ispin + 1;
            for (int s2 = 1; s2 <= nspin; ++s2) {
                // With a single spinor pair the bands carry a definite spin, so only partners of
                // the channel c_out are filled, and the projection step applies the same test
                // before reading them.
                if (lim.norbs == 1 && s2 != c_out) continue;
                for (int np = lo; np <= hi; ++np) {
                    // The spins of a band are neighbours in the matrix index: with nspin = 2, band
                    // 3 and spin 1 give 5, and spin 2 gives 6.
                    const int jbp = (np - 1) * nspin + s2;
                    const std::size_t off = nv * uz((np - lo) + nrange * (s2 - 1));
                    for (int k = 1; k <= nkap; ++k)
                        for (int a = 1; a <= natom; ++a) {
                            // lm runs fastest in the coefficients: the atom's
                            // harmonics one run each, their ends checked through
                            // the arrays' indexing.
                            const int lt = lim.lmaxt[uz(a - 1)], nlt = (lt + 1) * (lt + 1);
                            const cplx* w = &c.vkq_wave(1, a, k, c_out, jbp);
                            (void)c.vkq_wave(nlt, a, k, c_out, jbp);
                            cplx* qw = qw_all.data() + off + vat(1, a, k);
                            cplx* qb = qb_all.data() + off + vat(1, a, k);
                            // Conjugating here once lets the projections use a plain transposed
                            // product.
                            for (int lm = 0; lm < nlt; ++lm) qw[lm] = std::conj(w[lm]);
                            for (int l = 0; l <= lt; ++l) {
                                if (!in_basis(l, a, k)) {
                                    std::fill(qb + l * l, qb + (l + 1) * (l + 1), cplx{});
                                    continue;
                                }
                                const cplx* b = &c.vkq_basis(l * l + 1, a, k, c_out, jbp);
                                (void)c.vkq_basis((l + 1) * (l + 1), a, k, c_out, jbp);
                                for (int m = 0; m <= 2 * l; ++m) qb[l * l + m] = std::conj(b[m]);
                            }
                        }
                }
            }
            for (int s = 1; s <= nspin; ++s) {
                if (lim.norbs == 1 && s != c_in) continue;
                // The band coefficients at k, (lm, atom, kappa) by band; basis
                // coefficients only where the basis holds l, zero elsewhere.
                vw_all.assign(nv * uz(nrange), cplx{});
                vb_all.assign(nv * uz(nrange), cplx{});
                for (int n = lo; n <= hi; ++n) {
                    const int jb = (n - 1) * nspin + s;
                    const std::size_t off = nv * uz(n - lo);
                    for (int k2 = 1; k2 <= nkap; ++k2)
                        for (int a = 1; a <= natom; ++a) {
                            const int lt = lim.lmaxt[uz(a - 1)], nlt = (lt + 1) * (lt + 1);
                            const cplx* w = &c.vk_wave(1, a, k2, c_in, jb);
                            (void)c.vk_wave(nlt, a, k2, c_in, jb);
                            std::copy_n(w, nlt, vw_all.data() + off + vat(1, a, k2));
                            for (int l2 = 0; l2 <= lt; ++l2) {
                                if (!in_basis(l2, a, k2)) continue;
                                const cplx* b = &c.vk_basis(l2 * l2 + 1, a, k2, c_in, jb);
                                (void)c.vk_basis((l2 + 1) * (l2 + 1), a, k2, c_in, jb);
                                std::copy_n(b, 2 * l2 + 1, vb_all.data() + off + vat(l2 * l2 + 1, a, k2));
                            }
                        }
                }
                // Each component's terms against the same coefficients, the
                // components' columns one after the other.
                for (auto& x : dat_all) x.assign(nv * uz(nrange) * ncomp, cplx{});
                for (std::size_t mc = 0; mc < ncomp; ++mc) {
                    lrt_setup::ResponseArrays& r = *components[mc].in->records;
                    lrt_setup::WorkArray &bb = r["OCR_BB"], &tb = r["OCR_TB"], &bt = r["OCR_BT"], &tt = r["OCR_TT"];
                    lrt_setup::WorkArray &b1 = r["RMB_1"], &b2 = r["RMB_2"], &b3 = r["RMB_3"], &rt = r["RMT_1"];
                    // Component mc owns nrange consecutive columns, one for each band, starting
                    // here.
                    const std::size_t comp_off = nv * uz(nrange) * mc;
                    for (int k = 1; k <= nkap; ++k)
                        for (int a = 1; a <= natom; ++a) {
                            const int lt = lim.lmaxt[uz(a - 1)];
                            const int nlt = (lt + 1) * (lt + 1);
                            // rows_b ends at the highest l the basis holds. Gaps below it are
                            // still computed by the products and are dropped through row_in when
                            // the terms are combined.
                            int rows_b = 0;
                            for (int l = 0; l <= lt; ++l)
                                for (int m = 0; m <= 2 * l; ++m) {
                                    row_in[uz(l * l + m)] = in_basis(l, a, k);
                                    if (row_in[uz(l * l + m)]) rows_b = l * l + m + 1;
                                }
                            // The products add into L over all kappa', so L has to start from zero
                            // for each (atom, kappa).
                            for (auto& x : L) x.assign(uz(nlt) * uz(nrange), cplx{});
                            // The block rows against the coefficients of every band
                            // at once: L1 = BB vb, L2 = TB vb, L3 = BT vw, L4 = TT vw,
                            // summed over kappa'.
                            if (blocks && nrange > 0)
                                for (int k2 = 1; k2 <= nkap; ++k2) {
                                    // The column count runs to the highest l in the basis at
                                    // kappa'. If it holds l = 0 and 2, cols_b is 9, and the
                                    // columns of l = 1 meet zero coefficients in vb.
                                    int cols_b = 0;
                                    for (int l2 = 0; l2 <= lt; ++l2)
                                        if (in_basis(l2, a, k2)) cols_b = (l2 + 1) * (l2 + 1);
                                    const cplx* vb = vb_all.data() + vat(1, a, k2);
                                    const cplx* vw = vw_all.data() + vat(1, a, k2);
                                    // The vectors point at one atom and kappa' inside the full
                                    // coefficient column, so the step from band to band is the
                                    // full length nv.
                                    const int ldv = static_cast<int>(nv);
                                    if (cols_b > 0) {
                                        const auto [pt, ldt] = block(tb, nlt, cols_b, a, k, k2);
                                        product(nlt, nrange, cols_b, pt, ldt, vb, ldv, L[1].data(), nlt);
                                        if (rows_b > 0) {
                                            const auto [pb, ldb] = block(bb, rows_b, cols_b, a, k, k2);
                                            product(rows_b, nrange, cols_b, pb, ldb, vb, ldv, L[0].data(), nlt);
                                        }
                                    }
                                    // The T-T block needs no basis test, as the wave coefficients
                                    // exist for all harmonics up to lt.
                                    const auto [pt, ldt] = block(tt, nlt, nlt, a, k, k2);
                                    product(nlt, nrange, nlt, pt, ldt, vw, ldv, L[3].data(), nlt);
                                    if (rows_b > 0) {
                                        const auto [pb, ldb] = block(bt, rows_b, nlt, a, k, k2);
                                        product(rows_b, nrange, nlt, pb, ldb, vw, ldv, L[2].data(), nlt);
                                    }
                                }
                            // The radial integrals of the row (kappa, l) against every
                            // kappa', the same for every band: read once.
                            if (c_out == c_in) {
                                rad.assign(uz(lt + 1) * uz(nkap) * 4, cplx{});
                                for (int l = 0; l <= lt; ++l)
                                    for (int k2 = 1; k2 <= nkap; ++k2) {
                                        // Only the integrals the sums below take: the basis
                                        // blocks' exist up to the basis's l.
                                        const bool row = in_basis(l, a, k), col = in_basis(l, a, k2);
                                        // Four integrals are kept together for each (kappa', l),
                                        // in the order of the R sums: 0 and 1 go with basis
                                        // coefficients, 2 and 3 with wave coefficients.
                                        cplx* r4 = rad.data() + 4 * (uz(k2 - 1) + uz(nkap) * uz(l));
                                        if (row && col) r4[0] = radial(b1, k, k2, l, a, ispin, iorb);
                                        if (col) r4[1] = radial(b2, k, k2, l, a, ispin, iorb);
                                        if (row) r4[2] = radial(b3, k, k2, l, a, ispin, iorb);
                                        r4[3] = radial(rt, k, k2, l, a, ispin, iorb);
                                    }
                            }
                            for (int n = lo; n <= hi; ++n) {
                                const std::size_t cn = uz(n - lo), off = nv * cn;
                                const cplx* lcol[4] = {L[0].data() + uz(nlt) * cn, L[1].data() + uz(nlt) * cn,
                                                       L[2].data() + uz(nlt) * cn, L[3].data() + uz(nlt) * cn};
                                // The radial terms of the band's row (kappa, lm): each
                                // integral of (kappa, kappa', l) against the band's
                                // coefficients at kappa', summed over kappa' in order,
                                // one run of the l's harmonics at a time.
                                for (auto& x : R) std::fill_n(x.begin(), nlt, cplx{});
                                if (c_out == c_in)
                                    for (int k2 = 1; k2 <= nkap; ++k2) {
                                        const cplx* w = vw_all.data() + off + vat(1, a, k2);
                                        const cplx* b = vb_all.data() + off + vat(1, a, k2);
                                        for (int l = 0; l <= lt; ++l) {
                                            // Membership in the basis depends on l alone, so the
                                            // first harmonic of the run answers for all 2l + 1 of
                                            // them. row concerns kappa and col concerns kappa'.
                                            const bool row = row_in[uz(l * l)] != 0, col = in_basis(l, a, k2);
                                            const cplx* r4 = rad.data() + 4 * (uz(k2 - 1) + uz(nkap) * uz(l));
                                            const int from = l * l, to = (l + 1) * (l + 1);
                                            // Adds one integral times the coefficients over the
                                            // harmonics of a single l: l = 2 covers positions 4 to
                                            // 8. The integral does not depend on m, so no other
                                            // harmonics mix in.
                                            const auto add = [from, to](std::vector<cplx>& sum, cplx r, const cplx* v) {
                                                for (int i = from; i < to; ++i) sum[uz(i)] += numkernels::times(r, v[i]);
                                            };
                                            if (col) {
                                                if (row) add(R[0], r4[0], b);
                                                add(R[1], r4[1], b);
                                            }
                                            if (row) add(R[2], r4[2], w);
                                            add(R[3], r4[3], w);
                                        }
                                    }
                                cplx* d0 = dat_all[0].data() + comp_off + off + vat(1, a, k);
                                cplx* d1 = dat_all[1].data() + comp_off + off + vat(1, a, k);
                                cplx* d2 = dat_all[2].data() + comp_off + off + vat(1, a, k);
                                cplx* d3 = dat_all[3].data() + comp_off + off + vat(1, a, k);
                                for (int i = 0; i < nlt; ++i) {
                                    // Rows outside the basis take no basis-row terms.
                                    const bool row = row_in[uz(i)] != 0;
                                    // The products fill whole rows up to rows_b, including any l
                                    // the basis lacks, so such rows are set to zero here before
                                    // they can reach d0.
                                    const cplx l1 = row ? lcol[0][i] : cplx{}, l3 = row ? lcol[2][i] : cplx{};
                                    // Terms mixing a basis and a wave part are subtracted: d0 and
                                    // d2 go with the partner's basis coefficients, d1 and d3 with
                                    // its wave coefficients. The first two make up the Hamiltonian
                                    // change, the last two the overlap change.
                                    d0[i] = l1 - l3;
                                    d1[i] = lcol[3][i] - lcol[1][i];
                                    d2[i] = R[0][uz(i)] - R[2][uz(i)];
                                    d3[i] = R[3][uz(i)] - R[1][uz(i)];
                                }
                            }
                        }
                }
                // The projections on the partners at k + q: P = qb^T d0 + qw^T d1
                // (Hamiltonian change), O = qb^T d2 + qw^T d3 (overlap change),
                // one product over every component's columns.
                for (int s2 = 1; s2 <= nspin; ++s2) {
                    if (lim.norbs == 1 && s2 != c_out) continue;
                    if (nrange == 0) continue;
                    // Selects the partner coefficients of spin s2, laid out with the same offset
                    // as when they were filled.
                    const std::size_t qoff = nv * uz(nrange) * uz(s2 - 1);
                    const int ncols = nrange * static_cast<int>(ncomp);
                    // The products below add to pm and om, so both are cleared for each pair of
                    // spins.
                    pm.assign(uz(nrange) * uz(ncols), cplx{});
                    om.assign(pm.size(), cplx{});
                    const int k_ = static_cast<int>(nv);
                    // The basis terms over the basis rows alone, in their order:
                    // elsewhere qb and d0, d2 are zero, so each element's sum
                    // takes the same terms in the same order.
                    const int kb = static_cast<int>(basis_rows.size());
                    const std::size_t nb_rows = basis_rows.size();
                    // No clearing is needed: the loops overwrite all elements that the products
                    // read.
                    qb_rows.resize(nb_rows * uz(nrange));
                    for (std::size_t c = 0; c < uz(nrange); ++c)
                        for (std::size_t i = 0; i < nb_rows; ++i)
                            qb_rows[i + nb_rows * c] = qb_all[qoff + nv * c + basis_rows[i]];
                    // Picks d0 and d2, the two sets paired with basis coefficients, and stores
                    // them as d_rows[0] and d_rows[1].
                    for (int x : {0, 2}) {
                        std::vector<cplx>& to = d_rows[uz(x / 2)];
                        to.resize(nb_rows * uz(ncols));
                        for (std::size_t c = 0; c < uz(ncols); ++c)
                            for (std::size_t i = 0; i < nb_rows; ++i) to[i + nb_rows * c] = dat_all[uz(x)][nv * c + basis_rows[i]];
                    }
                    transposed_product(nrange, ncols, kb, qb_rows.data(), kb, d_rows[0].data(), kb, pm.data(), nrange);
                    // The wave terms use the full vector length. The unused rows of atoms with
                    // fewer harmonics are zero on both sides and add nothing.
                    transposed_product(nrange, ncols, k_, qw_all.data() + qoff, k_, dat_all[1].data(), k_, pm.data(), nrange);
                    transposed_product(nrange, ncols, kb, qb_rows.data(), kb, d_rows[1].data(), kb, om.data(), nrange);
                    transposed_product(nrange, ncols, k_, qw_all.data() + qoff, k_, dat_all[3].data(), k_, om.data(), nrange);
                    for (std::size_t mc = 0; mc < ncomp; ++mc) {
                        PairMatrix& dv = *components[mc].dv;
                        PairMatrix& dov = *components[mc].dov;
                        for (int n = lo; n <= hi; ++n) {
                            const int jb = (n - 1) * nspin + s;
                            for (int np = lo; np <= hi; ++np) {
                                const int jbp = (np - 1) * nspin + s2;
                                // The partner band runs fastest, then the band at k, then the
                                // component. With lo = 1 and nrange = 3, np = 2, n = 3 and the
                                // second component give 1 + 3 * (2 + 3 * 1) = 16.
                                const std::size_t e = uz(np - lo) + uz(nrange) * (uz(n - lo) + uz(nrange) * mc);
                                // Rows are partners at k + q and columns are bands at k. The
                                // overlap change is taken for all pairs in the range, the
                                // Hamiltonian change only for those hamiltonian_pair accepts.
                                // Adding collects the contributions of all spin and spinor passes.
                                dov(jbp, jb) += om[e];
                                if (hamiltonian_pair(n, np)) dv(jbp, jb) += pm[e];
                            }
                        }
                    }
                }
            }
        }
}

// Works in two stages for each spin and spinor pair. It first builds the couplings bra and ket
// between the bands and the sets, summed over kappa, and then combines them with the set
// coefficients for every band pair in the range. dv and dov are not resized here, so they must
// already cover nspin * hi rows and columns.
void LRT_DELVEC2(const CoefficientTables& t, const CorrelatedSetInputs& in, const CoefficientPair& c, int ipan,
                 PairMatrix& dv, PairMatrix& dov) {
    // The abort check runs before the early return, so it is made even when there is nothing to
    // add.
    if (in.check_abort) in.check_abort();
    if (t.hub_scheme != 4 || ipan > 1) return;
    if (!in.set_matrix || !in.bphi || !in.tphi || !in.tnorm || !in.dbphi || !in.dtphi || !t.corr_shell ||
        !t.corr_count || static_cast<int>(t.corr_atom.size()) < t.limits.natom())
        throw std::invalid_argument("LRT_DELVEC2: correlated-set inputs missing");
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, natom = lim.natom(), nkap = lim.nkap;
    int lo = 1, hi = t.nb_total[0] + t.nb_h[0];
    if (t.runtask_state == 5) {
        lo = t.nb_empty[0];
        hi = t.nb_filled[0];
    }
    struct Shell {
        int atom, l, sets;
    };
    std::vector<Shell> shells;
    // The starting values keep the coefficient arrays at a valid size when no shell is found; the
    // sums are then empty and add zero.
    int lmax = 0, nset = 1;
    // Collects the (atom, l) pairs that have a correlated shell, looking only at l within the
    // atom's basis. The later loops run over this list alone.
    for (int a = 1; a <= natom; ++a) {
        if (t.corr_atom[uz(a - 1)] == 0) continue;
        for (int l = 0; l <= lim.lmaxb[uz(a - 1)]; ++l)
            if (t.corr_shell(l, a) != 0) {
                shells.push_back({a, l, t.corr_count(l, a)});
                lmax = std::max(lmax, l);
                nset = std::max(nset, t.corr_count(l, a));
            }
    }
    // The arrays are indexed by the full band and spin number, so they reach nspin * hi even if lo
    // is above 1.
    const int nlm = (lmax + 1) * (lmax + 1), njb = nspin * hi;
    // DCOR_BRA (the k'+q band's coupling to the sets) and DCOR_KET (the sets'
    // coupling to the k' band), (lm, atom, set, channel, jb).
    SphereCoefficients bra(nlm, natom, nset, nspin, njb), ket(nlm, natom, nset, nspin, njb);
    for (int iorb = 1; iorb <= lim.norbs; ++iorb)
        for (int ispin = 1; ispin <= nspin; ++ispin) {
            const int c_out = ispin, c_in = iorb == 1 ? ispin : nspin - ispin + 1;
            // Fixes the spin and spinor pair of the current pass; which selects one of six
            // matrices, numbered 0 to 5, for set i of the shell.
            auto x = [&](int which, const Shell& sh, int r, int col, int i) {
                return in.set_matrix(which, sh.l, r, col, sh.atom, ispin, iorb, i);
            };
            for (int s = 1; s <= nspin; ++s) {
                if (lim.norbs == 1 && s != c_in) continue;
                for (int n = lo; n <= hi; ++n) {
                    const int jb = (n - 1) * nspin + s;
                    for (const Shell& sh : shells)
                        for (int i = 1; i <= nset; ++i)
                            for (int mu = 0; mu <= 2 * sh.l; ++mu) {
                                // The sums over kappa below add to these elements, and the arrays
                                // live through all spin and spinor passes, so the elements must be
                                // cleared first.
                                bra(sh.l * sh.l + mu + 1, sh.atom, i, c_out, jb) = 0.0;
                                ket(sh.l * sh.l + mu + 1, sh.atom, i, c_in, jb) = 0.0;
                            }
                    for (int k = 1; k <= nkap; ++k)
                        for (const Shell& sh : shells) {
                            const int a = sh.atom, l = sh.l;
                            const double tn = in.tnorm(l, a);
                            // The bra side takes the changes with last index 2 next to conjugated
                            // bphi and tphi, and the ket side those with index 1 next to the plain
                            // values.
                            const cplx db2 = in.dbphi(l, k, a, c_out, 2), dt2 = in.dtphi(l, k, a, c_out, 2);
                            const cplx db1 = in.dbphi(l, k, a, c_in, 1), dt1 = in.dtphi(l, k, a, c_in, 1);
                            const cplx b_out = std::conj(in.bphi(l, a, k, c_out)), t_out = std::conj(in.tphi(l, a, k, c_out));
                            const cplx b_in = in.bphi(l, a, k, c_in), t_in = in.tphi(l, a, k, c_in);
                            for (int mu = 0; mu <= 2 * l; ++mu)
                                for (int i = 1; i <= sh.sets; ++i) {
                                    cplx sb = 0.0, sk = 0.0;
                                    for (int nu = 0; nu <= 2 * l; ++nu) {
                                        const int lmn = l * l + nu + 1;
                                        // The band's harmonic nu is the row index for the bra
                                        // matrices 0 and 2 and the column index for the ket
                                        // matrices 1 and 3, so the two calls must keep their
                                        // opposite argument order.
                                        const cplx rb = x(0, sh, nu, mu, i), h1 = x(2, sh, nu, mu, i);
                                        const cplx rk = x(1, sh, mu, nu, i), h2 = x(3, sh, mu, nu, i);
                                        // Product rule: the change of the coefficient times the
                                        // matrix plus the coefficient times the second matrix. The
                                        // wave part carries tnorm and is subtracted from the basis
                                        // part, the sign pattern LRT_DELVEC also uses.
                                        sb += (db2 * rb + b_out * h1) * std::conj(c.vkq_basis(lmn, a, k, c_out, jb)) -
                                              (dt2 * rb + t_out * h1) * std::conj(c.vkq_wave(lmn, a, k, c_out, jb)) * tn;
                                        sk += (db1 * rk + b_in * h2) * c.vk_basis(lmn, a, k, c_in, jb) -
                                              (dt1 * rk + t_in * h2) * c.vk_wave(lmn, a, k, c_in, jb) * tn;
                                    }
                                    bra(l * l + mu + 1, a, i, c_out, jb) += sb;
                                    ket(l * l + mu + 1, a, i, c_in, jb) += sk;
                                }
                        }
                }
            }
            for (int s2 = 1; s2 <= nspin; ++s2) {
                if (lim.norbs == 1 && s2 != c_out) continue;
                // This stage reads bra at the partner jbp and ket at jb, so the stage above must
                // have finished for all bands before it starts.
                for (int np = lo; np <= hi; ++np) {
                    const int jbp = (np - 1) * nspin + s2;
                    for (int s = 1; s <= nspin; ++s) {
                        if (lim.norbs == 1 && s != c_in) continue;
                        for (int n = lo; n <= hi; ++n) {
                            const int jb = (n - 1) * nspin + s;
                            cplx sv = 0.0, so = 0.0;
                            for (const Shell& sh : shells)
                                for (int i = 1; i <= sh.sets; ++i)
                                    for (int m = 0; m <= 2 * sh.l; ++m) {
                                        const int lm = sh.l * sh.l + m + 1;
                                        const cplx qm = std::conj(c.vkq_cor(lm, sh.atom, i, c_out, jbp));
                                        for (int mp = 0; mp <= 2 * sh.l; ++mp) {
                                            const cplx v = c.vk_cor(sh.l * sh.l + mp + 1, sh.atom, i, c_in, jb);
                                            const cplx v4 = x(5, sh, m, mp, i);
                                            // Matrix 5 enters the Hamiltonian change scaled by
                                            // efermi and the overlap change unscaled.
                                            sv += qm * (x(4, sh, m, mp, i) + in.efermi * v4) * v;
                                            so += qm * v4 * v;
                                        }
                                        // These two terms are diagonal in m and therefore stand
                                        // outside the loop over mp: one takes the change on the k
                                        // side through ket, the other on the k + q side through
                                        // bra.
                                        sv += qm * ket(lm, sh.atom, i, c_in, jb);
                                        sv += bra(lm, sh.atom, i, c_out, jbp) * c.vk_cor(lm, sh.atom, i, c_in, jb);
                                    }
                            // Unlike in LRT_DELVEC, no pair is left out here: all bands from lo to
                            // hi contribute to both matrices.
                            dv(jbp, jb) += sv;
                            dov(jbp, jb) += so;
                        }
                    }
                }
            }
        }
}

}  // namespace lrt_kernel
