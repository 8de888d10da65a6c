// Complex QR iteration with eigenvectors: the transformations of the
// Hessenberg reduction are accumulated, the triangular form is reached by
// the shifted QR steps, and the eigenvectors come from back substitution.

#include "numlib/eispack_complex.h"

#include "double_pairs.h"
#include "eispack_qr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace numlib {

using detail::Matrix1;
using detail::Vector1;
using detail::both;
using detail::DoublePair;
using detail::load_pair;
using detail::load_quad;
using detail::Quad;
using detail::store_quad;
using detail::store_pair;

namespace {

// z starts as the unit matrix and takes up the Householder reflections that
// EIG_CORTH left in ortr, orti and below the sub-diagonal of h.  kQuads:
// four rows a register where four remain, else two.
template <bool kQuads>
[[gnu::always_inline]] inline void accumulate_reduction(const Matrix1& hr, const Matrix1& hi, const Vector1& ortr,
                          const Vector1& orti, const Matrix1& zr, const Matrix1& zi, int n,
                          int low, int igh) {
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            zr(i, j) = 0.0;
            zi(i, j) = 0.0;
        }
        zr(j, j) = 1.0;
    }
    for (int i = igh - 1; i >= low + 1; --i) {
        if (ortr(i) == 0.0 && orti(i) == 0.0) continue;
        if (hr(i, i - 1) == 0.0 && hi(i, i - 1) == 0.0) continue;
        // The negative of h formed in the reduction.
        const double norm = hr(i, i - 1) * ortr(i) + hi(i, i - 1) * orti(i);
        for (int k = i + 1; k <= igh; ++k) {
            ortr(k) = hr(k, i - 1);
            orti(k) = hi(k, i - 1);
        }
        for (int j = i; j <= igh; ++j) {
            double sr = 0.0, si = 0.0;
            for (int k = i; k <= igh; ++k) {
                sr += ortr(k) * zr(k, j) + orti(k) * zi(k, j);
                si += ortr(k) * zi(k, j) - orti(k) * zr(k, j);
            }
            sr /= norm;
            si /= norm;
            // Two rows a pair of lanes, each lane the operations of one row.
            const DoublePair vsr = both(sr), vsi = both(si);
            int k = i;
            if constexpr (kQuads) {
                const Quad qsr = {sr, sr, sr, sr}, qsi = {si, si, si, si};
                for (; k + 3 <= igh; k += 4) {
                    Quad ur, ui, xr, xi;
                    load_quad(ur, &ortr(k));
                    load_quad(ui, &orti(k));
                    load_quad(xr, &zr(k, j));
                    load_quad(xi, &zi(k, j));
                    store_quad(&zr(k, j), xr + qsr * ur - qsi * ui);
                    store_quad(&zi(k, j), xi + qsr * ui + qsi * ur);
                }
            }
            for (; k + 1 <= igh; k += 2) {
                const DoublePair ur = load_pair(&ortr(k)), ui = load_pair(&orti(k));
                store_pair(&zr(k, j), load_pair(&zr(k, j)) + vsr * ur - vsi * ui);
                store_pair(&zi(k, j), load_pair(&zi(k, j)) + vsr * ui + vsi * ur);
            }
            for (; k <= igh; ++k) {
                zr(k, j) = zr(k, j) + sr * ortr(k) - si * orti(k);
                zi(k, j) = zi(k, j) + sr * orti(k) + si * ortr(k);
            }
        }
    }
}

// Element i of the vector of root en in the triangle is the coupling
// zz = sum_j h(i, j) z(j) divided by lambda_en - lambda_i.  For a repeated
// root with independent vectors (a Kramers pair, a degenerate level of a
// normal matrix) the exact coupling vanishes and any multiple of the other
// vector may be added; the computed one is rounding, and so may be the
// difference of the two roots (equal real parts, imaginary parts of 1e-32),
// so that their quotient, which would decide the vector, is rounding over
// rounding and can make the two vectors parallel.  Such an element is set
// to zero: the coupling is at most the rounding of the triangle (n eps norm
// times the column's largest element, so the residual stays at that level),
// and the quotient would be at least as large as the column's largest
// element.  A coupling above the rounding (a defective root) keeps the
// quotient, with the perturbed denominator where the roots are exactly
// equal; an element whose quotient is smaller than the column's largest is
// kept as it comes, so distinct roots keep every bit.
inline bool negligible_coupling(const Matrix1& hr, const Matrix1& hi, int i, int en, double zzr, double zzi,
                                double yr, double yi, double floor) {
    const double coupling = std::abs(zzr) + std::abs(zzi);
    if (coupling == 0.0) return false;
    double column = 0.0;
    for (int j = i + 1; j <= en; ++j) column = std::max(column, std::abs(hr(j, en)) + std::abs(hi(j, en)));
    return coupling <= floor * column && coupling >= (std::abs(yr) + std::abs(yi)) * column;
}

