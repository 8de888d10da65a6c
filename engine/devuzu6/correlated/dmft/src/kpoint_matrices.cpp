#include "dmft_pass/kpoint_matrices.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "numlib/eigen_general.h"

#include <cblas.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace devuzu6 {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;

std::size_t at(int n, int row, int col) { return static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(n) * (col - 1); }

}  // namespace

KPointMatrices build_kpoint_matrices(const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                                     double brd, const std::vector<CorrelatedChannel>& channels, const AtomTable& sigma,
                                     const AtomTable& vdc) {
    const int m = shape.order(), nb = shape.nbas, mb = shape.nbas + shape.nextra, nband = shape.nspin * nb;
    KPointMatrices out{std::vector<cplx>(static_cast<std::size_t>(m) * m), std::vector<cplx>(static_cast<std::size_t>(m) * m)};
    for (int iso = 1; iso <= shape.norbs; ++iso)
        for (int s = 1; s <= shape.nspin; ++s) {
            const int rs = s, cs = iso == 1 ? s : shape.nspin - s + 1;
            for (int j = 1; j <= nb; ++j)
                for (int i = 1; i <= nb; ++i) {
                    const std::size_t band = at(nband, (rs - 1) * nb + i, (cs - 1) * nb + j);
                    const std::size_t k = at(m, (rs - 1) * mb + i, (cs - 1) * mb + j);
                    out.o[k] = sb[band];
                    out.k[k] = hb[band] + cplx(0.0, brd) * sb[band];
                }
            // The spin-flip blocks of the local tables carry +-sqrt 2.
            const double divisor = iso == 1 ? 1.0 : s == 1 ? kSqrt2 : -kSqrt2;
            for (const CorrelatedChannel& c : channels) {
                const impurity::AtomSlice& sg = sigma(c.atom);
                const impurity::AtomSlice& vd = vdc(c.atom);
                for (int m2 = -c.l; m2 <= c.l; ++m2)
                    for (int m1 = -c.l; m1 <= c.l; ++m1) {
                        const int e = harmonics::lblock_index(c.l, m1, m2);
                        const int r = c.rows[rs - 1][static_cast<std::size_t>(m1 + c.l)];
                        const int q = c.rows[cs - 1][static_cast<std::size_t>(m2 + c.l)];
                        out.k[at(m, r, q)] += (sg(e, s, iso) - vd(e, s, iso)) / divisor;
                    }
            }
        }
    return out;
}

PencilPoles decompose_pencil(const KMatrixShape& shape, KPointMatrices kmat, int kpoint, int energy) {
    const int m = shape.order();
    PencilPoles p;
    p.m = m;
    p.e.assign(static_cast<std::size_t>(m), 0.0);
    int status = 0;
    numlib::cmpeig1a_level3(m, kmat.k, kmat.o, p.e, shape.nspin, shape.norbs, 1, status, numlib::CHECK_EIGENVECTORS, 1e-5);
    if (status != 0)
        engine::stop_in("VUR_GRFEIG", {" Eigen solution failed (status " + std::to_string(status) + ") at k-point " +
                                           std::to_string(kpoint) + ", energy index " + std::to_string(energy)},
                        "<VUR_GRFEIG>:: Error in eigen solver");
    p.x = std::move(kmat.o);
    // The solver leaves R = (O X)^-1 with K(i, n) = R(n, i): column n of K is
    // the left vector L_n of L^T = R.
    p.l = std::move(kmat.k);
    return p;
}

