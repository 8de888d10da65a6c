/*
 * Keeps each pole on its own band from one k-point to the next, by permuting the window poles of a
 * point until they lie closest to those of the point it is linked to. VUR_ORDBND does this for
 * every frequency slot once the spectra stand in zbnd, and records in bndidx which state moved
 * where. It then carries that order into ebndf, eband and the stored projections. VUR_KPTPOST
 * applies the same bndidx to the arrays of a single point that are still in solver order, so it
 * relies on an earlier VUR_ORDBND.
 */
#include "dmft/band_order.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "hubfile/hub_state.h"
#include "kernels/fortran_format.h"
#include "potpar/record_file.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace dmft {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Squared distance in the complex plane: energy and damping count alike in the cost of a
// permutation.
double distance2(cplx a, cplx b) { return std::norm(a - b); }

// One window: b and j permuted by the column of least cost, ties going to
// the later column (the identity, last, wins every tie it is in).
void window_step(int h, std::span<const cplx> a, std::span<cplx> b, std::span<int> j, const std::vector<int>& p) {
    // p holds h entries per column, counted from 1: entry k of a column names the state of b that
    // would move to position k.
    const std::size_t ncol = p.size() / at(h);
    std::size_t best = 0;
    double best_cost = 0.0;
    for (std::size_t col = 0; col < ncol; ++col) {
        double cost = 0.0;
        for (int k = 0; k < h; ++k) cost += distance2(a[at(k)], b[at(p[at(k) + at(h) * col] - 1)]);
        if (col == 0 || cost <= best_cost) {
            best = col;
            best_cost = cost;
        }
    }
    // The chosen states are gathered in copies, since writing straight into b would overwrite
    // states that later positions still read. j takes the same permutation as b and so keeps
    // naming where each state came from.
    std::vector<cplx> nb(at(h));
    std::vector<int> nj(at(h));
    for (int k = 0; k < h; ++k) {
        const int from = p[at(k) + at(h) * best] - 1;
        nb[at(k)] = b[at(from)];
        nj[at(k)] = j[at(from)];
    }
    std::copy(nb.begin(), nb.end(), b.begin());
    std::copy(nj.begin(), nj.end(), j.begin());
}

// Ranks by increasing imaginary part, by the exchange sort that never swaps
// equal parts: rank[i] (from 1) of input position i.
std::vector<int> damping_ranks(std::span<const cplx> v) {
    const int n = static_cast<int>(v.size());
    std::vector<cplx> copy(v.begin(), v.end());
    std::vector<int> pos(at(n));
    for (int i = 0; i < n; ++i) pos[at(i)] = i;
    // This sort is not stable, so a library stable sort could rank equal parts differently.
    // Imaginary parts -1, -1, -3 end with input positions 3, 2, 1, hence ranks 3, 2, 1, where a
    // stable sort would give 2, 3, 1.
    for (int l = 0; l < n - 1; ++l)
        for (int m = l + 1; m < n; ++m)
            if (copy[at(l)].imag() > copy[at(m)].imag()) {
                std::swap(copy[at(l)], copy[at(m)]);
                std::swap(pos[at(l)], pos[at(m)]);
            }
    std::vector<int> rank(at(n));
    for (int r = 0; r < n; ++r) rank[at(pos[at(r)])] = r + 1;
    return rank;
}

// VUR_ORDBND and VUR_KPTPOST must share this test: when ordering is off, bndidx is not filled by
// VUR_ORDBND and must not be applied.
bool ordering_off(const PassContext& c) {
    const auto& g = c.hub.gloc;
    return g.hermit == 1 || c.pass.z.nkx == 1 || g.korder == 0 || c.bands.links.empty();
}

}  // namespace

