/*
 * Supplies the energy intervals, the list of kept orbital rows and the store of pole
 * decompositions. OdfSlots::put solves one point at one slot energy, keeps its poles and cuts its
 * vectors down to the rows of the row map. OdfSlots::products then joins the vectors of both slots
 * with the velocity matrices. A new put overwrites the record of the same point and slot, so both
 * slots have to be put again for each interval before poles or products are read.
 */
#include "odf/odf_task.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_general.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
// Offset in a column-by-column matrix with indices from 1: for n = 3, row 2 and column 3 give 1 +
// 3 * 2 = 7.
std::size_t cm(int n, int row, int col) { return at(row - 1) + at(n) * at(col - 1); }

// The spin component that holds orbital index j's band b of component t
// in the records (u = t without coupled blocks, both with them).
bool stored(const OdfShape& s, int u, int b) { return s.nsk == 2 || (b - 1) % s.ns + 1 == u; }

}  // namespace

// On the mesh 0, 0.25 .. 1 with nenr = 2 the step is 0.125, so w = 0.25 gets two intervals of
// width 0.125, with start offsets -0.125 and 0.
OdfIntervals odf_intervals(const std::vector<double>& omega, int i, int nenr) {
    if (omega.empty() || i < 0 || at(i) >= omega.size())
        engine::stop_in("LMT_ODFRUN", {"The odf task has no frequency " + std::to_string(i) + " on its mesh."});
    OdfIntervals f;
    const int nomg = static_cast<int>(omega.size()) - 1;
    f.omega = omega[at(i)];
    f.omega_plus = f.omega + 1e-9;
    const double step = (omega.back() - omega.front()) / nomg / nenr;
    const double q = f.omega / step;
    // A NaN quotient (a mesh of one frequency divides 0 by 0) or one below 0.5 falls back to one
    // interval, so the next division never meets a zero count. Because delta is w / count, the
    // intervals fill the window even when w is no multiple of the step: w = 0.3 with step 0.125
    // gives q = 2.4 and two intervals of 0.15.
    f.count = std::isfinite(q) && q >= 0.5 ? static_cast<int>(std::lround(q)) : 1;
    f.delta = f.omega / f.count;
    return f;
}

OdfRowMap odf_row_map(const OdfShape& shape, const std::vector<int>& lmax, int nkind,
                      const std::function<bool(int l, int site, int kind)>& flagged) {
    OdfRowMap m;
    for (int u = 1; u <= shape.ns; ++u) {
        int row = (u - 1) * shape.nb;
        std::vector<int>& rows = m.rows.emplace_back();
        for (int p = 1; p <= nkind; ++p)
            for (int site = 1; site <= static_cast<int>(lmax.size()); ++site)
                for (int l = 0; l <= lmax[at(site - 1)]; ++l) {
                    // An unflagged shell does not advance the row counter, so the kept rows of a
                    // component are consecutive. With nb = 9, and s and d of one site flagged,
                    // they are 1 to 6 for u = 1 and 10 to 15 for u = 2.
                    if (!flagged(l, site, p)) continue;
                    for (int mm = -l; mm <= l; ++mm) rows.push_back(++row);
                }
        // More than nb rows would run into the next component or past the matrix. Fewer are
        // accepted; the rows left over stay zero in the records.
        if (row > u * shape.nb)
            engine::stop_in("ODF_FILES", {"The flagged shells hold " + std::to_string(row - (u - 1) * shape.nb) +
                                          " orbitals, the k-matrix " + std::to_string(shape.nb) + " per spin component."});
    }
    return m;
}

OdfSlots::OdfSlots(const OdfShape& shape, int nk, OdfRowMap rows)
    : shape_(shape), nk_(nk), rows_(std::move(rows)), eig_(at(shape.n()) * at(nk) * 2) {
    // Coupled blocks (nsk = 2) need two spin components, and the row map must have one list for
    // each component.
    if (shape.nb < 1 || (shape.ns != 1 && shape.ns != 2) || (shape.nsk != 1 && shape.nsk != 2) ||
        (shape.nsk == 2 && shape.ns != 2) || static_cast<int>(rows_.rows.size()) != shape.ns)
        engine::stop_in("ODF_FILES", {"The odf task cannot work on " + std::to_string(shape.nb) + " orbitals, " +
                                      std::to_string(shape.ns) + " spin components and " + std::to_string(shape.nsk) +
                                      " spin-block kinds."});
    for (int s = 0; s < 2; ++s) {
        dual_[at(s)].resize(at(nk));
        right_[at(s)].resize(at(nk));
    }
}

