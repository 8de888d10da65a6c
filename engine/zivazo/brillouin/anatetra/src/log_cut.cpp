#include "anatetra/log_cut.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

// |z| <= t without the square root of std::abs (these tests run on every
// term of the face integrals).
bool within(cplx z, double t) { return std::norm(z) <= t * t; }

// Real zeros of Im(P(x) conj Q(x)) = H x^2 + v x + K.  n is the number of
// roots found (0, 1 or 2); nan is set when the small-N series meets a value
// that is not a number.
struct ImagZeros {
    int n = 0;
    double x1 = 0.0, x2 = 0.0;
    bool nan = false;
};

ImagZeros imag_zeros(cplx P0, cplx P1, cplx Q0, cplx Q1) {
    const double H = P1.imag() * Q1.real() - P1.real() * Q1.imag();
    const double v = Q1.real() * P0.imag() - Q1.imag() * P0.real() + P1.imag() * Q0.real() - P1.real() * Q0.imag();
    const double K = P0.imag() * Q0.real() - P0.real() * Q0.imag();
    ImagZeros z;
    if (H == 0.0 && v == 0.0) return z;
    if (v == 0.0) {
        if (K / H > 0.0) return z;
        z.n = 2;
        z.x1 = std::sqrt(-K / H);
        z.x2 = -z.x1;
        return z;
    }
    if (H == 0.0) {
        z.n = 1;
        z.x1 = -K / v;
        return z;
    }
    const double N = 4.0 * H * K / (v * v);
    if (std::isnan(N)) {
        z.nan = true;
        return z;
    }
    if (1.0 - N <= 0.0) return z;
    const double f = v / (2.0 * H);
    if (std::abs(N) > 0.01) {
        const double s = std::sqrt(1.0 - N);
        z.n = 2;
        z.x1 = f * (-1.0 + s);
        z.x2 = f * (-1.0 - s);
        return z;
    }
    // The small root from the binomial series of sqrt(1 - N) (exactly -K/v =
    // 0 for K = 0), the other from the sum of the roots, -v/H.
    const double N2 = N * N;
    const double S = -N2 / 8.0 - N2 * N / 16.0 - 5.0 * N2 * N2 / 128.0 - 7.0 * N2 * N2 * N / 256.0 -
                     21.0 * N2 * N2 * N2 / 1024.0;
    z.n = 2;
    z.x1 = -K / v + f * S;
    z.x2 = -v / H - z.x1;
    return z;
}

