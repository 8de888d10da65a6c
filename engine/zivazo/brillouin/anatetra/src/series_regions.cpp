#include "anatetra/series_regions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

std::string_view region_label(cplx z0) {
    if (std::abs(z0) <= 1.0) {
        if (std::abs(z0) <= 0.5) return "zc0";
        if (std::abs(1.0 - z0) <= 0.5) return "zc1";
        return "zbt";
    }
    const cplx w = 1.0 / z0;
    if (std::abs(w) <= 0.5) return "rc0";
    if (std::abs(1.0 - w) <= 0.5) return "rc1";
    return "rbt";
}

}  // namespace

void TET_CIRCLECUT(double rho, cplx p0, cplx p1, cplx q0, cplx q1, double a, double b, double eps1,
                   std::array<CirclePiece, 3>& pieces, int& count, int& failure) {
    count = 0;
    const double rho2 = rho * rho;
    // |p0 + p1 x|^2 - rho^2 |q0 + q1 x|^2 = h x^2 + w x + g.
    const double h = std::norm(p1) - rho2 * std::norm(q1);
    const double w = 2.0 * ((std::conj(p0) * p1).real() - rho2 * (std::conj(q0) * q1).real());
    const double g = std::norm(p0) - rho2 * std::norm(q0);
    const double none_lo = a - 2.0, none_hi = b + 2.0;
    double r1 = none_lo, r2 = none_hi;
    if (w != 0.0) {
        const double c = 4.0 * h * g / (w * w);
        if (std::isnan(c)) {
            failure = 1;
            return;
        }
        const double d = 1.0 - c;
        if (d > 0.0) {
            if (std::abs(c) > 0.01) {
                const double f = w / (2.0 * h);
                r1 = f * (std::sqrt(d) - 1.0);
                r2 = f * (-1.0 - std::sqrt(d));
            } else if (c != 0.0) {
                // Small root from the binomial series of sqrt(1 - c).
                const double c2 = c * c;
                const double s = -c2 / 8.0 - c2 * c / 16.0 - 5.0 * c2 * c2 / 128.0 - 7.0 * c2 * c2 * c / 256.0 -
                                 21.0 * c2 * c2 * c2 / 1024.0;
                r2 = -g / w + (w / (2.0 * h)) * s;
                r1 = -w / h - r2;
            } else {
                r1 = -g / w;
                // g = 0 with a quadratic term: the second crossing is at -w/h.
                if (h != 0.0) r2 = -w / h - r1;
            }
        }
    } else if (h != 0.0 && !(g / h > 0.0)) {
        r1 = std::sqrt(-g / h);
        r2 = -r1;
    }
    for (double* r : {&r1, &r2})
        if (std::abs(*r - a) <= eps1) *r = a;
    for (double* r : {&r1, &r2})
        if (std::abs(*r - b) <= eps1) *r = b;
    if (std::abs(r1 - r2) <= eps1) r1 = none_lo;
    r1 = std::clamp(r1, a, b);
    r2 = std::clamp(r2, a, b);
    const double lo = std::min(r1, r2), hi = std::max(r1, r2);
    const std::array<std::pair<double, double>, 3> candidates{{{a, lo}, {lo, hi}, {hi, b}}};
    for (const auto& [s, e] : candidates) {
        if (e - s <= eps1) continue;
        // Between crossings |f| - rho keeps one sign, but where the circle
        // only touches the segment (a double root, not returned as a cut)
        // it is zero at that point, which can be the midpoint: judge the
        // piece at the one of three inner points farthest from the circle.
        double best = -1.0, fm = rho;
        for (const double t : {0.5, 0.25, 0.75}) {
            const double x = s + t * (e - s);
            const double f = std::abs((p0 + p1 * x) / (q0 + q1 * x));
            if (std::abs(f - rho) > best) {
                best = std::abs(f - rho);
                fm = f;
            }
        }
        const int sign = fm < rho ? -1 : (fm > rho ? 1 : 0);
        pieces[static_cast<std::size_t>(count++)] = CirclePiece{s, e, sign};
    }
}

