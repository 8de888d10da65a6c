// Householder tridiagonalisation of a Hermitian matrix and the matching
// back-transformation (the HTRIDI / HTRIBK pair).  The matrix is kept row by
// row, so that the rows of the lower triangle the reduction walks along, and
// the Householder vectors the back-transformation reads, are contiguous; the
// product A u is gathered in one sweep over those rows.

#include "numlib/eigen_herm_stages.h"

#include "double_pairs.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace numlib {

using detail::both;
using detail::DoublePair;
using detail::load_pair;
using detail::store_pair;

namespace {

// x[k] = op(x[k]) and y[k] = op(y[k]) for k < n, two elements a register.
template <class PairOp, class Op>
void scale_pairs(double* x, double* y, std::size_t n, PairOp pair_op, Op op) {
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        store_pair(x + k, pair_op(load_pair(x + k)));
        store_pair(y + k, pair_op(load_pair(y + k)));
    }
    for (; k < n; ++k) {
        x[k] = op(x[k]);
        y[k] = op(y[k]);
    }
}

}  // namespace

void EIG_HTRIDI(int n, std::span<double> ar, std::span<double> ai, std::span<double> d,
                std::span<double> e, std::span<double> e2, std::span<double> tau) {
    // Indices below are 0-based: row i of the matrix starts at i * n, and the
    // phases of row i are tau[2 i] (real) and tau[2 i + 1] (imaginary).
    const std::size_t nn = static_cast<std::size_t>(n);
    auto row_r = [&](std::size_t i) { return ar.data() + i * nn; };
    auto row_i = [&](std::size_t i) { return ai.data() + i * nn; };
    if (n < 1) return;
    // The imaginary part of p, contiguous so that neighbours share a register.
    thread_local std::vector<double> p_imag;
    if (p_imag.size() < nn) p_imag.resize(nn);

    tau[2 * (nn - 1)] = 1.0;
    tau[2 * (nn - 1) + 1] = 0.0;
    for (std::size_t i = 0; i < nn; ++i) d[i] = row_r(i)[i];

    for (std::size_t i = nn; i-- > 0;) {
        const std::size_t l = i;  // the row has l elements left of the diagonal
        double h = 0.0;
        double scale = 0.0;
        double* ur = row_r(i);
        double* ui = row_i(i);
        bool reduce = false;
        if (l >= 1) {
            for (std::size_t k = 0; k < l; ++k) scale += std::abs(ur[k]) + std::abs(ui[k]);
            if (scale != 0.0) {
                reduce = true;
            } else {
                tau[2 * (l - 1)] = 1.0;
                tau[2 * (l - 1) + 1] = 0.0;
            }
        }
        if (!reduce) {
            e[i] = 0.0;
            e2[i] = 0.0;
        } else {
            scale_pairs(ur, ui, l, [&](DoublePair x) { return x / both(scale); }, [&](double x) { return x / scale; });
            for (std::size_t k = 0; k < l; ++k) h += ur[k] * ur[k] + ui[k] * ui[k];
            e2[i] = scale * scale * h;
            double g = std::sqrt(h);
            e[i] = scale * g;
            const std::size_t last = l - 1;  // the element next to the diagonal
            double f = std::sqrt(ur[last] * ur[last] + ui[last] * ui[last]);
            double si = 0.0;
            bool last_only = false;
            if (f != 0.0) {
                tau[2 * last] = (ui[last] * tau[2 * i + 1] - ur[last] * tau[2 * i]) / f;
                si = (ur[last] * tau[2 * i + 1] + ui[last] * tau[2 * i]) / f;
                h += f * g;
                g = 1.0 + g / f;
                ur[last] *= g;
                ui[last] *= g;
                last_only = (l == 1);
            } else {
                tau[2 * last] = -tau[2 * i];
                si = tau[2 * i + 1];
                ur[last] = g;
            }
            if (!last_only) {
                // p = A u / h into e[0..l) (real) and pim (imaginary), reading
                // the lower triangle row by row.  Neighbouring elements of p
                // share a register: each gets the plain loop's operations in
                // the plain loop's order.
                double* pim = p_imag.data();
                for (std::size_t j = 0; j < l; ++j) {
                    e[j] = 0.0;
                    pim[j] = 0.0;
                }
                double* pe = e.data();
                for (std::size_t r = 0; r < l; ++r) {
                    const double* ar_r = row_r(r);
                    const double* ai_r = row_i(r);
                    double g_r = 0.0, gi_r = 0.0;
                    for (std::size_t k = 0; k <= r; ++k) {
                        g_r += ar_r[k] * ur[k] + ai_r[k] * ui[k];
                        gi_r += -ar_r[k] * ui[k] + ai_r[k] * ur[k];
                    }
                    const double xr = ur[r], xi = ui[r];
                    const DoublePair xr2 = both(xr), xi2 = both(xi);
                    std::size_t j = 0;
                    for (; j + 2 <= r; j += 2) {
                        const DoublePair a = load_pair(ar_r + j), ai = load_pair(ai_r + j);
                        store_pair(pe + j, load_pair(pe + j) + (a * xr2 - ai * xi2));
                        store_pair(pim + j, load_pair(pim + j) + (-a * xi2 - ai * xr2));
                    }
                    for (; j < r; ++j) {
                        pe[j] += ar_r[j] * xr - ai_r[j] * xi;
                        pim[j] += -ar_r[j] * xi - ai_r[j] * xr;
                    }
                    pe[r] += g_r;
                    pim[r] += gi_r;
                }
                scale_pairs(pe, pim, l, [&](DoublePair x) { return x / both(h); }, [&](double x) { return x / h; });
                f = 0.0;
                for (std::size_t j = 0; j < l; ++j) f += pe[j] * ur[j] - pim[j] * ui[j];
                const double hh = f / (h + h);
                // Reduced A: A - p u^H - u p^H on the lower triangle.
                for (std::size_t j = 0; j < l; ++j) {
                    const double fr = ur[j];
                    const double gr = pe[j] - hh * fr;
                    pe[j] = gr;
                    const double fi = -ui[j];
                    const double gi = pim[j] - hh * fi;
                    pim[j] = -gi;
                    double* aj_r = row_r(j);
                    double* aj_i = row_i(j);
                    const DoublePair fr2 = both(fr), gr2 = both(gr), fi2 = both(fi), gi2 = both(gi);
                    std::size_t k = 0;
                    for (; k + 2 <= j + 1; k += 2) {
                        const DoublePair ek = load_pair(pe + k), tk = load_pair(pim + k);
                        const DoublePair uk = load_pair(ur + k), vk = load_pair(ui + k);
                        store_pair(aj_r + k, load_pair(aj_r + k) - fr2 * ek - gr2 * uk + fi2 * tk + gi2 * vk);
                        store_pair(aj_i + k, load_pair(aj_i + k) - fr2 * tk - gr2 * vk - fi2 * ek - gi2 * uk);
                    }
                    for (; k <= j; ++k) {
                        const double ek = pe[k];
                        const double tk = pim[k];
                        aj_r[k] = aj_r[k] - fr * ek - gr * ur[k] + fi * tk + gi * ui[k];
                        aj_i[k] = aj_i[k] - fr * tk - gr * ui[k] - fi * ek - gi * ur[k];
                    }
                }
            }
            scale_pairs(ur, ui, l, [&](DoublePair x) { return x * both(scale); }, [&](double x) { return x * scale; });
            tau[2 * last + 1] = -si;
        }
        const double hh = d[i];
        d[i] = ur[i];
        ur[i] = hh;
        ui[i] = scale * std::sqrt(h);
    }
}