namespace {

// The band-basis indices p (from 1) where a pole's column of L or X holds
// a non-zero element.
std::vector<int> nonzero_rows(const cplx* column, const std::vector<int>& rows) {
    std::vector<int> out;
    for (std::size_t p = 0; p < rows.size(); ++p)
        if (column[rows[p] - 1] != cplx(0.0)) out.push_back(static_cast<int>(p) + 1);
    return out;
}

bool finite(const cplx& x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }

// The non-zero rows of every pole's left and right vector.
std::pair<std::vector<std::vector<int>>, std::vector<std::vector<int>>> pole_rows(const PencilPoles& poles, int m,
                                                                                  const std::vector<int>& rows) {
    std::vector<std::vector<int>> left(static_cast<std::size_t>(m)), right(static_cast<std::size_t>(m));
    for (int n = 1; n <= m; ++n) {
        const std::size_t col = static_cast<std::size_t>(m) * (n - 1);
        left[static_cast<std::size_t>(n - 1)] = nonzero_rows(poles.l.data() + col, rows);
        right[static_cast<std::size_t>(n - 1)] = nonzero_rows(poles.x.data() + col, rows);
    }
    return {std::move(left), std::move(right)};
}

// sum over q in `right`, then p in `left`, of (L(p) A(p, q)) X(q) for the
// four poles `n` that share both index lists, each pole's terms in that
// order: the parts of two poles side by side in a vector, with the
// operations of the complex products written out, so for finite values the
// same bits.
using Two = double __attribute__((vector_size(16)));

void shared_pattern_sums(const PencilPoles& poles, const std::vector<cplx>& a, const std::vector<int>& rows,
                         const std::vector<int>& left, const std::vector<int>& right, const int* n, cplx* out) {
    const int m = poles.m, nband = static_cast<int>(rows.size());
    const std::size_t nl = left.size();
    // Per element of L: real and imaginary parts of poles 0, 1 and of 2, 3.
    std::vector<Two> lv(4 * nl);
    auto pair_of = [](cplx u, cplx v, bool imaginary) {
        return imaginary ? Two{u.imag(), v.imag()} : Two{u.real(), v.real()};
    };
    for (std::size_t i = 0; i < nl; ++i) {
        const std::size_t r = static_cast<std::size_t>(rows[static_cast<std::size_t>(left[i] - 1)] - 1);
        cplx v[4];
        for (int j = 0; j < 4; ++j) v[j] = poles.l[static_cast<std::size_t>(m) * static_cast<std::size_t>(n[j] - 1) + r];
        lv[4 * i] = pair_of(v[0], v[1], false);
        lv[4 * i + 1] = pair_of(v[0], v[1], true);
        lv[4 * i + 2] = pair_of(v[2], v[3], false);
        lv[4 * i + 3] = pair_of(v[2], v[3], true);
    }
    Two sr0{0.0, 0.0}, si0{0.0, 0.0}, sr1{0.0, 0.0}, si1{0.0, 0.0};
    for (const int q : right) {
        const std::size_t r = static_cast<std::size_t>(rows[static_cast<std::size_t>(q - 1)] - 1);
        cplx v[4];
        for (int j = 0; j < 4; ++j) v[j] = poles.x[static_cast<std::size_t>(m) * static_cast<std::size_t>(n[j] - 1) + r];
        const Two xr0 = pair_of(v[0], v[1], false), xi0 = pair_of(v[0], v[1], true);
        const Two xr1 = pair_of(v[2], v[3], false), xi1 = pair_of(v[2], v[3], true);
        const cplx* column = a.data() + static_cast<std::size_t>(nband) * static_cast<std::size_t>(q - 1);
        for (std::size_t i = 0; i < nl; ++i) {
            const cplx aq = column[left[i] - 1];
            const Two ar{aq.real(), aq.real()}, ai{aq.imag(), aq.imag()};
            const Two* l = &lv[4 * i];
            const Two tr0 = l[0] * ar - l[1] * ai, ti0 = l[0] * ai + l[1] * ar;
            const Two tr1 = l[2] * ar - l[3] * ai, ti1 = l[2] * ai + l[3] * ar;
            sr0 = sr0 + (tr0 * xr0 - ti0 * xi0);
            si0 = si0 + (tr0 * xi0 + ti0 * xr0);
            sr1 = sr1 + (tr1 * xr1 - ti1 * xi1);
            si1 = si1 + (tr1 * xi1 + ti1 * xr1);
        }
    }
    out[0] = cplx(sr0[0], si0[0]);
    out[1] = cplx(sr0[1], si0[1]);
    out[2] = cplx(sr1[0], si1[0]);
    out[3] = cplx(sr1[1], si1[1]);
}

// The same sum of one pole in complex arithmetic.
cplx pole_sum(const PencilPoles& poles, const std::vector<cplx>& a, const std::vector<int>& rows,
              const std::vector<int>& left, const std::vector<int>& right, int n) {
    const int m = poles.m, nband = static_cast<int>(rows.size());
    cplx sum = 0.0;
    for (const int q : right) {
        const cplx xq = poles.x[at(m, rows[static_cast<std::size_t>(q - 1)], n)];
        for (const int p : left)
            sum += poles.l[at(m, rows[static_cast<std::size_t>(p - 1)], n)] * a[at(nband, p, q)] * xq;
    }
    return sum;
}

}  // namespace