int sign_of(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

void set_undecidable(CutCrossing& out, int code) {
    if (out.diag <= 0) out.diag = code;
}

void one_crossing(CutCrossing& out, double x, double hi, int direction) {
    out.count = 1;
    out.crossings = 1;
    out.direction[0] = direction;
    out.b[0] = x;
    out.r[0] = hi;
}

void plain_argument(cplx P0, cplx P1, double lo, double hi, double q, bool dilog, CutCrossing& out) {
    if (!dilog && P0.real() >= 0.0 && P0.imag() == 0.0) return;
    const cplx wlo = P0 + lo * P1, whi = P0 + hi * P1;
    const double s = wlo.imag(), t = whi.imag();
    if ((s < 0.0 && t < 0.0) || (s > 0.0 && t > 0.0) || (std::abs(s) <= q && std::abs(t) <= q)) return;
    const double xre = (whi.real() * s - wlo.real() * t) / (s - t);
    if (dilog ? xre <= 1.0 : xre >= 0.0) return;
    const double xs = -P0.imag() / P1.imag();
    if (lo > xs || xs > hi) return;
    if (s < 0.0 && 0.0 < t)
        one_crossing(out, xs, hi, 1);
    else if (s > 0.0 && 0.0 > t)
        one_crossing(out, xs, hi, -1);
    else
        set_undecidable(out, dilog ? -4 : -2);
}

void ratio_argument(cplx P0, cplx P1, cplx Q0, cplx Q1, double lo, double hi, double p, double q, bool dilog,
                    CutCrossing& out) {
    if (within(P1, q) && within(Q1, q)) return;
    if (within(P0 - Q0, p) && within(P1 - Q1, p)) return;
    const auto w = [&](double x) { return (P0 + x * P1) / (Q0 + x * Q1); };
    const auto on_cut = [&](double x) { return dilog ? w(x).real() > 1.0 : w(x).real() < 0.0; };
    const auto inside = [&](double x) { return lo < x && x < hi; };
    const int undecidable = dilog ? -5 : -3;

    const ImagZeros z = imag_zeros(P0, P1, Q0, Q1);
    const bool in1 = z.n >= 1 && inside(z.x1), in2 = z.n >= 2 && inside(z.x2);
    const bool cut1 = in1 && on_cut(z.x1), cut2 = in2 && on_cut(z.x2);
    double X = 0.0, t1 = 0.0, t2 = 0.0;
    if (in1 && in2) {
        if (!cut1 && !cut2) return;
        if (cut1 && cut2) {
            if (within(Q0, q) && within(Q1, q)) {
                out.diag = 1;
                return;
            }
            if (out.diag != 0) return;
            out.count = 1;
            out.crossings = 2;
            out.b[0] = std::min(z.x1, z.x2);
            out.r[0] = std::max(z.x1, z.x2);
            const int d = sign_of(w(0.5 * (z.x1 + z.x2)).imag());
            out.direction[0] = d;
            if (d == 0) out.diag = 1;
            return;
        }
        X = cut1 ? z.x1 : z.x2;
        const double Y = cut1 ? z.x2 : z.x1;
        if (X == Y) {
            set_undecidable(out, undecidable);
            return;
        }
        t1 = X < Y ? lo : 0.5 * (X + Y);
        t2 = X < Y ? 0.5 * (X + Y) : hi;
    } else if (in1 || in2) {
        if (!(cut1 || cut2)) return;
        X = in1 ? z.x1 : z.x2;
        t1 = lo;
        t2 = hi;
    } else {
        return;
    }
    const double a = w(t1).imag(), c = w(t2).imag();
    if (a < 0.0 && 0.0 < c)
        one_crossing(out, X, hi, 1);
    else if (a > 0.0 && 0.0 > c)
        one_crossing(out, X, hi, -1);
    else
        set_undecidable(out, undecidable);
}

struct Interval {
    double s = 0.0, e = 0.0;
};

}  // namespace

