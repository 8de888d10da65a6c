#include "tetrahedra/complex_resolvent.h"

#include "confluent_resolvent.h"
#include "dual.h"
#include "packed_complex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace tetrahedra {
namespace {

using detail::Dual;
using detail::magnitude;
using detail::value;

constexpr double kSeriesSwitch = 0.025;

// magnitude(x) <= limit, without the modulus when a part alone is larger or
// the parts' sum is smaller: max(|re x|, |im x|) <= |x| <= |re x| + |im x|,
// and the margins cover the roundings of the sum and of the modulus, so the
// answer is that of the comparison of the modulus itself.
template <class S>
bool within(const S& x, double limit) {
    const cplx v = value(x);
    const double re = std::fabs(v.real()), im = std::fabs(v.imag());
    if (re > limit * (1.0 + 1e-9) || im > limit * (1.0 + 1e-9)) return false;
    if (re + im <= limit * (1.0 - 1e-9)) return true;
    return magnitude(x) <= limit;
}

// The logarithms of the kernels: on complex numbers resolvent_log (the
// bits of std::log), on dual numbers the dual logarithm.
inline cplx log_of(const cplx& w) { return resolvent_log(w); }
inline Dual log_of(const Dual& w) { return log(w); }

// Parts for which the written-out complex division holds: zero, or a
// magnitude whose products and quotients below stay normal numbers.
inline bool divisible_part(double v) {
    const double a = std::fabs(v);
    return a == 0.0 || (a >= 0x1p-250 && a <= 0x1p250);
}

// Both parts of a complex number side by side.
using detail::Parts;
using detail::times;

// A denominator of the complex division below with the parts of the
// division that do not depend on the numerator: its branch, its ratio and
// its scaled denominator.
using Divisor = ResolventDivisor;

[[gnu::always_inline]] inline Divisor divisor(const cplx& den) {
    const double c = den.real(), d = den.imag();
    Divisor v{den, divisible_part(c) && divisible_part(d) && !(c == 0.0 && d == 0.0), false, false, 0.0, 0.0};
    if (!v.usable) return v;
    constexpr double kSmallest = std::numeric_limits<double>::min();
    v.d_larger = std::fabs(c) < std::fabs(d);
    if (v.d_larger) {
        v.ratio = c / d;
        v.denom = c * v.ratio + d;
    } else {
        v.ratio = d / c;
        v.denom = d * v.ratio + c;
    }
    v.normal = std::fabs(v.ratio) > kSmallest;
    return v;
}

// The complex division of the run-time library, its scaled denominator
// (Smith's formulas, with the alternative order for a ratio below the
// smallest normal number); the two quotients by the denominator in one
// packed division, each lane rounded as the single one.  The divisor's own
// part is made once for the numerators that share it.
[[gnu::always_inline]] inline cplx divide(const cplx& num, const Divisor& v) {
    const double a = num.real(), b = num.imag(), c = v.den.real(), d = v.den.imag();
    if (!v.usable || !divisible_part(a) || !divisible_part(b)) return num / v.den;
    Parts top;
    if (v.d_larger) {
        if (v.normal) top = Parts{a * v.ratio + b, b * v.ratio - a};
        else top = Parts{c * (a / d) + b, c * (b / d) - a};
    } else {
        if (v.normal) top = Parts{b * v.ratio + a, b - a * v.ratio};
        else top = Parts{a + d * (b / c), b - d * (a / c)};
    }
    const Parts q = top / Parts{v.denom, v.denom};
    return {q[0], q[1]};
}

[[gnu::always_inline]] inline cplx divide(const cplx& num, const cplx& den) { return divide(num, divisor(den)); }

// The corner pairs in the order of the snapping and the flags.
constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

template <class S>
S integer_power(const S& x, int n) {
    S r(1.0);
    const int m = n < 0 ? -n : n;
    for (int i = 0; i < m; ++i) r = r * x;
    return n < 0 ? S(1.0) / r : r;
}

// x^2 + y^2 - 1 for 0.5 <= x < 1, y <= x, to the last bit: the exact
// products x^2 and y^2 as sums of two doubles (Dekker's split), with -1
// sorted by magnitude and summed with the error of each addition carried
// to the next (the C library's own way to this value, which it sorts with
// its general sort on every call).
double x2y2m1(double x, double y) {
    auto split_product = [](double a, double b, double& hi, double& lo) {
        constexpr double kSplit = 134217729.0;  // 2^27 + 1
        hi = a * b;
        double a1 = a * kSplit, b1 = b * kSplit;
        a1 = (a - a1) + a1;
        b1 = (b - b1) + b1;
        const double a2 = a - a1, b2 = b - b1;
        lo = (((a1 * b1 - hi) + a1 * b2) + a2 * b1) + a2 * b2;
    };
    // Ascending in magnitude, equal magnitudes in their order.
    auto sort = [](double* v, int count) {
        for (int i = 1; i < count; ++i) {
            const double t = v[i];
            int j = i;
            for (; j > 0 && std::fabs(v[j - 1]) > std::fabs(t); --j) v[j] = v[j - 1];
            v[j] = t;
        }
    };
    double v[5];
    split_product(x, x, v[1], v[0]);
    split_product(y, y, v[3], v[2]);
    v[4] = -1.0;
    sort(v, 5);
    for (int i = 0; i <= 3; ++i) {
        const double a = v[i + 1], b = v[i];
        v[i + 1] = a + b;
        v[i] = (a - v[i + 1]) + b;
        sort(v + i + 1, 4 - i);
    }
    return v[4] + v[3] + v[2] + v[1] + v[0];
}

// -sum_{n=lo..hi} s^n x^(n-k) / n with s = -1 for the alternating tail, on
// complex numbers a term at a time, so that independent tails can share a
// loop (their operations interleave in the processor; each keeps its own
// order and so its own bits).  Both parts go through each step side by
// side (one division for the two quotients t / n), the same operations as
// the complex arithmetic, so the same bits.
//
// For |x| <= 1 the terms shrink: every later term is below
// (|t_r| + |t_i|) / (n + 1) in both parts, t the next power.  Once that
// bound is below 2^-56 of both parts of the sum, under a quarter of their
// last place, adding a term leaves the sum as it is, and the sum stops
// there with the bits of the whole sum.  The margin 1e-12 covers the
// roundings of the powers and of the bound; a NaN or a zero part never
// stops it.
class Tail {
public:
    // hi >= lo.
    Tail(cplx x, int lo, int hi, int k, bool alternating)
        : xr_{x.real(), x.real()}, xi_{-x.imag(), x.imag()}, x_(x), n_(lo), hi_(hi), alternating_(alternating),
          shrinking_((std::fabs(x.real()) + std::fabs(x.imag())) * (1.0 + 1e-12) <= 1.0) {
        cplx t = integer_power(x, lo - k);
        if (alternating && lo % 2 != 0) t = -t;
        tp_ = Parts{t.real(), t.imag()};
    }
    bool done() const { return n_ > hi_; }
    void step() {
        const double d = static_cast<double>(n_);
        s_ += tp_ / Parts{d, d};
        tp_ = alternating_ ? -times(tp_, xr_, xi_, x_) : times(tp_, xr_, xi_, x_);
        ++n_;
        if (shrinking_) {
            const double bound = (std::fabs(tp_[0]) + std::fabs(tp_[1])) * (1.0 + 1e-12);
            const double place = (d + 1.0) * 0x1p-56;
            if (bound < place * std::fabs(s_[0]) && bound < place * std::fabs(s_[1])) n_ = hi_ + 1;
        }
    }
    cplx value() const { return -cplx(s_[0], s_[1]); }

private:
    Parts xr_, xi_, s_{0.0, 0.0}, tp_{0.0, 0.0};
    cplx x_;
    int n_, hi_;
    bool alternating_, shrinking_;
};

template <class S>
S log_tail(const S& x, int lo, int hi, int k, bool alternating) {
    if (hi < lo) return S(0.0);
    if constexpr (std::is_same_v<S, cplx>) {
        Tail t(x, lo, hi, k, alternating);
        while (!t.done()) t.step();
        return t.value();
    } else {
        S sum(0.0);
        S t = integer_power(x, lo - k);
        if (alternating && lo % 2 != 0) t = -t;
        for (int n = lo; n <= hi; ++n) {
            sum += t / static_cast<double>(n);
            t = alternating ? -(t * x) : t * x;
        }
        return -sum;
    }
}

// Two tails in one loop, each with its own terms and its own stop.
void log_tails(cplx xa, cplx xb, int lo, int hi, int k, bool alternating, cplx& a, cplx& b) {
    if (hi < lo) {
        a = b = cplx(0.0);
        return;
    }
    Tail ta(xa, lo, hi, k, alternating), tb(xb, lo, hi, k, alternating);
    while (!ta.done() && !tb.done()) {
        ta.step();
        tb.step();
    }
    while (!ta.done()) ta.step();
    while (!tb.done()) tb.step();
    a = ta.value();
    b = tb.value();
}

// Phi_N(x) = sum_{n=4..N} x^(n-3)/n, A_N(x) = sum (-1)^n x^(n-3)/n,
// G_N(x) = sum_{n=3..N} (-x)^(n-2)/n, G+_N(x) = sum x^(n-2)/n.
template <class S> S phi(const S& x, int n) { return -log_tail(x, 4, n, 3, false); }
template <class S> S alt(const S& x, int n) { return -log_tail(x, 4, n, 3, true); }
template <class S> S g_minus(const S& x, int n) { return -log_tail(x, 3, n, 2, true); }
template <class S> S g_plus(const S& x, int n) { return -log_tail(x, 3, n, 2, false); }

// S(x) = x + x^2/2 + x^3/3 + log(1 - x), the logarithm given as that of a
// ratio of denominators.
template <class S>
S s_of(const S& x, const S& log_one_minus_x) {
    return x + x * x / 2.0 + x * x * x / 3.0 + log_one_minus_x;
}

// A(x) = 1/3 - 1/(2x) + 1/x^2 - log(1 + x)/x^3.
template <class S>
S a_of(const S& x, const S& log_one_plus_x, int n) {
    if (within(x, kSeriesSwitch)) return alt(x, n);
    return S(1.0 / 3.0) - S(1.0) / (2.0 * x) + S(1.0) / (x * x) - log_one_plus_x / (x * x * x);
}

// Every denominator z - e_k is kept at least 1e-8 from zero (as the real
// value 1e-8), so an energy on a corner value gives finite weights.
template <class S>
S floored(const S& d) {
    return within(d, 1e-8) ? S(1e-8) : d;
}

// One-pair corner kernel: weight of corner i, corner k of the pair, j the
// other distinct corner (indices 0-based).
template <class S>
S cres3(const S& z, const std::array<S, 4>& ep, int i, int j, int k) {
    const S a = ep[k], ei = ep[i], ej = ep[j];
    const S za = floored(z - a), zi = floored(z - ei), zj = floored(z - ej);
    const S x1 = (ei - a) / za, x2 = (ei - ej) / zj;
    const S h = (ei - a) / ((ej - a) * za);
    S t1, t2;
    if (!within(x1, kSeriesSwitch)) {
        t1 = s_of(x1, log_of(zi / za)) * (zj / (ej - a) + 2.0 * zi / (ei - a)) / ((ej - a) * x1 * x1);
    } else {
        const S q = -log_tail(x1, 4, 30, 2, false), r = -log_tail(x1, 4, 30, 3, false);
        t1 = (3.0 * q - r * (S(2.0) + (ei - a) / (ej - a))) / (ej - a);
    }
    if (!within(x2, kSeriesSwitch)) {
        t2 = -s_of(x2, log_of(zi / zj)) * (ei - ej) / ((ej - a) * (ej - a) * x2 * x2 * x2);
    } else {
        t2 = (ei - ej) / ((ej - a) * (ej - a)) * phi(x2, 30);
    }
    return h + t1 + t2;
}

// Both parts of d within tol in modulus.
bool near_zero(cplx d, double tol) { return std::fabs(d.real()) < tol && std::fabs(d.imag()) < tol; }

// A repeated-value denominator: floored at 1e-8 under the floor rule, as it
// is otherwise (the caller has refused an energy on the value itself).
template <class S>
S repeated(const S& d, const ResolventRules& rules) {
    return rules.floor_repeated ? floored(d) : d;
}

// Three equal corners a = ep0 = ep1 = ep2 and b = ep3.
template <class S>
void cresd3(const S& z, const std::array<S, 4>& ep, std::array<S, 4>& w, const ResolventRules& rules) {
    const int n = rules.series_end;
    const S a = ep[0], b = ep[3];
    const S delta = b - a, da = repeated(z - a, rules), db = repeated(z - b, rules);
    const S x = delta / db;
    S wa, wb;
    if (within(x, kSeriesSwitch)) {
        wa = alt(x, n) / delta;
        wb = -3.0 * (g_minus(x, n) + alt(x, n)) / delta;
    } else {
        const S d3 = delta * delta * delta, d4 = d3 * delta;
        // Without the floor an energy within 1e-8 of the single value drops
        // the equal corners' logarithmic term (it is below 1e-24 there), and
        // the single corner's term takes its limit 0 on the value itself.
        const bool small_b = !rules.floor_repeated && std::fabs(value(db).real()) <= 1e-8 &&
                             std::fabs(value(db).imag()) <= 1e-8;
        const S ja = small_b ? S(0.0) : db * db * db * log_of(db / da) / d4;
        const S jb = value(db) == cplx(0.0) ? S(0.0) : 3.0 * da * db * db * log_of(da / db) / d4;
        wa = (2.0 * delta * delta - 3.0 * delta * db + 6.0 * db * db) / (6.0 * d3) + ja;
        wb = -3.0 * da * (2.0 * db - delta) / (2.0 * d3) - S(1.0) / delta + jb;
    }
    w = {wa, wa, wa, wb};
}

// Two equal pairs a = ep0 = ep1 and b = ep2 = ep3.
template <class S>
void cresd22(const S& z, const std::array<S, 4>& ep, std::array<S, 4>& w, const ResolventRules& rules) {
    const int n = rules.series_end;
    const S a = ep[0], b = ep[2];
    const S delta = b - a, da = repeated(z - a, rules), db = repeated(z - b, rules);
    const S d3 = delta * delta * delta, d4 = d3 * delta;
    S wa, wb;
    S x = delta / db;
    if (within(x, kSeriesSwitch))
        wa = -3.0 * (alt(x, n) + g_minus(x, n)) / delta;
    else
        wa = -3.0 * da * (2.0 * db - delta) / (2.0 * d3) - S(1.0) / delta + 3.0 * da * db * db * log_of(da / db) / d4;
    x = delta / da;
    if (within(x, kSeriesSwitch))
        wb = 3.0 * (g_plus(x, n) - phi(x, n)) / delta;
    else
        wb = S(1.0) / delta + 3.0 * (2.0 * da + delta) * db / (2.0 * d3) + 3.0 * da * da * db * log_of(db / da) / d4;
    w = {wa, wa, wb, wb};
}

// Without the floor rule an energy on a repeated value (both parts within
// 1e-16) has no finite weights.
bool meets(cplx z, cplx value, const ResolventRules& rules) { return !rules.floor_repeated && near_zero(z - value, 1e-16); }

// Snapped corner values: floor at 1e-8, then pairs made equal within 1e-5
// absolute or relative.
CornerBlockC snapped(const CornerBlockC& e) {
    CornerBlockC s = e;
    for (auto& v : s)
        if (within(v, 1e-8)) v = 1e-8;
    for (const auto& pr : kPairs) {
        cplx& a = s[pr[0]];
        cplx& b = s[pr[1]];
        // Corners far apart in either part against both moduli (bounded by
        // the sums of the parts) meet neither test below.
        const cplx d = a - b;
        const double part = std::max(std::fabs(d.real()), std::fabs(d.imag()));
        const double bound = std::max(std::fabs(a.real()) + std::fabs(a.imag()), std::fabs(b.real()) + std::fabs(b.imag()));
        if (part > 1e-5 * (1.0 + 1e-9) && part > 1e-5 * bound * (1.0 + 1e-9)) continue;
        const double diff = std::abs(d);
        if (diff <= 1e-5) {
            b = a;
        } else if (std::abs(a) > 1e-7 && std::abs(b) > 1e-7 && diff / std::abs(a) <= 1e-5 && diff / std::abs(b) <= 1e-5) {
            b = a;
        }
    }
    return s;
}

// The snapped corners with their flags and, in the case of four distinct
// values, the differences e_i - e_j and the products over the other two
// corners prod_k (e_k - e_j), with `quotients` also the quotient of the two
// and (e_i - e_j)^2 times the product, each formed as the weights form it.
// (The derivative weights read the corners alone; the weights of one
// energy form the quotients of the terms that take them.)
ResolventCorners corners_of(const CornerBlockC& e, bool products, bool quotients) {
    ResolventCorners rc;
    rc.es = snapped(e);
    rc.quotients = false;
    const CornerBlockC& es = rc.es;
    rc.equal_pairs = 0;
    for (int p = 0; p < 6; ++p) {
        rc.flag[p] = es[kPairs[p][0]] == es[kPairs[p][1]];
        rc.equal_pairs += rc.flag[p];
    }
    rc.close = detail::close_corner_gaps(es);
    if (rc.equal_pairs != 0 || !products) return rc;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (j == i) continue;
            const cplx ei = es[i], ej = es[j];
            cplx p(1.0);
            for (int k = 0; k < 4; ++k)
                if (k != i && k != j) p = p * (es[k] - ej);
            rc.diff[i][j] = ei - ej;
            rc.prod[i][j] = p;
            if (!quotients) continue;
            rc.ratio[i][j] = divide(ei - ej, p);
            rc.denom[i][j] = divisor((ei - ej) * (ei - ej) * p);
        }
    rc.quotients = quotients;
    return rc;
}

