// J_n, Y_n of integer order after the published routine JYNB (Zhang and Jin,
// Computation of Special Functions, 1996) with its helpers JY01B, MSTA1 and
// MSTA2 written inline.  Constants and branch points are the routine's,
// including the single-precision 0.9 and 1.1 of its tests.
#include "numkernels/bessel_jy.h"

#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

namespace numkernels {

namespace {

constexpr double pi = 3.141592653589793;
// As a double this lies just under 0.9, and the truncation in LIB_BESSJY feels it: at x = 20 the
// product is 17.9999995, which gives 17, where a plain 0.9 would give 18 and move the branch point
// by one order.
constexpr double point_nine_single = 0.8999999761581421;
constexpr double one_point_one_single = 1.100000023841858;

// Values at one x; the members starting with d are derivatives with respect to x.
struct Order01 {
    double j0, dj0, j1, dj1, y0, dy0, y1, dy1;
};

// JY01B: orders 0 and 1 for x > 0.
Order01 orders_0_and_1(double x) {
    Order01 r{};
    // Both branches evaluate polynomials in t2, with t = x/4 here and t = 4/x beyond, so t never
    // exceeds 1 on either side of x = 4.
    if (x <= 4.0) {
        const double t = x / 4.0;
        const double t2 = t * t;
        r.j0 = ((((((-0.5014415e-3 * t2 + 0.76771853e-2) * t2 - 0.0709253492) * t2 + 0.4443584263) * t2 -
                   1.7777560599) * t2 + 3.9999973021) * t2 - 3.9999998721) * t2 + 1.0;
        r.j1 = t * (((((((-0.1289769e-3 * t2 + 0.22069155e-2) * t2 - 0.0236616773) * t2 + 0.1777582922) * t2 -
                        0.8888839649) * t2 + 2.6666660544) * t2 - 3.9999999710) * t2 + 1.9999999998);
        r.y0 = (((((((-0.567433e-4 * t2 + 0.859977e-3) * t2 - 0.94855882e-2) * t2 + 0.0772975809) * t2 -
                    0.4261737419) * t2 + 1.4216421221) * t2 - 2.3498519931) * t2 + 1.0766115157) * t2 +
               0.3674669052;
        // The polynomial above is only the regular part of Y_0; the logarithmic part needs the
        // finished j0, so j0 must be set first. The same holds for y1 and j1.
        r.y0 = 2.0 / pi * std::log(x / 2.0) * r.j0 + r.y0;
        r.y1 = ((((((((0.6535773e-3 * t2 - 0.0108175626) * t2 + 0.107657606) * t2 - 0.7268945577) * t2 +
                     3.1261399273) * t2 - 7.3980241381) * t2 + 6.8529236342) * t2 + 0.3932562018) * t2 -
                0.6366197726) / x;
        r.y1 = 2.0 / pi * std::log(x / 2.0) * r.j1 + r.y1;
    } else {
        const double t = 4.0 / x;
        const double t2 = t * t;
        // Large x uses the amplitude and phase form: J and Y share a0, p and q and differ only in
        // how sine and cosine of the shifted angle are combined.
        const double a0 = std::sqrt(2.0 / (pi * x));
        const double p0 = ((((-0.9285e-5 * t2 + 0.43506e-4) * t2 - 0.122226e-3) * t2 + 0.434725e-3) * t2 -
                           0.4394275e-2) * t2 + 0.999999997;
        const double q0 = t * (((((0.8099e-5 * t2 - 0.35614e-4) * t2 + 0.85844e-4) * t2 - 0.218024e-3) * t2 +
                                0.1144106e-2) * t2 - 0.031249995);
        const double ta0 = x - 0.25 * pi;
        r.j0 = a0 * (p0 * std::cos(ta0) - q0 * std::sin(ta0));
        r.y0 = a0 * (p0 * std::sin(ta0) + q0 * std::cos(ta0));
        const double p1 = ((((0.10632e-4 * t2 - 0.50363e-4) * t2 + 0.145575e-3) * t2 - 0.559487e-3) * t2 +
                           0.7323931e-2) * t2 + 1.000000004;
        const double q1 = t * (((((-0.9173e-5 * t2 + 0.40658e-4) * t2 - 0.99941e-4) * t2 + 0.266891e-3) * t2 -
                                0.1601836e-2) * t2 + 0.093749994);
        const double ta1 = x - 0.75 * pi;
        r.j1 = a0 * (p1 * std::cos(ta1) - q1 * std::sin(ta1));
        r.y1 = a0 * (p1 * std::sin(ta1) + q1 * std::cos(ta1));
    }
    // Derivatives follow from the values through Z_0' = -Z_1 and Z_1' = Z_0 - Z_1/x, for J and Y
    // alike; the division is another reason x must not be zero.
    r.dj0 = -r.j1;
    r.dj1 = r.j0 - r.j1 / x;
    r.dy0 = -r.y1;
    r.dy1 = r.y0 - r.y1 / x;
    return r;
}

// log10 of the size of J_n(x) relative to its large-order envelope.
double envelope(int n, double x) { return 0.5 * std::log10(6.28 * n) - n * std::log10(1.36 * x / n); }

// Secant iteration on envelope(n) - target from p0 and p0 + 5, truncated to
// whole orders, at most 20 steps.
int secant_order(int p0, double x, double target) {
    int n0 = p0;
    // envelope acts as -log10|J_n(x)| once n is well above x, so it grows as J_n shrinks: n = 10,
    // x = 1 gives about 9.56, J_10(1) being about 2.6e-10. The root is the order where that
    // reaches target.
    double f0 = envelope(n0, x) - target;
    int n1 = n0 + 5;
    double f1 = envelope(n1, x) - target;
    int nn = n1;
    for (int it = 1; it <= 20; ++it) {
        nn = static_cast<int>(n1 - (n1 - n0) / (1.0 - f0 / f1));
        const double f = envelope(nn, x) - target;
        // Both orders are whole, so this stops only when the step repeats the last order.
        if (std::abs(nn - n1) < 1) break;
        n0 = n1;
        f0 = f1;
        n1 = nn;
        f1 = f;
    }
    return nn;
}

// MSTA1: starting order at which J_n(x) has fallen to 10^-mp.
int start_order_magnitude(double x, int mp) {
    // Starting just above |x| puts the search where J_n already decays with n; the + 1 keeps the
    // order at least 1, as envelope divides by n.
    return secant_order(static_cast<int>(one_point_one_single * std::abs(x)) + 1, std::abs(x), mp);
}

// MSTA2: starting order for mp significant digits of J_0..J_n.
int start_order_digits(double x, int n, int mp) {
    const double a0 = std::abs(x);
    const double half = 0.5 * mp;
    const double ejn = envelope(n, a0);
    double target = mp;
    int p0 = static_cast<int>(one_point_one_single * a0) + 1;
    // When J_n is already smaller than 10^(-mp/2), the target moves along with it so that J_n
    // itself keeps its digits. With mp = 15, n = 10, x = 1: 9.56 > 7.5, so the target becomes
    // 17.06 and the search starts at order 10.
    if (ejn > half) {
        target = half + ejn;
        p0 = n;
    }
    return secant_order(p0, a0, target) + 10;
}

}  // namespace

// Orders 0 and 1 come from orders_0_and_1 and seed everything else: J by upward or downward
// recurrence, Y always upward, then the derivatives from the finished values. On return nmax is
// the highest order filled; it can be below nord, and entries above it are not written.
void LIB_BESSJY(int nord, double x, int& nmax, std::span<double> bj, std::span<double> dj, std::span<double> by,
                std::span<double> dy) {
    const auto need = static_cast<std::size_t>(nord < 0 ? 0 : nord) + 1;
    if (nord < 0 || bj.size() < need || dj.size() < need || by.size() < need || dy.size() < need)
        engine::stop_in("LIB_BESSJY", {"Highest order " + std::to_string(nord) +
                                           " is negative or exceeds the result arrays."});
    // Written as a negation so that a NaN argument is caught too.
    if (!(x >= 0.0))
        engine::stop_in("LIB_BESSJY", {"Negative argument x =" + kernels::list_directed_real(x),
                                       "Bessel functions of the second kind are not real there."});
    nmax = nord;
    // The general path takes log(x) and divides by x, so a vanishing argument gets the limits
    // directly: J_0 = 1, J_1' = 1/2, the other J values and derivatives 0, and ±1e300 in place of
    // the infinities of Y and Y'.
    if (x < 1e-100) {
        for (int k = 0; k <= nord; ++k) {
            bj[k] = 0.0;
            dj[k] = 0.0;
            by[k] = -1e300;
            dy[k] = 1e300;
        }
        bj[0] = 1.0;
        if (nord >= 1) dj[1] = 0.5;
        return;
    }
    const Order01 o = orders_0_and_1(x);
    bj[0] = o.j0;
    dj[0] = o.dj0;
    by[0] = o.y0;
    dy[0] = o.dy0;
    // The arrays need only nord + 1 elements, so index 1 may not exist here.
    if (nord == 0) return;
    bj[1] = o.j1;
    dj[1] = o.dj1;
    by[1] = o.y1;
    dy[1] = o.dy1;
    if (nord == 1) return;

    if (nord < static_cast<int>(point_nine_single * x)) {
        // Forward recurrence is stable while n stays below x.
        double j_prev = o.j0;
        double j_cur = o.j1;
        for (int k = 2; k <= nord; ++k) {
            const double j_next = 2.0 * (k - 1.0) / x * j_cur - j_prev;
            bj[k] = j_next;
            j_prev = j_cur;
            j_cur = j_next;
        }
    } else {
        // Beyond the order where J_n falls to about 1e-200 nothing is computed. At x = 1 that is
        // near order 105, so nord = 120 comes back with a reduced nmax; otherwise the start is
        // chosen again for 15 digits.
        int m = start_order_magnitude(x, 200);
        if (m < nord)
            nmax = m;
        else
            m = start_order_digits(x, nord, 15);
        double f2 = 0.0;
        // An arbitrary tiny seed: the downward recurrence is linear, so it yields every J_k up to
        // one common factor, which the scale below removes.
        double f1 = 1e-100;
        double f = 0.0;
        for (int k = m; k >= 0; --k) {
            f = 2.0 * (k + 1.0) / x * f1 - f2;
            // The recurrence starts above nmax; those orders only let the error of the seed die
            // out and are dropped.
            if (k <= nmax) bj[k] = f;
            f2 = f1;
            f1 = f;
        }
        // Normalise on the larger of J_0 and J_1 (f is now f(0), f2 is f(1)).
        const double scale = std::abs(o.j0) > std::abs(o.j1) ? o.j0 / f : o.j1 / f2;
        for (int k = 0; k <= nmax; ++k) bj[k] *= scale;
    }
    // Uses J_k' = J_(k-1) - (k/x) J_k, so it has to run after the scaling.
    for (int k = 2; k <= nmax; ++k) dj[k] = bj[k - 1] - k / x * bj[k];
    double y_prev = by[0];
    double y_cur = by[1];
    // Upward recurrence suits Y at every order, since Y_n grows in size once n passes x and
    // rounding errors do not overtake it.
    for (int k = 2; k <= nmax; ++k) {
        const double y_next = 2.0 * (k - 1.0) / x * y_cur - y_prev;
        by[k] = y_next;
        y_prev = y_cur;
        y_cur = y_next;
    }
    for (int k = 2; k <= nmax; ++k) dy[k] = by[k - 1] - k * by[k] / x;
}

}  // namespace numkernels