// Builds the h! permutations by inserting k at each row r of every column for k - 1. For h = 2 the
// columns are (2,1) and (1,2). Inserting at the last row of the last column comes last, so the
// identity is the final column, which the tie rule of window_step depends on.
std::vector<int> ORD_PERMTAB(int h) {
    std::vector<int> table{1};
    for (int k = 2; k <= h; ++k) {
        const std::size_t old_cols = table.size() / at(k - 1);
        std::vector<int> next;
        next.reserve(old_cols * at(k) * at(k));
        for (std::size_t col = 0; col < old_cols; ++col)
            for (int r = 1; r <= k; ++r)
                for (int row = 1, from = 0; row <= k; ++row)
                    next.push_back(row == r ? k : table[at(from++) + at(k - 1) * col]);
        table = std::move(next);
    }
    return h < 1 ? std::vector<int>{} : table;
}

// Slides a window of h = min(n, w) states along the list, permuting b and j in place, so each
// window starts from what the one before left. With n = 5 and w = 3 the windows start at 1, 2 and
// 3; position 1 is settled after the first, as no later window contains it.
void ORD_MATCH(int n, std::span<const cplx> a, std::span<cplx> b, std::span<int> j, int w, double eps) {
    if (n < 1 || w < 1) return;
    const int h = std::min(n, w);
    const std::vector<int> p = ORD_PERMTAB(h);
    const int last = n - h + 1;
    for (int m = 1; m <= last; ++m) {
        const std::size_t o = at(m - 1);
        // A window whose first states are damped alike within eps is passed over. The last window
        // runs regardless, because no later one would order its h states.
        if (std::abs(a[o].imag() - b[o].imag()) <= eps && m < last) continue;
        window_step(h, a.subspan(o, at(h)), b.subspan(o, at(h)), j.subspan(o, at(h)), p);
    }
}

// Matches only the ncor most strongly damped states of a and b, those with the lowest imaginary
// parts, and lets the others of b follow in their existing order. The ranks are permutations of 1
// to n, so both sides supply exactly ncor states.
void ORD_MATCHCOR(int n, std::span<const cplx> a, std::span<cplx> b, std::span<int> j, int w, int ncor, double eps) {
    if (ncor < 1 || n < 1) return;
    ncor = std::min(ncor, n);
    const std::vector<int> ra = damping_ranks(a.first(at(n))), rb = damping_ranks(b.first(at(n)));
    std::vector<cplx> ac, bc;
    std::vector<int> q, jc;
    for (int i = 0; i < n; ++i) {
        if (ra[at(i)] <= ncor) ac.push_back(a[at(i)]);
        if (rb[at(i)] <= ncor) {
            bc.push_back(b[at(i)]);
            q.push_back(i);
            jc.push_back(static_cast<int>(jc.size()) + 1);
        }
    }
    ORD_MATCH(ncor, ac, bc, jc, w, eps);
    std::vector<cplx> nb(at(n));
    std::vector<int> nj(at(n));
    // Positions where a is strongly damped take the matched states of b; the rest take the next
    // weakly damped one, with u marking where that search resumes. For n = 4 and ncor = 1, with
    // the damped state second in a and third in b, the new order of b is 1, 3, 2, 4.
    for (int l = 0, u = 0, t = 0; l < n; ++l) {
        int d;
        if (ra[at(l)] > ncor) {
            d = u;
            while (rb[at(d)] <= ncor) ++d;
            u = d + 1;
        } else {
            d = q[at(jc[at(t++)] - 1)];
        }
        nb[at(l)] = b[at(d)];
        nj[at(l)] = j[at(d)];
    }
    std::copy(nb.begin(), nb.end(), b.begin());
    std::copy(nj.begin(), nj.end(), j.begin());
}