// Weights in the caller's corner order for the snapped values.
template <class S>
std::array<S, 4> weights(const ResolventCorners& rc, cplx zc, const ResolventRules& rules, ResolventCase& found) {
    const int nseries = rules.series_end;
    const CornerBlockC& es = rc.es;
    const bool* flag = rc.flag;
    const int count = rc.equal_pairs;
    S z;
    if constexpr (std::is_same_v<S, Dual>)
        z = Dual(zc, 1.0);
    else
        z = zc;
    found = {count, RepeatedHit::none, 0.0};
    std::array<S, 4> w{};
    if (count == 0) {
        // The floored denominators z - e_k, each formed once.
        std::array<S, 4> den;
        for (int k = 0; k < 4; ++k) den[k] = floored(z - S(es[k]));
        if constexpr (std::is_same_v<S, cplx>) {
            // Each term as below, with the corner differences and products
            // made when the corners were; the series two at a time in one
            // loop, the quotients through the written-out division, each
            // cube of a denominator formed once.
            cplx xs[4][4], series[4][4], cube[4];
            bool in_series[4][4] = {};
            int pending[12][2], npending = 0;
            Divisor by[4];
            for (int j = 0; j < 4; ++j) {
                cube[j] = den[j] * den[j] * den[j];
                by[j] = divisor(den[j]);
            }
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    if (j == i) continue;
                    xs[i][j] = divide(rc.diff[i][j], by[j]);
                    in_series[i][j] = within(xs[i][j], kSeriesSwitch);
                    if (in_series[i][j]) {
                        pending[npending][0] = i;
                        pending[npending][1] = j;
                        ++npending;
                    }
                }
            int q = 0;
            for (; q + 1 < npending; q += 2) {
                const int ia = pending[q][0], ja = pending[q][1], ib = pending[q + 1][0], jb = pending[q + 1][1];
                cplx a, b;
                log_tails(xs[ia][ja], xs[ib][jb], 4, nseries, 3, false, a, b);
                series[ia][ja] = -a;
                series[ib][jb] = -b;
            }
            if (q < npending) series[pending[q][0]][pending[q][1]] = phi(xs[pending[q][0]][pending[q][1]], nseries);
            for (int i = 0; i < 4; ++i) {
                w[i] = S(0.0);
                for (int j = 0; j < 4; ++j) {
                    if (j == i) continue;
                    const cplx& x = xs[i][j];
                    const cplx& d = rc.diff[i][j];
                    if (in_series[i][j])
                        w[i] += (rc.quotients ? rc.ratio[i][j] : divide(d, rc.prod[i][j])) * series[i][j];
                    else
                        w[i] += divide(-cube[j] * s_of(x, log_of(divide(den[i], by[j]))),
                                       rc.quotients ? rc.denom[i][j] : divisor(d * d * rc.prod[i][j]));
                }
            }
            return w;
        }
        for (int i = 0; i < 4; ++i) {
            w[i] = S(0.0);
            for (int j = 0; j < 4; ++j) {
                if (j == i) continue;
                const S ei = S(es[i]), ej = S(es[j]);
                const S& dj = den[j];
                const S& di = den[i];
                const S x = (ei - ej) / dj;
                S p(1.0);
                for (int k = 0; k < 4; ++k)
                    if (k != i && k != j) p = p * (S(es[k]) - ej);
                if (within(x, kSeriesSwitch))
                    w[i] += (ei - ej) / p * phi(x, nseries);
                else
                    w[i] += -(dj * dj * dj) * s_of(x, log_of(di / dj)) / ((ei - ej) * (ei - ej) * p);
            }
        }
    } else if (count == 1) {
        int pair = 0;
        while (!flag[pair]) ++pair;
        const int pa = kPairs[pair][0], pb = kPairs[pair][1];
        int others[2], n = 0;
        for (int c = 0; c < 4; ++c)
            if (c != pa && c != pb) others[n++] = c;
        const std::array<S, 4> ep{S(es[pa]), S(es[pa]), S(es[others[0]]), S(es[others[1]])};
        const S a = ep[0], b = ep[2], c = ep[3];
        const S za = floored(z - a), zb = floored(z - b), zc = floored(z - c);
        const S xb = (b - a) / zb, xc = (c - a) / zc;
        const S wa = (a_of(xb, log_of(za / zb), nseries) - a_of(xc, log_of(za / zc), nseries)) / (b - c);
        w[pa] = wa;
        w[pb] = wa;
        w[others[0]] = cres3(z, ep, 2, 3, 0);
        w[others[1]] = cres3(z, ep, 3, 2, 0);
    } else if (count == 2) {
        // (1,2)+(3,4), (1,3)+(2,4) or (1,4)+(2,3): the first pair holds corner 1.
        int first = 0;
        while (!flag[first]) ++first;
        const int mate = kPairs[first][1];
        int rest[2], n = 0;
        for (int c = 1; c < 4; ++c)
            if (c != mate) rest[n++] = c;
        if (meets(zc, es[0], rules)) found = {count, RepeatedHit::first, es[0]};
        else if (meets(zc, es[rest[0]], rules)) found = {count, RepeatedHit::second, es[rest[0]]};
        if (found.hit != RepeatedHit::none) return w;
        const std::array<S, 4> ep{S(es[0]), S(es[0]), S(es[rest[0]]), S(es[rest[0]])};
        std::array<S, 4> r{};
        cresd22(z, ep, r, rules);
        w[0] = r[0];
        w[mate] = r[1];
        w[rest[0]] = r[2];
        w[rest[1]] = r[3];
    } else if (count == 3) {
        // The odd corner belongs to no flagged pair.
        int odd = 0;
        for (int c = 0; c < 4; ++c) {
            bool in_pair = false;
            for (int p = 0; p < 6; ++p)
                if (flag[p] && (kPairs[p][0] == c || kPairs[p][1] == c)) in_pair = true;
            if (!in_pair) odd = c;
        }
        const int first = odd == 0 ? 1 : 0;
        // Only the triple value is refused; the single one has finite weights.
        if (meets(zc, es[first], rules)) {
            found = {count, RepeatedHit::first, es[first]};
            return w;
        }
        const std::array<S, 4> ep{S(es[first]), S(es[first]), S(es[first]), S(es[odd])};
        std::array<S, 4> r{};
        cresd3(z, ep, r, rules);
        for (int c = 0; c < 4; ++c) w[c] = c == odd ? r[3] : r[0];
    } else {
        const S d = floored(z - S(es[0]));
        for (auto& v : w) v = S(1.0) / (4.0 * d);
    }
    return w;
}