// The terms with a zero element of L_n or X_n (the other spin blocks of a
// pole solved block by block) are left out: the sum starts at +0, so a
// signed-zero term changes no bit, and the others keep their order.  Poles
// with the same non-zero elements (those of one spin block) are summed four
// at a time, the rest of a group in complex arithmetic; a pole whose inputs
// or sum are not finite is summed again in complex arithmetic, whose
// products rescue some of those.
std::vector<cplx> band_expectations(const PencilPoles& poles, const std::vector<cplx>& a, const std::vector<int>& rows) {
    const int m = poles.m;
    std::vector<cplx> out(static_cast<std::size_t>(m));
    bool all_finite = true;
    for (const cplx& x : a) all_finite = all_finite && finite(x);
    const auto [left, right] = pole_rows(poles, m, rows);
    // Poles in groups of the same index lists, in order of their first pole.
    std::vector<char> done(static_cast<std::size_t>(m), 0);
    std::vector<int> group;
    for (int n = 1; n <= m; ++n) {
        if (done[static_cast<std::size_t>(n - 1)]) continue;
        group.clear();
        for (int n2 = n; n2 <= m; ++n2)
            if (!done[static_cast<std::size_t>(n2 - 1)] && left[static_cast<std::size_t>(n2 - 1)] == left[static_cast<std::size_t>(n - 1)] &&
                right[static_cast<std::size_t>(n2 - 1)] == right[static_cast<std::size_t>(n - 1)]) {
                group.push_back(n2);
                done[static_cast<std::size_t>(n2 - 1)] = 1;
            }
        const std::vector<int>& l = left[static_cast<std::size_t>(n - 1)];
        const std::vector<int>& r = right[static_cast<std::size_t>(n - 1)];
        std::size_t g = 0;
        cplx sums[4];
        for (; g + 4 <= group.size(); g += 4) {
            shared_pattern_sums(poles, a, rows, l, r, group.data() + g, sums);
            for (int j = 0; j < 4; ++j) out[static_cast<std::size_t>(group[g + static_cast<std::size_t>(j)] - 1)] = sums[j];
        }
        for (; g < group.size(); ++g) out[static_cast<std::size_t>(group[g] - 1)] = pole_sum(poles, a, rows, l, r, group[g]);
    }
    for (int n = 1; n <= m; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        bool ok = all_finite && finite(out[i]);
        const std::size_t col = static_cast<std::size_t>(m) * i;
        for (std::size_t p = 0; ok && p < rows.size(); ++p)
            ok = finite(poles.l[col + static_cast<std::size_t>(rows[p] - 1)]) && finite(poles.x[col + static_cast<std::size_t>(rows[p] - 1)]);
        if (!ok) out[i] = pole_sum(poles, a, rows, left[i], right[i], n);
    }
    return out;
}