// Orders slots 0 to nf at all points. It needs equal numbers of points in both meshes, because the
// ordered poles are copied point by point from zbnd to ebndf.
void VUR_ORDBND(PassContext& c, int nf) {
    c.poll();
    if (ordering_off(c)) return;
    auto& p = c.pass;
    auto& s = p.sums;
    const auto& z = p.z;
    const auto& g = c.hub.gloc;
    if (z.nkf != z.nkx) engine::TERMINATE("<VUR_ORDBND> Does not work for different grids");
    if (g.norder > kMaxOrderWindow)
        engine::stop_in("VUR_ORDBND",
                        {"HUBFILE gloc: norder = " + std::to_string(g.norder) +
                         ": the band ordering tries every permutation of norder neighbouring bands;",
                         "at most " + std::to_string(kMaxOrderWindow) + " are allowed."},
                        "<VUR_ORDBND>:: norder too large");
    const int nbd = z.nbd(), ns = z.nspin, n = z.nb(), off = ns * (z.iblow - 1);
    auto idx = [&](int e, int k, int iw) -> int& { return p.bndidx[at(e - 1) + at(nbd) * (at(k - 1) + at(z.nkx) * at(iw))]; };
    double worst = 0.0;
    bool positive = false;
    std::vector<cplx> A, B;
    std::vector<int> J, elements;
    for (int iw = 0; iw <= nf; ++iw) {
        for (int k = 1; k <= z.nkx; ++k)
            for (int e = 1; e <= nbd; ++e) {
                // bndidx restarts from the identity for every slot. Positive imaginary parts are
                // set to zero before any state is counted or matched, so the distances see the
                // clipped value.
                idx(e, k, iw) = e;
                cplx& v = s.zbnd(e, k, iw);
                if (v.imag() > 0.0) {
                    positive = true;
                    worst = std::max(worst, v.imag());
                    v = cplx(v.real(), 0.0);
                }
            }
        // The correlated bands are counted at the root and serve every link.
        const int root = c.bands.links.front()[0];
        std::array<int, 2> count{0, 0};
        for (int sp = 1; sp <= ns; ++sp)
            for (int b = z.iblow; b <= z.ibtop + z.nbxtra; ++b)
                if (root > 0 && s.zbnd(sp + ns * (b - 1), root, iw).imag() <= g.ordsig) ++count[at(sp - 1)];
        // Links are taken in list order and f is read as it stands, so a point already reordered
        // as t hands its order on to the points linked from it.
        for (const auto& link : c.bands.links) {
            const int f = link[0], t = link[1];
            if (f == 0 || t == 0) continue;
            for (int sp = 1; sp <= (z.norbs == 1 ? ns : 1); ++sp) {
                elements.clear();
                int ncor = 0;
                if (z.norbs == 1) {
                    for (int jj = 1; jj <= n; ++jj) elements.push_back(sp + ns * (z.iblow - 1 + jj - 1));
                    ncor = count[at(sp - 1)];
                } else {
                    for (int q = 1; q <= n * ns; ++q) elements.push_back(off + q);
                    ncor = count[0] + count[at(ns - 1)];
                }
                // An ordbnd of -1 leaves the counted number of correlated bands alone; any other
                // value caps it.
                if (g.ordbnd != -1) ncor = std::min(ncor, g.ordbnd);
                A.clear();
                B.clear();
                J.clear();
                for (int e : elements) {
                    A.push_back(s.zbnd(e, f, iw));
                    B.push_back(s.zbnd(e, t, iw));
                    // J starts from the present bndidx rather than from 1, 2, 3, so a second link
                    // to the same point compounds with the first.
                    J.push_back(idx(e, t, iw));
                }
                const int len = static_cast<int>(elements.size());
                if (g.korder == 1) ORD_MATCH(len, A, B, J, g.norder, g.ordeps);
                else ORD_MATCHCOR(len, A, B, J, g.norder, ncor, g.ordeps);
                for (int i = 0; i < len; ++i) {
                    s.zbnd(elements[at(i)], t, iw) = B[at(i)];
                    idx(elements[at(i)], t, iw) = J[at(i)];
                }
            }
        }
        for (int k = 1; k <= z.nkf; ++k)
            for (int q = 1; q <= n * ns; ++q) p.ebndf(off + q, k, iw) = s.zbnd(off + q, k, iw);
    }
    if (positive && worst > 1e-7)
        engine::write_line(" Postive imaginary parts detected, max.error = " + kernels::format_G(worst, 14, 7));

    // The band-energy expectations follow the order.
    std::vector<cplx> gathered(at(n * ns));
    // bndidx names the state of solver order that now sits in each place, so values are pulled
    // from there, through a buffer because source and target are the same array.
    for (int iw = 0; iw <= nf; ++iw)
        for (int k = 1; k <= z.nkx; ++k) {
            for (int q = 1; q <= n * ns; ++q) gathered[at(q - 1)] = s.eband(idx(off + q, k, iw), k, iw);
            for (int q = 1; q <= n * ns; ++q) s.eband(off + q, k, iw) = gathered[at(q - 1)];
        }

    // So do the projections of the window poles.
    if (!p.projections) return;
    impurity::Projections pr(z.ncororb, ns, z.order()), old(z.ncororb, ns, z.order());
    const double mb = engine::MemoryBook::megabytes(4.0 * 16.0 * static_cast<double>(pr.p1.size()));
    const engine::MemoryCharge charge(c.memory, mb, "VUR_ORDBND");
    for (int iw = 0; iw <= nf; ++iw)
        for (int k = 1; k <= z.nkx; ++k) {
            // The record number must agree with the one band_step writes under: point k of slot iw
            // is record nkx * iw + k.
            const std::int64_t rec = static_cast<std::int64_t>(z.nkx) * iw + k;
            const std::span<cplx> pieces[2] = {old.p1, old.p2};
            p.projections->read(rec, std::span<const std::span<cplx>>(pieces, 2), true);
            for (int q = 1; q <= n * ns; ++q) {
                const int from = idx(off + q, k, iw) - off;
                for (int t = 1; t <= ns; ++t)
                    for (int m = 1; m <= z.ncororb; ++m) {
                        pr.p1[pr.index(m, t, q)] = old.p1[old.index(m, t, from)];
                        pr.p2[pr.index(m, t, q)] = old.p2[old.index(m, t, from)];
                    }
            }
            const std::span<const cplx> out[2] = {pr.p1, pr.p2};
            p.projections->write(rec, std::span<const std::span<const cplx>>(out, 2));
        }
}