template <class V>
void to_block(const std::array<V, 4>& w, double p, CornerBlockC& out) {
    out[0] = p * (w[0] + w[1] + w[2] + w[3]);
    for (int c = 1; c < 4; ++c) out[c] = p * w[c];
}

std::array<Dual, 4> duals(const CornerBlockC& ep) { return {Dual(ep[0]), Dual(ep[1]), Dual(ep[2]), Dual(ep[3])}; }

}  // namespace

ResolventCorners resolvent_corners(const CornerBlockC& e) { return corners_of(e, true, true); }

ResolventCase TTR_CRESWGT(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode,
                          const ResolventRules& rules) {
    return resolvent_weights(corners_of(e, mode != 1, false), p, z, out, out2, mode, rules);
}

ResolventCase resolvent_weights(const ResolventCorners& es, double p, cplx z, CornerBlockC& out, CornerBlockC& out2,
                                int mode, const ResolventRules& rules) {
    ResolventCase found;
    out2 = {0.0, 0.0, 0.0, 0.0};
    // Nearly coinciding corners: the confluent differences in place of the
    // closed forms where they serve (an energy they serve lies on no
    // repeated value).
    if (es.close && detail::confluent_serves(es.es, z)) {
        CornerBlockC w, d;
        if (detail::confluent_weights(es.es, p, z, mode == 1, w, d)) {
            out = w;
            if (mode == 1) out2 = d;
            return {es.equal_pairs, RepeatedHit::none, 0.0};
        }
    }
    if (mode == 1) {
        const auto w = weights<Dual>(es, z, rules, found);
        std::array<cplx, 4> v{}, d{};
        for (int c = 0; c < 4; ++c) {
            v[c] = w[c].v;
            d[c] = w[c].d;
        }
        to_block(v, p, out);
        to_block(d, p, out2);
    } else {
        to_block(weights<cplx>(es, z, rules, found), p, out);
    }
    return found;
}