void EIG_HTRIBK(int n, std::span<const double> ar, std::span<const double> ai,
                std::span<const double> tau, int ncol, std::span<double> zr, std::span<double> zi) {
    if (ncol == 0) return;
    const std::size_t nn = static_cast<std::size_t>(n);
    for (int j = 0; j < ncol; ++j) {
        double* cr = zr.data() + static_cast<std::size_t>(j) * nn;
        double* ci = zi.data() + static_cast<std::size_t>(j) * nn;
        for (std::size_t k = 0; k < nn; ++k) {
            ci[k] = -cr[k] * tau[2 * k + 1];
            cr[k] = cr[k] * tau[2 * k];
        }
    }
    if (n == 1) return;
    for (int i = 2; i <= n; ++i) {
        const std::size_t l = static_cast<std::size_t>(i - 1);
        const double* ur = ar.data() + l * nn;  // 0-based: ur[k] is A(i, k + 1)
        const double* ui = ai.data() + l * nn;
        const double h = ui[l];
        if (h == 0.0) continue;
        // cr, ci -= (s ur + si ui, si ur - s ui) along the reflector.
        auto update = [&](double* cr, double* ci, double s, double si) {
            const detail::DoublePair sv = detail::both(s), siv = detail::both(si);
            std::size_t k = 0;
            for (; k + 2 <= l; k += 2) {
                const detail::DoublePair a = detail::load_pair(ur + k), ai = detail::load_pair(ui + k);
                detail::store_pair(cr + k, detail::load_pair(cr + k) - sv * a - siv * ai);
                detail::store_pair(ci + k, detail::load_pair(ci + k) - siv * a + sv * ai);
            }
            for (; k < l; ++k) {
                cr[k] = cr[k] - s * ur[k] - si * ui[k];
                ci[k] = ci[k] - si * ur[k] + s * ui[k];
            }
        };
        int j = 0;
        // Two columns at a time, one in each lane: their sums are independent.
        for (; j + 2 <= ncol; j += 2) {
            double* cr0 = zr.data() + static_cast<std::size_t>(j) * nn;
            double* ci0 = zi.data() + static_cast<std::size_t>(j) * nn;
            double* cr1 = cr0 + nn;
            double* ci1 = ci0 + nn;
            detail::DoublePair s{0.0, 0.0}, si{0.0, 0.0};
            for (std::size_t k = 0; k < l; ++k) {
                const detail::DoublePair a = detail::both(ur[k]), ai = detail::both(ui[k]);
                const detail::DoublePair cr{cr0[k], cr1[k]}, ci{ci0[k], ci1[k]};
                s += a * cr - ai * ci;
                si += a * ci + ai * cr;
            }
            // Two divisions keep s / h^2 from underflowing.
            s = (s / detail::both(h)) / detail::both(h);
            si = (si / detail::both(h)) / detail::both(h);
            update(cr0, ci0, s[0], si[0]);
            update(cr1, ci1, s[1], si[1]);
        }
        for (; j < ncol; ++j) {
            double* cr = zr.data() + static_cast<std::size_t>(j) * nn;
            double* ci = zi.data() + static_cast<std::size_t>(j) * nn;
            double s = 0.0, si = 0.0;
            for (std::size_t k = 0; k < l; ++k) {
                s += ur[k] * cr[k] - ui[k] * ci[k];
                si += ur[k] * ci[k] + ui[k] * cr[k];
            }
            s = (s / h) / h;
            si = (si / h) / h;
            update(cr, ci, s, si);
        }
    }
}

}  // namespace numlib