std::vector<std::vector<cplx>> band_expectations_level3(const PencilPoles& poles, const std::vector<const std::vector<cplx>*>& a,
                                                       const std::vector<int>& rows) {
    const int m = poles.m;
    const std::size_t nband = rows.size(), na = a.size();
    std::vector<std::vector<cplx>> out(na, std::vector<cplx>(static_cast<std::size_t>(m)));
    if (na == 0 || m == 0) return out;
    bool all_finite = true;
    for (const std::vector<cplx>* x : a) {
        if (x->size() != nband * nband)
            engine::stop_in("band_expectations", {" A band matrix of " + std::to_string(x->size()) + " elements for " +
                                                  std::to_string(nband) + " band-basis rows."});
        for (const cplx& v : *x) all_finite = all_finite && finite(v);
    }
    const auto [left, right] = pole_rows(poles, m, rows);
    // Poles with the same non-zero elements (those of one spin block when
    // the blocks are solved apart) share one product: Y = [A_1; A_2; ...] X
    // over their rows and columns, then L_n^T Y_n for each matrix.
    std::vector<char> done(static_cast<std::size_t>(m), 0);
    std::vector<int> group;
    std::vector<cplx> xs, ls, as, ys;
    for (int n = 1; n <= m; ++n) {
        if (done[static_cast<std::size_t>(n - 1)]) continue;
        const std::vector<int>& lp = left[static_cast<std::size_t>(n - 1)];
        const std::vector<int>& rp = right[static_cast<std::size_t>(n - 1)];
        group.clear();
        for (int n2 = n; n2 <= m; ++n2)
            if (!done[static_cast<std::size_t>(n2 - 1)] && left[static_cast<std::size_t>(n2 - 1)] == lp &&
                right[static_cast<std::size_t>(n2 - 1)] == rp) {
                group.push_back(n2);
                done[static_cast<std::size_t>(n2 - 1)] = 1;
            }
        const std::size_t nl = lp.size(), nr = rp.size(), g = group.size();
        if (nl == 0 || nr == 0) continue;  // the sums are +0
        xs.resize(nr * g);
        ls.resize(nl * g);
        for (std::size_t j = 0; j < g; ++j) {
            const std::size_t col = static_cast<std::size_t>(m) * static_cast<std::size_t>(group[j] - 1);
            for (std::size_t q = 0; q < nr; ++q)
                xs[q + nr * j] = poles.x[col + static_cast<std::size_t>(rows[static_cast<std::size_t>(rp[q] - 1)] - 1)];
            for (std::size_t p = 0; p < nl; ++p)
                ls[p + nl * j] = poles.l[col + static_cast<std::size_t>(rows[static_cast<std::size_t>(lp[p] - 1)] - 1)];
        }
        const std::size_t ld = na * nl;
        as.resize(ld * nr);
        for (std::size_t q = 0; q < nr; ++q)
            for (std::size_t t = 0; t < na; ++t) {
                const cplx* column = a[t]->data() + nband * static_cast<std::size_t>(rp[q] - 1);
                for (std::size_t p = 0; p < nl; ++p) as[t * nl + p + ld * q] = column[lp[p] - 1];
            }
        ys.resize(ld * g);
        const cplx one = 1.0, zero = 0.0;
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<int>(ld), static_cast<int>(g), static_cast<int>(nr),
                    &one, as.data(), static_cast<int>(ld), xs.data(), static_cast<int>(nr), &zero, ys.data(), static_cast<int>(ld));
        for (std::size_t j = 0; j < g; ++j)
            for (std::size_t t = 0; t < na; ++t) {
                cplx sum = 0.0;
                for (std::size_t p = 0; p < nl; ++p) sum += ls[p + nl * j] * ys[t * nl + p + ld * j];
                out[t][static_cast<std::size_t>(group[j] - 1)] = sum;
            }
    }
    // A pole whose inputs or sums are not finite is summed in complex
    // arithmetic, as the element-wise routine does.
    for (int n = 1; n <= m; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        bool ok = all_finite;
        for (std::size_t t = 0; ok && t < na; ++t) ok = finite(out[t][i]);
        const std::size_t col = static_cast<std::size_t>(m) * i;
        for (std::size_t p = 0; ok && p < nband; ++p)
            ok = finite(poles.l[col + static_cast<std::size_t>(rows[p] - 1)]) && finite(poles.x[col + static_cast<std::size_t>(rows[p] - 1)]);
        if (ok) continue;
        for (std::size_t t = 0; t < na; ++t) out[t][i] = pole_sum(poles, *a[t], rows, left[i], right[i], n);
    }
    return out;
}

}  // namespace devuzu6