// Takes the matrices by value because the solver overwrites them; the caller's copy stays as it
// was.
void OdfSlots::put(int k, int slot, KPointMatrices km, double z) {
    const int n = shape_.n();
    if (k < 1 || k > nk_ || (slot != 1 && slot != 2) || km.k.size() != at(n) * at(n) || km.o.size() != km.k.size())
        engine::stop_in("ODF_EIGEN", {"The k-matrix of point " + std::to_string(k) + " does not fit the odf task."});
    const std::string where = " at k-point " + std::to_string(k) + ", energy " + kernels::format_F(z, 12, 6) +
                              " Ry (energy slot " + std::to_string(slot) + ").";
    // A value that is not finite (a self-energy read as NaN, say) would
    // leave the solver without an answer.
    const auto finite = [](cplx x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); };
    for (std::size_t i = 0; i < km.k.size(); ++i)
        if (!finite(km.k[i]) || !finite(km.o[i]))
            engine::stop_in("ODF_EIGEN", {" The k-matrix is not finite", where});
    std::vector<cplx> e(at(2 * n));
    int status = 0;
    // After this call km.k is read as the dual vectors and km.o as the right vectors, no longer as
    // k-matrix and overlap.
    numlib::CMPEIG1A(n, km.k, km.o, e, shape_.ns, shape_.nsk, 1, status, numlib::CHECK_EIGENVECTORS, 1e-5);
    if (status != 0)
        engine::stop_in("ODF_EIGEN", {" Eigen solution failed (status " + std::to_string(status) + ")", where});
    for (int b = 1; b <= n; ++b) {
        if (!finite(e[at(b - 1)]))
            engine::stop_in("ODF_EIGEN", {" Pole " + std::to_string(b) + " is not finite", where});
        // Band runs fastest, then point, then slot, as eigenvalue() reads it: for n = 2 and three
        // points, b = 1, k = 2, slot 2 lands at 0 + 2 * (1 + 3) = 8.
        eig_[at(b - 1) + at(n) * (at(k - 1) + at(nk_) * at(slot - 1))] = e[at(b - 1)];
    }
    // The records keep each band's components at the flagged rows of its
    // stored spin components.
    std::vector<cplx> dual(at(n) * at(n)), right(at(n) * at(n));
    for (int b = 1; b <= n; ++b)
        for (int u = 1; u <= shape_.ns; ++u) {
            // With ns = 2 and uncoupled blocks, odd bands keep only rows of component 1 and even
            // bands only those of component 2.
            if (!stored(shape_, u, b)) continue;
            for (int r : rows_.rows[at(u - 1)]) {
                dual[cm(n, r, b)] = km.k[cm(n, r, b)];
                right[cm(n, r, b)] = km.o[cm(n, r, b)];
            }
        }
    dual_[at(slot - 1)][at(k - 1)] = std::move(dual);
    right_[at(slot - 1)][at(k - 1)] = std::move(right);
}

cplx OdfSlots::eigenvalue(int b, int k, int slot) const {
    return eig_[at(b - 1) + at(shape_.n()) * (at(k - 1) + at(nk_) * at(slot - 1))];
}

// With G = X g Z^T, where g holds the pole terms, the adjoint is conj(Z) g* X^H. Each G or G^+ in
// the trace thus puts one vector set on each neighbouring velocity matrix, which gives four kinds
// of product per slot order.
OdfSlots::Products OdfSlots::products(int k, const VelocityMatrices& v) const {
    const int n = shape_.n();
    const auto& z1 = dual_[0][at(k - 1)];
    const auto& z2 = dual_[1][at(k - 1)];
    const auto& x1 = right_[0][at(k - 1)];
    const auto& x2 = right_[1][at(k - 1)];
    // An empty record means that put was never called for that slot. A record left from an earlier
    // interval is not noticed here.
    if (v.order != n || z1.empty() || z2.empty())
        engine::stop_in("ODF_GETREC", {"The records of k-point " + std::to_string(k) + " lack a slot, or its velocity",
                                       "matrices are not of the k-matrix's order " + std::to_string(n) + "."});
    // Right vectors R = X, left ones L = conj(Z): L^+ = Z^T, R^+ = X^H.
    std::vector<cplx> lz1(z1.size()), lz2(z2.size());
    for (std::size_t i = 0; i < z1.size(); ++i) {
        lz1[i] = std::conj(z1[i]);
        lz2[i] = std::conj(z2[i]);
    }
    const auto mul = [n](const std::vector<cplx>& a, const std::vector<cplx>& b) {
        std::vector<cplx> c(at(n) * at(n));
        for (int j = 1; j <= n; ++j)
            for (int q = 1; q <= n; ++q) {
                const cplx bq = b[cm(n, q, j)];
                // Rows outside the row map and the other spin component are exact zeros, so
                // skipping them saves the inner loop without changing the sum.
                if (bq == cplx{}) continue;
                for (int i = 1; i <= n; ++i) c[cm(n, i, j)] += a[cm(n, i, q)] * bq;
            }
        return c;
    };
    // Y^+ (V W) with Y^+ given as the plain transpose of `yt` (conjugated or not).
    const auto left = [n](const std::vector<cplx>& yt, bool conjugate, const std::vector<cplx>& vw) {
        std::vector<cplx> c(at(n) * at(n));
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                cplx s{};
                for (int q = 1; q <= n; ++q) {
                    const cplx y = yt[cm(n, q, i)];
                    s += (conjugate ? std::conj(y) : y) * vw[cm(n, q, j)];
                }
                c[cm(n, i, j)] = s;
            }
        return c;
    };
    Products p;
    for (int a = -1; a <= 1; ++a) {
        const std::vector<cplx>& va = v.V[at(a + 1)];
        // Each velocity matrix is applied once to each of the four vector sets; every result then
        // serves two of the eight products.
        const std::vector<cplx> vx1 = mul(va, x1), vx2 = mul(va, x2), vl1 = mul(va, lz1), vl2 = mul(va, lz2);
        const std::size_t c = at(a + 1);
        // The first letter and digit name the vectors on the left, the second those on the right:
        // this is X2^H V conj(Z1), with slot-2 bands as rows.
        p.rl21[c] = left(x2, true, vl1);
        p.lr21[c] = left(z2, false, vx1);
        p.ll21[c] = left(z2, false, vl1);
        p.rr21[c] = left(x2, true, vx1);
        p.rl12[c] = left(x1, true, vl2);
        p.lr12[c] = left(z1, false, vx2);
        p.ll12[c] = left(z1, false, vl2);
        p.rr12[c] = left(x1, true, vx2);
    }
    return p;
}

}  // namespace devuzu6