void TTR_CRESWGT(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int mode) {
    TTR_CRESWGT(e, p, z, out, out2, mode, ResolventRules{});
}

int resolvent_equal_pairs(const CornerBlockC& e) {
    const CornerBlockC es = snapped(e);
    int count = 0;
    for (const auto& pr : kPairs) count += es[pr[0]] == es[pr[1]];
    return count;
}

void TTR_CRESWGT0(const CornerBlockC& e, double p, cplx z, CornerBlockC& out, CornerBlockC& out2, int) {
    TTR_CRESWGT(e, p, z, out, out2, 0);
}

cplx TTR_CRES3(cplx z, const CornerBlockC& ep, int i, int j, int k) { return cres3<cplx>(z, ep, i - 1, j - 1, k - 1); }

cplx TTR_CRES2(cplx z, const CornerBlockC& ep, int i, int j, int k) { return TTR_CRES3(z, ep, i, j, k); }

cplx TTR_CRES4(cplx z, const CornerBlockC& ep, int i, int j, int k) {
    return cres3<Dual>(Dual(z, 1.0), duals(ep), i - 1, j - 1, k - 1).d;
}

void TTR_CRESD3(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw, const ResolventRules& rules) {
    std::array<Dual, 4> r{};
    cresd3<Dual>(Dual(z, 1.0), duals(ep), r, rules);
    for (int c = 0; c < 4; ++c) {
        w[c] = r[c].v;
        dw[c] = r[c].d;
    }
}