void TET_SERIES(cplx a0, cplx a1, cplx b0, cplx& b1, double x0, double x1, std::span<SeriesSegment> segments,
                int& count, double eps1, double eps2, char /*mode*/, int& failure) {
    failure = 0;
    count = 0;
    const cplx det = b0 * a1 - a0 * b1;
    if (std::abs(a0 - 1.0) <= eps2) a0 = 1.0;
    if (std::abs(b0 - 1.0) <= eps2) b0 = 1.0;
    cplx bb1 = b1;
    if (std::abs(a1) > eps1 && std::abs(bb1) > eps1 && std::abs(det) <= eps1 && std::abs(a0) > eps2)
        bb1 = b0 * a1 / a0;

    if (std::abs(det) <= eps1) {
        cplx z0 = a1;
        if (std::abs(a0) > eps1 && std::abs(b0) > eps1) z0 = a0 / b0;
        if (std::abs(a1) > eps1 && std::abs(bb1) > eps1) z0 = a1 / bb1;
        b1 = bb1;
        count = 1;
        segments[0] = SeriesSegment{x0, x1, region_label(z0)};
        return;
    }

    std::array<CirclePiece, 3> unit{};
    int nunit = 0;
    TET_CIRCLECUT(1.0, a0, a1, b0, bb1, x0, x1, eps1, unit, nunit, failure);
    if (failure != 0) return;
    if (nunit == 0) return;

    std::array<SeriesSegment, 40> appended{};
    std::size_t napp = 0;
    const auto append = [&](double s, double e, std::string_view label) {
        if (napp < appended.size()) appended[napp++] = SeriesSegment{s, e, label};
    };

    for (int iu = 0; iu < nunit; ++iu) {
        const CirclePiece& piece = unit[static_cast<std::size_t>(iu)];
        const double a = piece.start, b = piece.end;
        // The two series regions of w = z (inside) or w = 1/z (outside): |w| <=
        // 0.5 and |1 - w| <= 0.5, each as the quotient of two linear functions.
        // A piece on the unit circle itself (|z| = 1 along it, sign 0) belongs
        // to the closed disc; labelled "zc1" as a whole it would claim the
        // series in 1 - z where |1 - z| reaches 2.
        const bool inside = piece.sign <= 0;
        const cplx n0 = inside ? a0 : b0, n1 = inside ? a1 : bb1;
        const cplx d0 = inside ? b0 : a0, d1 = inside ? bb1 : a1;
        const std::string_view c0 = inside ? "zc0" : "rc0", c1 = inside ? "zc1" : "rc1";
        const std::string_view gap = inside ? "zbt" : "rbt";

        std::array<SeriesSegment, 6> sub{};
        std::size_t nsub = 0;
        const auto collect = [&](cplx f0, cplx f1, std::string_view label) {
            std::array<CirclePiece, 3> half{};
            int nhalf = 0;
            TET_CIRCLECUT(0.5, f0, f1, d0, d1, a, b, eps1, half, nhalf, failure);
            if (failure != 0) return;
            for (int k = 0; k < nhalf; ++k) {
                const CirclePiece& hp = half[static_cast<std::size_t>(k)];
                if (hp.sign > 0) continue;
                if (nsub == sub.size()) {
                    failure = 2;
                    return;
                }
                sub[nsub++] = SeriesSegment{hp.start, hp.end, label};
            }
        };
        collect(n0, n1, c0);
        if (failure != 0) return;
        collect(d0 - n0, d1 - n1, c1);
        if (failure != 0) return;

        for (std::size_t i = 0; i < nsub; ++i)
            for (std::size_t j = i + 1; j < nsub; ++j)
                if (sub[i].start > sub[j].start && sub[i].end > sub[j].end) std::swap(sub[i], sub[j]);

        // A gap of at most eps1 between two pieces (where the path passes
        // close to the point 0.5 at which the two circles of radius 0.5 touch)
        // is not a piece of its own; the series piece after it (or, at the
        // end, before it) reaches over it, since dropping it would lose its
        // share of the integral.  Over so short a stretch the expansion is
        // still that of its border.
        double prev = a;
        for (std::size_t i = 0; i < nsub; ++i) {
            if (std::abs(prev - sub[i].start) > eps1)
                append(prev, sub[i].start, gap);
            else
                sub[i].start = std::min(sub[i].start, prev);
            append(sub[i].start, sub[i].end, sub[i].label);
            prev = sub[i].end;
        }
        if (std::abs(b - prev) > eps1)
            append(prev, b, gap);
        else if (napp > 0 && prev < b && appended[napp - 1].end == prev)
            appended[napp - 1].end = b;
    }

    for (std::size_t i = 0; i < napp && static_cast<std::size_t>(count) < segments.size(); ++i) {
        SeriesSegment s = appended[i];
        if (std::abs(s.start - s.end) <= 2.01 * eps2) continue;
        if (s.start != x0) s.start += eps2;
        if (s.end != x1) s.end -= eps2;
        segments[static_cast<std::size_t>(count++)] = s;
    }
}

}  // namespace anatetra
