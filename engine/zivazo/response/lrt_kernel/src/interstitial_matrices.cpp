#include "lrt_kernel/interstitial_matrices.h"

#include "lrt_kernel/gradient_components.h"
#include "numkernels/complex_product.h"
#include "numkernels/square_product.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

void LRT_DELMAT(const CoefficientTables& t, const InterstitialInputs& in, const PlaneWaveImages& pw, int my, int ipan,
                PairMatrix& dv, PairMatrix& dv_bas) {
    const InterstitialComponent one{my, &in, &dv, &dv_bas};
    LRT_DELMAT(t, std::span<const InterstitialComponent>(&one, 1), pw, ipan);
}

void LRT_DELMAT(const CoefficientTables& t, std::span<const InterstitialComponent> components, const PlaneWaveImages& pw,
                int ipan) {
    if (components.empty()) return;
    for (const InterstitialComponent& x : components)
        if (!x.in || !x.dv || !x.dv_bas) throw std::invalid_argument("LRT_DELMAT: component inputs missing");
    const InterstitialInputs& in = *components[0].in;
    if (!in.box) throw std::invalid_argument("LRT_DELMAT: plane-wave box missing");
    const CoefficientLimits& lim = t.limits;
    const int nspin = lim.nspin, ng = in.ng;
    const int nb = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
    const int nbs = nspin * nb;
    const std::size_t column = uz(in.npot);
    const std::size_t columns = column * uz(nspin) * uz(lim.norbs);
    const bool moving = in.lrt_scheme == 2 && t.runtask_state != 2;
    for (const InterstitialComponent& x : components) {
        if (x.my < -1 || x.my > 1) throw std::invalid_argument("LRT_DELMAT: component outside -1..1");
        if (!x.in->box || x.in->ng != ng || x.in->npot != in.npot || x.in->lrt_scheme != in.lrt_scheme)
            throw std::invalid_argument("LRT_DELMAT: components on other plane waves");
        if (x.dv->size() < nbs) throw std::invalid_argument("LRT_DELMAT: band-pair matrix smaller than the bands");
        if (x.in->dpvw.size() < columns)
            throw std::invalid_argument("LRT_DELMAT: potentials or plane-wave list shorter than the plane waves");
        if (x.dv_bas->size() != x.dv->size()) *x.dv_bas = PairMatrix(x.dv->size());
        for (int col = 1; col <= nbs; ++col)
            for (int row = 1; row <= nbs; ++row) (*x.dv_bas)(row, col) = 0.0;
    }
    if ((moving && in.vpw.size() < columns) || in.gplw.size() < uz(3) * uz(ng + 1) || in.npot <= ng)
        throw std::invalid_argument("LRT_DELMAT: potentials or plane-wave list shorter than the plane waves");
    int lo = 1, hi = nb;
    if (t.runtask_state == 5) {
        lo = t.nb_empty[uz(ipan - 1)];
        hi = t.nb_filled[uz(ipan - 1)];
    }
    const bool matrix_tasks = t.runtask_state == 4 || t.runtask_state == 5;
    const int w1 = t.nb_empty[0], w2 = t.nb_filled[0];
    auto selected = [&](int bp, int b) {
        return matrix_tasks || (ipan == 1 && ((b <= w2 && bp >= w1) || (b >= w1 && bp <= w2)));
    };
    auto potential = [&](std::span<const cplx> v, int spin, int j) {
        return v.subspan(column * (uz(spin - 1) + uz(nspin) * uz(j - 1)), column);
    };
    const std::size_t ncomp = components.size();
    const std::size_t len = uz(ng + 1);
    // (2 pi i / a) times each component's gradient at x + G_ig.
    const cplx two_pi_i(0.0, 2.0 * std::numbers::pi / in.alat);
    std::vector<cplx> gk(len * ncomp), hkq(len * ncomp);
    for (std::size_t m = 0; m < ncomp; ++m)
        for (int ig = 0; ig <= ng; ++ig) {
            Vec3 p{}, pq{};
            for (int i = 0; i < 3; ++i) {
                p[uz(i)] = pw.xk[uz(i)] + in.gplw[uz(3 * ig + i)];
                pq[uz(i)] = pw.xkq[uz(i)] + in.gplw[uz(3 * ig + i)];
            }
            gk[uz(ig) + len * m] = two_pi_i * std::conj(detail::h_component(components[m].my, p));
            hkq[uz(ig) + len * m] = two_pi_i * detail::h_component(components[m].my, pq);
        }
    // The matrix of a potential between the plane waves, M(i, j) its
    // coefficient of G_j - G_i (0 where the box holds no such wave): the
    // 'L' map's matrix, made unless it is there already.  With `transpose`
    // M^T, the 'R' map's.
    auto fill_kernel = [&](const InterstitialInputs& x, std::vector<cplx>& kernel, std::span<const cplx> v,
                           bool transpose = false) {
        if (kernel.size() == len * len) return;
        numkernels::convolution_matrix(*x.box, v, static_cast<int>(len), kernel, !transpose);
    };
    const cplx one(1.0), zero{};
    auto apply = [&](bool transposed, const std::vector<cplx>& m, const cplx* x, cplx* w, std::size_t ncol) {
        numkernels::square_product(transposed, static_cast<int>(len), m.data(), x, w, static_cast<int>(ncol));
    };
    // W = M X for ncol columns of X.
    auto product = [&](const std::vector<cplx>& m, const cplx* x, cplx* w, std::size_t ncol) { apply(false, m, x, w, ncol); };
    // T = M^T K for ncol columns of K: M's rows against K's columns, or,
    // with M^T made (mt), M^T as it lies against them (the matrix-vector
    // products of a few columns run faster along a matrix's columns).
    auto transposed_product = [&](const std::vector<cplx>& m, const cplx* k, cplx* t, std::size_t ncol,
                                  const std::vector<cplx>* mt = nullptr) {
        if (mt && mt->size() == m.size())
            apply(false, *mt, k, t, ncol);
        else
            apply(true, m, k, t, ncol);
    };
    // S (+)= A^T B over the waves: the band-pair sums of nrow_a columns of A
    // with ncol_b columns of B.
    auto pair_sums = [&](const cplx* a, std::size_t na, const cplx* b, std::size_t nbcol, cplx* s, bool add) {
        if (na == 0 || nbcol == 0) return;
        if (len == 0) {
            if (!add) std::fill_n(s, na * nbcol, cplx{});
            return;
        }
        cblas_zgemm(CblasColMajor, CblasTrans, CblasNoTrans, static_cast<int>(na), static_cast<int>(nbcol),
                    static_cast<int>(len), &one, a, static_cast<int>(len), b, static_cast<int>(len), add ? &one : &zero, s,
                    static_cast<int>(na));
    };
    const std::size_t nrow = uz(std::max(hi - lo + 1, 0));
    // The pairs kept are those with a band of the window's filled side
    // (bands up to w2) at either end: on the first panel (`low`) the sums
    // of the other pairs are left unmade (the first nlow rows and columns
    // hold those bands).  The matrix tasks keep every pair, and a panel
    // after the first none (its sums are not made).
    const bool low = !matrix_tasks && ipan == 1;
    const std::size_t nlow = uz(std::clamp(w2 - lo + 1, 0, static_cast<int>(nrow)));
    std::vector<cplx> xs, pks, ws, ls, w1s, own_w2s, hds, sums, moved, klow, ts, us, low_cols, low_rows;
    std::vector<std::vector<cplx>> own_kernels(ncomp);
    for (int j = 1; j <= lim.norbs; ++j)
        for (int s = 1; s <= nspin; ++s) {
            int s_k = s, s_kq = s;
            double f = 1.0;
            if (j == 2) {
                s_k = nspin - s + 1;
                if (s == 1 && s_k == 2) f = -std::numbers::sqrt2;
                if (s == 2 && s_k == 1) f = std::numbers::sqrt2;
            }
            const int s_v = s_k;
            // Each component's potential matrix between plane waves, made at its first use.
            const std::size_t kernel_slot = uz(s_v - 1) + uz(nspin) * uz(j - 1);
            std::vector<std::vector<cplx>*> kernels(ncomp), transposes(ncomp);
            for (std::size_t m = 0; m < ncomp; ++m) {
                std::vector<std::vector<cplx>>* kept = components[m].in->kept_kernels;
                if (kept && kept->size() < uz(nspin) * uz(lim.norbs)) kept->resize(uz(nspin) * uz(lim.norbs));
                kernels[m] = kept ? &(*kept)[kernel_slot] : &own_kernels[m];
                if (!kept) own_kernels[m].clear();
                // The transpose is kept only beside a kept kernel: made for a
                // single call it would cost what it saves.
                std::vector<std::vector<cplx>>* kept_t = components[m].in->kept_transposed_kernels;
                if (kept && kept_t && kept_t->size() < kept->size()) kept_t->resize(kept->size());
                transposes[m] = kept && kept_t ? &(*kept_t)[kernel_slot] : nullptr;
            }
            std::vector<cplx> own_kernel0;  // the same of the ground-state potential (moving basis)
            if (in.kept_ground_kernels && in.kept_ground_kernels->size() < uz(nspin) * uz(lim.norbs))
                in.kept_ground_kernels->resize(uz(nspin) * uz(lim.norbs));
            std::vector<cplx>& kernel0 = in.kept_ground_kernels ? (*in.kept_ground_kernels)[kernel_slot] : own_kernel0;
            // The columns' spins and their waves at k, (b, spin) by column.
            std::vector<int> sps;
            for (int sp = 1; sp <= nspin; ++sp)
                if (lim.norbs != 1 || sp == s_k) sps.push_back(sp);
            const std::size_t ncol = sps.size() * nrow;
            for (int c = 1; c <= nspin; ++c) {
                if (lim.norbs == 1 && c != s_kq) continue;
                if (nrow == 0 || (moving && len == 0)) continue;
                // The rows' conjugated waves at k + q and the columns' waves
                // at k, every row and column at once.
                xs.assign(len * nrow, cplx{});
                for (int bp = lo; bp <= hi && len > 0; ++bp) {
                    const int row = (bp - 1) * nspin + c;
                    const cplx* from = &pw.pwkq(0, s_kq, row);
                    cplx* to = xs.data() + len * uz(bp - lo);
                    for (std::size_t ig = 0; ig < len; ++ig) to[ig] = std::conj(from[ig]);
                }
                pks.assign(len * ncol, cplx{});
                for (std::size_t is = 0; is < sps.size() && len > 0; ++is)
                    for (int b = lo; b <= hi; ++b)
                        std::copy_n(&pw.pwk(0, s_k, (b - 1) * nspin + sps[is]), len,
                                    pks.data() + len * (uz(b - lo) + nrow * is));
                for (std::size_t m = 0; m < ncomp; ++m)
                    fill_kernel(*components[m].in, *kernels[m], potential(components[m].in->dpvw, s_v, j));
                const std::size_t nall = nrow * ncomp;
                // Puts the kept pairs' sums into a (row, component) by
                // (band, spin) matrix: a pair whose column band is on the
                // filled side from low_col(row, component, filled column),
                // one whose row band is from low_rows, (filled row,
                // component) by column; pairs of two empty bands stay zero.
                auto place_kept_pairs = [&](std::vector<cplx>& to, auto low_col) {
                    for (std::size_t m = 0; m < ncomp; ++m)
                        for (std::size_t is = 0; is < sps.size(); ++is)
                            for (std::size_t b = 0; b < nrow; ++b) {
                                const std::size_t cc = b + nrow * is;
                                for (std::size_t r = 0; r < nrow; ++r) {
                                    const std::size_t e = (r + nrow * m) + nall * cc;
                                    if (b < nlow)
                                        to[e] = low_col(r, m, b + nlow * is);
                                    else if (r < nlow)
                                        to[e] = low_rows[(r + nlow * m) + nlow * ncomp * cc];
                                }
                            }
                };
                sums.assign(nall * ncol, cplx{});
                if (low && nlow < nrow) {
                    // Only the pairs with a band of the window's filled
                    // side are kept (selected): the columns b <= w2 for
                    // every row, as X^T (M^T K) over those columns, and the
                    // rows bp <= w2 for the other columns, as (M X)^T K
                    // over those rows; the components side by side in
                    // each product.
                    const std::size_t nsp = sps.size(), ncl = nlow * nsp;
                    klow.assign(len * ncl, cplx{});
                    for (std::size_t is = 0; is < nsp; ++is)
                        std::copy_n(pks.data() + len * nrow * is, len * nlow, klow.data() + len * nlow * is);
                    ts.assign(len * ncl * ncomp, cplx{});
                    us.assign(len * nlow * ncomp, cplx{});
                    for (std::size_t m = 0; m < ncomp; ++m) {
                        if (transposes[m])  // made where it is used
                            fill_kernel(*components[m].in, *transposes[m], potential(components[m].in->dpvw, s_v, j), true);
                        transposed_product(*kernels[m], klow.data(), ts.data() + len * ncl * m, ncl, transposes[m]);
                        product(*kernels[m], xs.data(), us.data() + len * nlow * m, nlow);
                    }
                    low_cols.assign(nrow * ncl * ncomp, cplx{});
                    low_rows.assign(nlow * ncomp * ncol, cplx{});
                    pair_sums(xs.data(), nrow, ts.data(), ncl * ncomp, low_cols.data(), false);
                    pair_sums(us.data(), nlow * ncomp, pks.data(), ncol, low_rows.data(), false);
                    place_kept_pairs(sums, [&](std::size_t r, std::size_t m, std::size_t bl) {
                        return low_cols[r + nrow * (bl + ncl * m)];
                    });
                } else if (low || matrix_tasks) {
                    // W0 = M(dV) X of every component, the components'
                    // columns one after the other, and the band-pair sums
                    // of every component: one product over their rows
                    // against the columns' waves.
                    ws.assign(len * nrow * ncomp, cplx{});
                    for (std::size_t m = 0; m < ncomp; ++m) product(*kernels[m], xs.data(), ws.data() + len * nrow * m, nrow);
                    pair_sums(ws.data(), nall, pks.data(), ncol, sums.data(), false);
                }
                // The moving basis: W1 = M(V) L over the rows' gradients of
                // every component, W2 = M(V) X once, and their sums with the
                // columns' waves and moved waves, M(V)(i, j) the coefficient
                // of G_j - G_i (0 where the box holds no such wave).
                std::vector<cplx>* basis_sums = nullptr;
                if (moving) {
                    fill_kernel(in, kernel0, potential(in.vpw, s_v, j));
                    ls.assign(len * nall, cplx{});
                    for (std::size_t m = 0; m < ncomp; ++m)
                        for (int bp = lo; bp <= hi; ++bp) {
                            const int row = (bp - 1) * nspin + c;
                            const cplx* g = gk.data() + len * m;
                            cplx* l1 = ls.data() + len * (uz(bp - lo) + nrow * m);
                            for (int ig = 0; ig <= ng; ++ig) l1[uz(ig)] = std::conj(g[uz(ig)] * pw.dpwk(ig, s_kq, row));
                        }
                    const bool restricted = low && nlow < nrow;
                    if (!restricted) {
                        w1s.assign(len * nall, cplx{});
                        product(kernel0, ls.data(), w1s.data(), nall);
                    }
                    const std::size_t ground_slot = uz(c - 1) + uz(nspin) * (uz(s - 1) + uz(nspin) * uz(j - 1));
                    if (in.ground_products && in.ground_products->size() <= ground_slot)
                        in.ground_products->resize(ground_slot + 1);
                    std::vector<cplx>& w2s = in.ground_products ? (*in.ground_products)[ground_slot] : own_w2s;
                    if (!in.ground_products_known || w2s.size() != len * nrow) {
                        w2s.assign(len * nrow, cplx{});
                        product(kernel0, xs.data(), w2s.data(), nrow);
                    }
                    // The columns' moved waves times each component's
                    // gradient at k + q, (column, component).
                    hds.assign(len * ncol * ncomp, cplx{});
                    for (std::size_t m = 0; m < ncomp; ++m)
                        for (std::size_t is = 0; is < sps.size(); ++is)
                            for (int b = lo; b <= hi; ++b) {
                                const cplx* dq1 = &pw.dpwkq(0, s_k, (b - 1) * nspin + sps[is]);
                                const cplx* h = hkq.data() + len * m;
                                cplx* hd = hds.data() + len * (uz(b - lo) + nrow * is + ncol * m);
                                for (std::size_t ig = 0; ig < len; ++ig) hd[ig] = numkernels::times(h[ig], dq1[ig]);
                            }
                    // P = W1^T K + W2^T HD, by component.
                    moved.assign(nall * ncol, cplx{});
                    if (restricted) {
                        // W1^T K for the kept pairs only, as for the sums
                        // above: L^T (M(V)^T K) over the filled side's
                        // columns (M(V)^T K once for every component) and
                        // (M(V) L)^T K over its rows.
                        const std::size_t nsp = sps.size(), ncl = nlow * nsp;
                        ts.assign(len * ncl, cplx{});
                        transposed_product(kernel0, klow.data(), ts.data(), ncl);
                        low_cols.assign(nall * ncl, cplx{});
                        pair_sums(ls.data(), nall, ts.data(), ncl, low_cols.data(), false);
                        us.assign(len * nlow * ncomp, cplx{});
                        for (std::size_t m = 0; m < ncomp; ++m)
                            std::copy_n(ls.data() + len * nrow * m, len * nlow, us.data() + len * nlow * m);
                        w1s.assign(len * nlow * ncomp, cplx{});
                        product(kernel0, us.data(), w1s.data(), nlow * ncomp);
                        low_rows.assign(nlow * ncomp * ncol, cplx{});
                        pair_sums(w1s.data(), nlow * ncomp, pks.data(), ncol, low_rows.data(), false);
                        place_kept_pairs(moved, [&](std::size_t r, std::size_t m, std::size_t bl) {
                            return low_cols[(r + nrow * m) + nall * bl];
                        });
                    } else {
                        pair_sums(w1s.data(), nall, pks.data(), ncol, moved.data(), false);
                    }
                    std::vector<cplx> p2(nrow * ncol * ncomp);
                    pair_sums(w2s.data(), nrow, hds.data(), ncol * ncomp, p2.data(), false);
                    for (std::size_t m = 0; m < ncomp; ++m)
                        for (std::size_t cc = 0; cc < ncol; ++cc)
                            for (std::size_t r = 0; r < nrow; ++r)
                                moved[(r + nrow * m) + nall * cc] += p2[r + nrow * (cc + ncol * m)];
                    basis_sums = &moved;
                }
                for (std::size_t m = 0; m < ncomp; ++m) {
                    PairMatrix& dv = *components[m].dv;
                    PairMatrix& dv_bas = *components[m].dv_bas;
                    for (std::size_t is = 0; is < sps.size(); ++is)
                        for (int b = lo; b <= hi; ++b) {
                            const int col = (b - 1) * nspin + sps[is];
                            const std::size_t cc = uz(b - lo) + nrow * is;
                            for (int bp = lo; bp <= hi; ++bp) {
                                if (!selected(bp, b)) continue;
                                const int row = (bp - 1) * nspin + c;
                                const std::size_t e = (uz(bp - lo) + nrow * m) + nall * cc;
                                const cplx p = basis_sums ? (*basis_sums)[e] : cplx{};
                                dv(row, col) += f * (sums[e] + p);
                                if (basis_sums) dv_bas(row, col) += f * p;
                            }
                        }
                }
            }
        }
}

}  // namespace lrt_kernel