void TTR_CRESD22(cplx z, const CornerBlockC& ep, CornerBlockC& w, CornerBlockC& dw, const ResolventRules& rules) {
    std::array<Dual, 4> r{};
    cresd22<Dual>(Dual(z, 1.0), duals(ep), r, rules);
    for (int c = 0; c < 4; ++c) {
        w[c] = r[c].v;
        dw[c] = r[c].d;
    }
}

// The complex logarithm with the bits of std::log.  Where the larger part
// lies in [0.5, 1) and |z|^2 >= 0.5 (the quotients of nearby denominators
// the weights take logarithms of) the real part is log1p(x^2 + y^2 - 1) / 2
// with x^2 + y^2 - 1 to the last bit, and the imaginary part the argument,
// as the C library forms them; elsewhere std::log itself.
cplx resolvent_log(cplx z) {
    double x = std::fabs(z.real()), y = std::fabs(z.imag());
    if (x < y) std::swap(x, y);
    if (x < 1.0 && x >= 0.5 && y >= 0x1p-53 && x * x + y * y >= 0.5)
        return {std::log1p(x2y2m1(x, y)) / 2.0, std::atan2(z.imag(), z.real())};
    return std::log(z);
}

cplx resolvent_divide(cplx num, cplx den) { return divide(num, den); }

cplx TTR_LOGTAIL(cplx x, int lo, int hi, int k) { return log_tail<cplx>(x, lo, hi, k, false); }
cplx TTR_LOGTAILALT(cplx x, int lo, int hi, int k) { return log_tail<cplx>(x, lo, hi, k, true); }
cplx TTR_LOGTAILDER(cplx x, int lo, int hi, int k) { return log_tail<Dual>(Dual(x, 1.0), lo, hi, k, false).d; }
cplx TTR_LOGTAILALTDER(cplx x, int lo, int hi, int k) { return log_tail<Dual>(Dual(x, 1.0), lo, hi, k, true).d; }

}  // namespace tetrahedra