void TET_LOGCUTW(cplx P0, cplx P1, cplx Q0, cplx Q1, double lo, double hi, double p, double /*q*/,
                 CutCrossing& out, double length) {
    const double shortest = length < 0.0 ? p : length;
    if (within(P0 - Q0, p) && within(P1 - Q1, p)) return;
    if (P1.imag() == 0.0 && Q1.imag() == 0.0 &&
        ((P0.imag() >= 0.0 && Q0.imag() >= 0.0) || (P0.imag() <= 0.0 && Q0.imag() <= 0.0)))
        return;

    // Critical points: zeros of Im(P conj Q) and the point where Im P = Im Q.
    const ImagZeros z = imag_zeros(P0, P1, Q0, Q1);
    if (z.nan) {
        out.diag = 1;
        return;
    }
    double c1 = z.n >= 1 ? z.x1 : lo - 2.0;
    double c2 = z.n >= 2 ? z.x2 : hi + 2.0;
    double c3 = P1.imag() == Q1.imag() ? hi + 2.0 : (P0.imag() - Q0.imag()) / (Q1.imag() - P1.imag());
    for (double* c : {&c1, &c2, &c3})
        if (std::abs(*c - lo) <= p) *c = lo;
    for (double* c : {&c1, &c2, &c3})
        if (std::abs(*c - hi) <= p) *c = hi;
    const bool drop1 = std::abs(c1 - c2) <= p, drop2 = std::abs(c2 - c3) <= p;
    if (drop1) c1 = hi + 2.0;
    if (drop2) c2 = hi + 2.0;
    std::array<double, 3> s{std::clamp(c1, lo, hi), std::clamp(c2, lo, hi), std::clamp(c3, lo, hi)};
    std::sort(s.begin(), s.end());

    // Where Im P and Im Q lie in opposite half-planes ("negative" against
    // "non-negative"), from their signs at x = 0 and x = 1.
    const auto half = [](double im) { return im < 0.0 ? -1 : (im >= 0.0 ? 1 : 0); };
    const double zP = std::clamp(P1.imag() == 0.0 ? hi : -P0.imag() / P1.imag(), lo, hi);
    const double zQ = std::clamp(Q1.imag() == 0.0 ? hi : -Q0.imag() / Q1.imag(), lo, hi);
    const int p0 = half(P0.imag()), p1 = half((P0 + P1).imag());
    const int q0 = half(Q0.imag()), q1 = half((Q0 + Q1).imag());
    if (p0 == 0 || p1 == 0 || q0 == 0 || q1 == 0) {
        out.diag = 2;
        return;
    }
    if (std::isnan(zP) || std::isnan(zQ) || zP < lo || zP > hi || zQ < lo || zQ > hi) {
        out.diag = 3;
        return;
    }
    const auto classP = [&](double x) { return x < zP ? p0 : p1; };
    const auto classQ = [&](double x) { return x < zQ ? q0 : q1; };
    std::array<double, 4> breaks{lo, std::min(zP, zQ), std::max(zP, zQ), hi};
    std::array<Interval, 2> opposite{};
    int nopp = 0;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double a = breaks[k], b = breaks[k + 1];
        if (b <= a) continue;
        const double m = 0.5 * (a + b);
        if (classP(m) == classQ(m)) continue;
        // At most two: when the outer pieces have opposite signs the middle
        // one, where exactly one of the two has changed, has not.
        if (nopp < 2) opposite[static_cast<std::size_t>(nopp++)] = Interval{a, b};
    }
    if (nopp == 2 && std::abs(opposite[0].s - opposite[1].s) <= p && std::abs(opposite[0].e - opposite[1].e) <= p)
        nopp = 1;

    // Candidates: the pieces between critical points, cut to the
    // opposite-sign intervals; the sub-intervals are those where the chord
    // from Q to P passes below the origin.
    const std::array<Interval, 4> pieces{{{lo, s[0]}, {s[0], s[1]}, {s[1], s[2]}, {s[2], hi}}};
    for (const Interval& piece : pieces) {
        if (piece.e - piece.s <= shortest) continue;
        for (int k = 0; k < nopp; ++k) {
            const Interval& o = opposite[static_cast<std::size_t>(k)];
            if (o.e - o.s <= shortest) continue;
            const Interval cand{std::max(piece.s, o.s), std::min(piece.e, o.e)};
            if (cand.s > cand.e || cand.e - cand.s <= shortest) continue;
            const double m = 0.5 * (cand.s + cand.e);
            const cplx Pm = P0 + m * P1, Qm = Q0 + m * Q1;
            if (Pm.imag() == Qm.imag()) {
                out.diag = 1;
                return;
            }
            const double x0 = (Pm.imag() * Qm.real() - Qm.imag() * Pm.real()) / (Pm.imag() - Qm.imag());
            if (!(x0 < 0.0)) continue;
            if (out.count == 2) {
                out.count = 3;
                out.diag = -1;
                return;
            }
            const std::size_t j = static_cast<std::size_t>(out.count++);
            out.b[j] = cand.s;
            out.r[j] = cand.e;
            // A zero imaginary part is on the upper side, as for the half-plane
            // test above and for the principal logarithm (Log(-1) = i pi): a
            // P on the negative axis against a Q below it gives +1.
            out.direction[j] =
                (Pm.imag() < 0.0 && 0.0 <= Qm.imag()) ? -1 : ((Pm.imag() >= 0.0 && 0.0 > Qm.imag()) ? 1 : 0);
        }
    }
}

void TET_LOGCUT(cplx P0, cplx P1, cplx Q0, cplx Q1, double lo, double hi, double p, double q, std::string_view kind,
                CutCrossing& out, double length) {
    out = CutCrossing{};
    out.b[0] = lo;
    out.r[0] = hi;
    if (within(P0 - 1.0, q)) P0 = 1.0;
    if (within(Q0 - 1.0, q)) Q0 = 1.0;
    if (kind == "PLOG" || kind == "PDIL")
        plain_argument(P0, P1, lo, hi, q, kind == "PDIL", out);
    else if (kind == "RLOG" || kind == "RDIL")
        ratio_argument(P0, P1, Q0, Q1, lo, hi, p, q, kind == "RDIL", out);
    else if (kind == "WLOG")
        TET_LOGCUTW(P0, P1, Q0, Q1, lo, hi, p, q, out, length);
    if (out.diag != 0) return;
    for (int j = 0; j < out.count; ++j) {
        double& b = out.b[static_cast<std::size_t>(j)];
        double& r = out.r[static_cast<std::size_t>(j)];
        if (std::abs(r - b) <= 2.01 * q) {
            b = r = 0.5 * (b + r);
        } else {
            if (b != lo) b += q;
            if (r != hi) r -= q;
        }
    }
}

}  // namespace anatetra