// Eigenvectors of the upper triangular result, then back to the original
// basis through the accumulated transformations.  kQuads as above.
template <bool kQuads>
[[gnu::always_inline]] inline void triangular_vectors(const Matrix1& hr, const Matrix1& hi, const Vector1& wr,
                        const Vector1& wi, const Matrix1& zr, const Matrix1& zi, int n, int low,
                        int igh) {
    double norm = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) norm = std::max(norm, std::abs(hr(i, j)) + std::abs(hi(i, j)));
    if (n == 1 || norm == 0.0) return;
    // A coupling below this (times the column's largest element) is the
    // rounding the iteration leaves in the triangle.
    const double coupling_floor = static_cast<double>(n) * std::numeric_limits<double>::epsilon() * norm;

    for (int en = n; en >= 2; --en) {
        const double xr = wr(en), xi = wi(en);
        hr(en, en) = 1.0;
        hi(en, en) = 0.0;
        for (int i = en - 1; i >= 1; --i) {
            double zzr = 0.0, zzi = 0.0;
            for (int j = i + 1; j <= en; ++j) {
                zzr += hr(i, j) * hr(j, en) - hi(i, j) * hi(j, en);
                zzi += hr(i, j) * hi(j, en) + hi(i, j) * hr(j, en);
            }
            double yr = xr - wr(i);
            double yi = xi - wi(i);
            if (negligible_coupling(hr, hi, i, en, zzr, zzi, yr, yi, coupling_floor)) {
                hr(i, en) = 0.0;
                hi(i, en) = 0.0;
                continue;
            }
            if (yr == 0.0 && yi == 0.0) {
                // Equal eigenvalues: perturb the denominator by a power of
                // 0.1 just too small to change the norm.
                yr = norm;
                do {
                    yr *= 0.1;
                } while (norm + yr > norm);
            }
            double cr = 0.0, ci = 0.0;
            EIG_CDIV(zzr, zzi, yr, yi, cr, ci);
            hr(i, en) = cr;
            hi(i, en) = ci;
            // Overflow control.
            const double tr = std::abs(hr(i, en)) + std::abs(hi(i, en));
            if (tr == 0.0) continue;
            if (tr + 1.0 / tr > tr) continue;
            for (int j = i; j <= en; ++j) {
                hr(j, en) /= tr;
                hi(j, en) /= tr;
            }
        }
    }
    // The first root's vector of the triangle is the first unit vector; its
    // diagonal still holds the root, which the product below would scale the
    // vector by (a root 0 would come back as the zero vector).
    hr(1, 1) = 1.0;
    hi(1, 1) = 0.0;
    // Vectors of isolated roots: the rows of the triangle from the diagonal
    // on.  The diagonal holds 1 (root 1's set just above), or what the
    // overflow control of its column divided that 1 by: the unit of the
    // accumulated matrix in its place would undo that scaling for the one
    // element and turn a defective root's vector into another vector.
    for (int i = 1; i <= n; ++i) {
        if (i >= low && i <= igh) continue;
        for (int j = i; j <= n; ++j) {
            zr(i, j) = hr(i, j);
            zi(i, j) = hi(i, j);
        }
    }
    for (int j = n; j >= low; --j) {
        const int m = std::min(j, igh);
        // Each row's sum reads its own row alone: two rows a pair of lanes.
        int first = low;
        if constexpr (kQuads)
            for (; first + 3 <= igh; first += 4) {
                const int i = first;
                Quad zzr = {0.0, 0.0, 0.0, 0.0}, zzi = zzr;
                for (int k = low; k <= m; ++k) {
                    Quad ar, ai;
                    load_quad(ar, &zr(i, k));
                    load_quad(ai, &zi(i, k));
                    const double cr = hr(k, j), ci = hi(k, j);
                    const Quad br = {cr, cr, cr, cr}, bi = {ci, ci, ci, ci};
                    zzr += ar * br - ai * bi;
                    zzi += ar * bi + ai * br;
                }
                store_quad(&zr(i, j), zzr);
                store_quad(&zi(i, j), zzi);
            }
        for (; first + 1 <= igh; first += 2) {
            const int i = first;
            DoublePair zzr = both(0.0), zzi = both(0.0);
            for (int k = low; k <= m; ++k) {
                const DoublePair ar = load_pair(&zr(i, k)), ai = load_pair(&zi(i, k));
                const DoublePair br = both(hr(k, j)), bi = both(hi(k, j));
                zzr += ar * br - ai * bi;
                zzi += ar * bi + ai * br;
            }
            store_pair(&zr(i, j), zzr);
            store_pair(&zi(i, j), zzi);
        }
        for (int i = first; i <= igh; ++i) {
            double zzr = 0.0, zzi = 0.0;
            for (int k = low; k <= m; ++k) {
                zzr += zr(i, k) * hr(k, j) - zi(i, k) * hi(k, j);
                zzi += zr(i, k) * hi(k, j) + zi(i, k) * hr(k, j);
            }
            zr(i, j) = zzr;
            zi(i, j) = zzi;
        }
    }
}

