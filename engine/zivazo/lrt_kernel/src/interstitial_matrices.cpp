/*
 * Adds the plane-wave part of the first-order Hamiltonian between bands at k + q (rows) and at k
 * (columns) to dv. The potential becomes a matrix between plane waves, is applied in one block
 * product to the conjugated row coefficients, and the result is contracted with each column band.
 * With a moving basis, two gradient terms through the ground-state potential join the sum and are
 * also collected in dv_bas. The caller can keep the matrices and the ground-state products through
 * pointers in the inputs and reuse them on later calls.
 */
#include "lrt_kernel/interstitial_matrices.h"

#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

// Adds to dv, so earlier terms survive, but resets dv_bas on every call. The component my enters
// through gk and hkq, which take effect in the moving basis only.
void LRT_DELMAT(const CoefficientTables& t, const InterstitialInputs& in, const PlaneWaveImages& pw, int my, int ipan,
                PairMatrix& dv, PairMatrix& dv_bas) {
    if (!in.box) throw std::invalid_argument("LRT_DELMAT: plane-wave box missing");
    if (my < -1 || my > 1) throw std::invalid_argument("LRT_DELMAT: component outside -1..1");
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, ng = in.ng;
    const int nb = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
    const int nbs = nspin * nb;
    if (dv.size() < nbs) throw std::invalid_argument("LRT_DELMAT: band-pair matrix smaller than the bands");
    if (dv_bas.size() != dv.size()) dv_bas = PairMatrix(dv.size());
    for (int col = 1; col <= nbs; ++col)
        for (int row = 1; row <= nbs; ++row) dv_bas(row, col) = 0.0;
    // A potential is stored as columns of npot coefficients, spin first and then j, so nspin = 2
    // and norbs = 2 need 4 npot values.
    const std::size_t column = uz(in.npot);
    const std::size_t columns = column * uz(nspin) * uz(lim.norbs);
    // Only the moving basis reads vpw, so its length is checked only then.
    const bool moving = in.lrt_scheme == 2 && t.runtask_state != 2;
    if (in.dpvw.size() < columns || (moving && in.vpw.size() < columns) || in.gplw.size() < uz(3) * uz(ng + 1) ||
        in.npot <= ng)
        throw std::invalid_argument("LRT_DELMAT: potentials or plane-wave list shorter than the plane waves");
    int lo = 1, hi = nb;
    if (t.runtask_state == 5) {
        lo = t.nb_empty[uz(ipan - 1)];
        hi = t.nb_filled[uz(ipan - 1)];
    }
    const bool matrix_tasks = t.runtask_state == 4 || t.runtask_state == 5;
    const int w1 = t.nb_empty[0], w2 = t.nb_filled[0];
    // Outside tasks 4 and 5 a pair counts if one band is at or below w2 and the other at or above
    // w1. With w1 = 4 and w2 = 6, (5, 2) and (7, 2) are formed, while (2, 3) and (7, 8) are
    // skipped. On later panels nothing is selected and dv stays as it was.
    auto selected = [&](int bp, int b) {
        return matrix_tasks || (ipan == 1 && ((b <= w2 && bp >= w1) || (b >= w1 && bp <= w2)));
    };
    auto potential = [&](std::span<const cplx> v, int spin, int j) {
        return v.subspan(column * (uz(spin - 1) + uz(nspin) * uz(j - 1)), column);
    };
    // (2 pi i / a) times the gradient component at x + G_ig.
    const cplx two_pi_i(0.0, 2.0 * std::numbers::pi / in.alat);
    std::vector<cplx> gk(uz(ng + 1)), hkq(uz(ng + 1));
    for (int ig = 0; ig <= ng; ++ig) {
        Vec3 p{}, pq{};
        for (int i = 0; i < 3; ++i) {
            p[uz(i)] = pw.xk[uz(i)] + in.gplw[uz(3 * ig + i)];
            pq[uz(i)] = pw.xkq[uz(i)] + in.gplw[uz(3 * ig + i)];
        }
        // Only the component is conjugated here. The product with dpwk is conjugated as a whole
        // further down, which restores the component and flips the sign of the imaginary factor.
        gk[uz(ig)] = two_pi_i * std::conj(detail::h_component(my, p));
        hkq[uz(ig)] = two_pi_i * detail::h_component(my, pq);
    }
    std::vector<cplx> xs, ws, ls, w1s, own_w2s, hds, pk(uz(ng + 1));
    const std::size_t len = uz(ng + 1);
    // The matrix of a potential between the plane waves, M(i, j) its
    // coefficient of G_j - G_i (0 where the box holds no such wave): the
    // 'L' map's matrix, made unless it is there already.
    auto fill_kernel = [&](std::vector<cplx>& kernel, std::span<const cplx> v) {
        // The size is the sole test, so a kept matrix is used whatever v holds; the caller has to
        // empty the slot when the potential changes. No k-point enters the matrix, so it can serve
        // several of them while the box and ng stay the same.
        if (kernel.size() == len * len) return;
        numkernels::convolution_matrix(*in.box, v, static_cast<int>(len), kernel, true);
    };
    // W = M X for nrow columns of X, one product of the whole block through BLAS.
    auto product = [&](const std::vector<cplx>& m, const std::vector<cplx>& x, std::vector<cplx>& w, std::size_t n,
                       std::size_t nrow) {
        // With a zero beta the old content of w does not count, but w must already hold n * nrow
        // elements. BLAS rejects a leading dimension of 0, hence the guards on len before each
        // call.
        const cplx one(1.0), zero{};
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(n), static_cast<int>(nrow),
                    static_cast<int>(n), &one, m.data(), static_cast<int>(n), x.data(), static_cast<int>(n), &zero,
                    w.data(), static_cast<int>(n));
    };
    for (int j = 1; j <= lim.norbs; ++j)
        for (int s = 1; s <= nspin; ++s) {
            int s_k = s, s_kq = s;
            double f = 1.0;
            // With two spins, j = 2 couples opposite ones: s = 1 takes s_k = 2 with f = -sqrt(2),
            // s = 2 takes s_k = 1 with f = +sqrt(2). With nspin = 1 both the spin and f stay 1.
            if (j == 2) {
                s_k = nspin - s + 1;
                if (s == 1 && s_k == 2) f = -std::numbers::sqrt2;
                if (s == 2 && s_k == 1) f = std::numbers::sqrt2;
            }
            const int s_v = s_k;
            const auto dpot = potential(in.dpvw, s_v, j);
            std::vector<cplx> own_kernel;  // the potential's matrix between plane waves, made at its first use
            const std::size_t kernel_slot = uz(s_v - 1) + uz(nspin) * uz(j - 1);
            // Grown to full size at once, before a reference into it is taken, so later passes of
            // the loops do not move the slots.
            if (in.kept_kernels && in.kept_kernels->size() < uz(nspin) * uz(lim.norbs))
                in.kept_kernels->resize(uz(nspin) * uz(lim.norbs));
            std::vector<cplx>& kernel = in.kept_kernels ? (*in.kept_kernels)[kernel_slot] : own_kernel;
            std::vector<cplx> own_kernel0;  // the same of the ground-state potential (moving basis)
            if (in.kept_ground_kernels && in.kept_ground_kernels->size() < uz(nspin) * uz(lim.norbs))
                in.kept_ground_kernels->resize(uz(nspin) * uz(lim.norbs));
            std::vector<cplx>& kernel0 = in.kept_ground_kernels ? (*in.kept_ground_kernels)[kernel_slot] : own_kernel0;
            // c is the spin index of the row band, s_kq the component of its coefficients. Without
            // spinors the two must agree; with them each row has a part in both components.
            for (int c = 1; c <= nspin; ++c) {
                if (lim.norbs == 1 && c != s_kq) continue;
                if (!moving) {
                    // All rows at once: the potential's matrix between the
                    // plane waves against every row's coefficients.
                    const std::size_t nrow = uz(std::max(hi - lo + 1, 0));
                    xs.assign(len * nrow, cplx{});
                    ws.assign(len * nrow, cplx{});
                    for (int bp = lo; bp <= hi && len > 0; ++bp) {
                        const int row = (bp - 1) * nspin + c;
                        // Copying through a pointer relies on ig running fastest and without gaps
                        // in pwkq, as it does for pwk below.
                        const cplx* from = &pw.pwkq(0, s_kq, row);
                        cplx* to = xs.data() + len * uz(bp - lo);
                        for (std::size_t ig = 0; ig < len; ++ig) to[ig] = std::conj(from[ig]);
                    }
                    // W = M X, M(i, j) the potential's coefficient of G_i - G_j
                    // (0 where the box holds no such wave), one product of
                    // the whole block through BLAS.
                    fill_kernel(kernel, dpot);
                    if (len > 0 && nrow > 0) product(kernel, xs, ws, len, nrow);
                    for (int sp = 1; sp <= nspin; ++sp) {
                        if (lim.norbs == 1 && sp != s_k) continue;
                        for (int b = lo; b <= hi; ++b) {
                            const int col = (b - 1) * nspin + sp;
                            if (len > 0) std::copy_n(&pw.pwk(0, s_k, col), len, pk.begin());
                            for (int bp = lo; bp <= hi; ++bp) {
                                if (!selected(bp, b)) continue;
                                const int row = (bp - 1) * nspin + c;
                                const cplx* w = ws.data() + len * uz(bp - lo);
                                cplx sum = 0.0, p = 0.0;
                                // The sum over the row's plane waves is already in ws, which
                                // leaves one dot product per pair, with pwk not conjugated.
                                for (std::size_t ig = 0; ig < len; ++ig) sum += numkernels::times(pk[ig], w[ig]);
                                dv(row, col) += f * (sum + p);
                            }
                        }
                    }
                    continue;
                }
                // The moving basis: W0 = M(dV) X, W1 = M(V) L, W2 = M(V) X
                // over every row at once, M(V)(i, j) the coefficient of
                // G_j - G_i (0 where the box holds no such wave).
                const std::size_t nrow = uz(std::max(hi - lo + 1, 0));
                if (len == 0 || nrow == 0) continue;
                fill_kernel(kernel, dpot);
                fill_kernel(kernel0, potential(in.vpw, s_v, j));
                xs.assign(len * nrow, cplx{});
                ls.assign(len * nrow, cplx{});
                for (int bp = lo; bp <= hi; ++bp) {
                    const int row = (bp - 1) * nspin + c;
                    cplx* x1 = xs.data() + len * uz(bp - lo);
                    cplx* l1 = ls.data() + len * uz(bp - lo);
                    for (int ig = 0; ig <= ng; ++ig) {
                        x1[uz(ig)] = std::conj(pw.pwkq(ig, s_kq, row));
                        // The row's dpwk takes the gradient at k because it is later contracted
                        // with the column's pwk over the same waves k + G.
                        l1[uz(ig)] = std::conj(gk[uz(ig)] * pw.dpwk(ig, s_kq, row));
                    }
                }
                ws.assign(len * nrow, cplx{});
                w1s.assign(len * nrow, cplx{});
                product(kernel, xs, ws, len, nrow);
                product(kernel0, ls, w1s, len, nrow);
                // For nspin = 2, c = 1, s = 2 and j = 1 use slot 2. Growing the list may move its
                // slots, so w2s is bound after the resize and used in this pass only.
                const std::size_t ground_slot = uz(c - 1) + uz(nspin) * (uz(s - 1) + uz(nspin) * uz(j - 1));
                if (in.ground_products && in.ground_products->size() <= ground_slot)
                    in.ground_products->resize(ground_slot + 1);
                std::vector<cplx>& w2s = in.ground_products ? (*in.ground_products)[ground_slot] : own_w2s;
                // W2 depends on the ground-state potential and the row coefficients but not on my,
                // so it can be kept across the components of one k-point. A matching size does not
                // prove matching content: the caller must clear ground_products_known when the
                // k-point, the bands or the potential change.
                if (!in.ground_products_known || w2s.size() != len * nrow) {
                    w2s.assign(len * nrow, cplx{});
                    product(kernel0, xs, w2s, len, nrow);
                }
                // The columns' moved waves times the gradient at k + q, the
                // same for every row: made once per column.
                hds.assign(len * nrow * uz(nspin), cplx{});
                // There are nrow columns per spin sp because row and column bands share the range
                // lo..hi. Without spinors the other spin's columns stay zero and are not read.
                for (int sp = 1; sp <= nspin; ++sp) {
                    if (lim.norbs == 1 && sp != s_k) continue;
                    for (int b = lo; b <= hi; ++b) {
                        const cplx* dq1 = &pw.dpwkq(0, s_k, (b - 1) * nspin + sp);
                        cplx* hd = hds.data() + len * (uz(b - lo) + nrow * uz(sp - 1));
                        for (std::size_t ig = 0; ig < len; ++ig) hd[ig] = numkernels::times(hkq[ig], dq1[ig]);
                    }
                }
                for (int bp = lo; bp <= hi; ++bp) {
                    const int row = (bp - 1) * nspin + c;
                    const cplx* w0 = ws.data() + len * uz(bp - lo);
                    const cplx* w1v = w1s.data() + len * uz(bp - lo);
                    const cplx* w2v = w2s.data() + len * uz(bp - lo);
                    for (int sp = 1; sp <= nspin; ++sp) {
                        if (lim.norbs == 1 && sp != s_k) continue;
                        for (int b = lo; b <= hi; ++b) {
                            if (!selected(bp, b)) continue;
                            const int col = (b - 1) * nspin + sp;
                            const cplx* pk1 = &pw.pwk(0, s_k, col);
                            const cplx* hd = hds.data() + len * (uz(b - lo) + nrow * uz(sp - 1));
                            cplx sum = 0.0, p = 0.0;
                            for (std::size_t ig = 0; ig < len; ++ig) sum += numkernels::times(pk1[ig], w0[ig]);
                            for (std::size_t ig = 0; ig < len; ++ig)
                                p += numkernels::times(w1v[ig], pk1[ig]) + numkernels::times(hd[ig], w2v[ig]);
                            // The difference between what dv and dv_bas receive is the term of the
                            // potential change alone.
                            dv(row, col) += f * (sum + p);
                            dv_bas(row, col) += f * p;
                        }
                    }
                }
            }
        }
}

}  // namespace lrt_kernel