// Permutes one point at one slot from solver order into the recorded order. A second call on the
// same arrays would permute them twice.
void VUR_KPTPOST(PassContext& c, int k, int iw) {
    c.poll();
    auto& p = c.pass;
    const auto& z = p.z;
    if (ordering_off(c) || iw == z.nw + 1) return;
    auto& s = p.sums;
    const int nbd = z.nbd(), ns = z.nspin, n = z.nb() * ns, off = ns * (z.iblow - 1), order = z.order();
    std::vector<int> from(at(n));
    for (int q = 1; q <= n; ++q) from[at(q - 1)] = p.bndidx[at(off + q - 1) + at(nbd) * (at(k - 1) + at(z.nkx) * at(iw))] - off;
    // get returns a reference to state q of the window, counted from 1; all values are gathered
    // before the first is written back.
    auto permute = [&](auto get) {
        std::vector<cplx> g(at(n));
        for (int q = 1; q <= n; ++q) g[at(q - 1)] = get(from[at(q - 1)]);
        for (int q = 1; q <= n; ++q) get(q) = g[at(q - 1)];
    };
    permute([&](int q) -> cplx& { return s.zbnd(off + q, k, iw); });
    permute([&](int q) -> cplx& { return p.ebndf(off + q, k, iw); });
    permute([&](int q) -> cplx& { return s.eband(off + q, k, iw); });
    // The pole vectors: window-relative columns of HMAT and OMAT.
    for (int r = 1; r <= order; ++r) {
        permute([&](int q) -> cplx& { return p.h(r, q); });
        permute([&](int q) -> cplx& { return p.o(r, q); });
    }
    // The orbital components of the tight-binding states, stored by state.
    if (c.method == METHOD_FTB && !p.tbcof_r.empty()) {
        const int rows = ns * z.ntborb;
        for (int r = 1; r <= rows; ++r) {
            permute([&](int q) -> cplx& { return p.tbcof_r[at(r - 1) + at(rows) * at(off + q - 1)]; });
            permute([&](int q) -> cplx& { return p.tbcof_l[at(r - 1) + at(rows) * at(off + q - 1)]; });
        }
    }
}

}  // namespace dmft