template <bool kQuads>
[[gnu::always_inline]] inline void comqr2_body(int nm, int n, int low, int igh, std::span<double> ortr_in,
                                               std::span<double> orti_in, std::span<double> hr_in,
                                               std::span<double> hi_in, std::span<double> wr_in,
                                               std::span<double> wi_in, std::span<double> zr_in,
                                               std::span<double> zi_in, int& ierr) {
    const Matrix1 hr(hr_in, nm), hi(hi_in, nm), zr(zr_in, nm), zi(zi_in, nm);
    const Vector1 wr(wr_in), wi(wi_in), ortr(ortr_in), orti(orti_in);
    accumulate_reduction<kQuads>(hr, hi, ortr, orti, zr, zi, n, low, igh);
    const detail::QrVectors z{zr, zi};
    detail::start_iteration(hr, hi, wr, wi, n, low, igh, &z);
    ierr = detail::qr_iterate(hr, hi, wr, wi, n, low, igh, &z, kQuads);
    if (ierr != 0) return;  // no vectors without all the eigenvalues
    triangular_vectors<kQuads>(hr, hi, wr, wi, zr, zi, n, low, igh);
}

__attribute__((target("avx"))) void comqr2_avx(int nm, int n, int low, int igh, std::span<double> ortr,
                                               std::span<double> orti, std::span<double> hr, std::span<double> hi,
                                               std::span<double> wr, std::span<double> wi, std::span<double> zr,
                                               std::span<double> zi, int& ierr) {
    comqr2_body<true>(nm, n, low, igh, ortr, orti, hr, hi, wr, wi, zr, zi, ierr);
}

void comqr2_plain(int nm, int n, int low, int igh, std::span<double> ortr, std::span<double> orti,
                  std::span<double> hr, std::span<double> hi, std::span<double> wr, std::span<double> wi,
                  std::span<double> zr, std::span<double> zi, int& ierr) {
    comqr2_body<false>(nm, n, low, igh, ortr, orti, hr, hi, wr, wi, zr, zi, ierr);
}

}  // namespace

namespace detail {

void comqr2(int nm, int n, int low, int igh, std::span<double> ortr, std::span<double> orti, std::span<double> hr,
            std::span<double> hi, std::span<double> wr, std::span<double> wi, std::span<double> zr,
            std::span<double> zi, int& ierr, bool wide) {
    if (wide)
        comqr2_avx(nm, n, low, igh, ortr, orti, hr, hi, wr, wi, zr, zi, ierr);
    else
        comqr2_plain(nm, n, low, igh, ortr, orti, hr, hi, wr, wi, zr, zi, ierr);
}

}  // namespace detail

void EIG_COMQR2(int nm, int n, int low, int igh, std::span<double> ortr_in,
                std::span<double> orti_in, std::span<double> hr_in, std::span<double> hi_in,
                std::span<double> wr_in, std::span<double> wi_in, std::span<double> zr_in,
                std::span<double> zi_in, int& ierr) {
    detail::comqr2(nm, n, low, igh, ortr_in, orti_in, hr_in, hi_in, wr_in, wi_in, zr_in, zi_in, ierr,
                   kernels::has_avx());
}

}  // namespace numlib
