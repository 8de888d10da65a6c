// erf, erfc and the normal distribution by W. J. Cody's rational Chebyshev
// approximations, coefficients rounded to 15 significant digits:
//   |t| <= 0.47      erf(t)  = t P(t^2) / Q(t^2)                (degree 3)
//   0.47 < |t| <= 4  erfc(|t|) = exp(-t^2) P(|t|) / Q(|t|)       (degree 7)
//   4 < |t| <= 26    erfc(|t|) = exp(-t^2) / |t| (1/sqrt(pi) - u P(u)/Q(u)),
//                    u = 1/t^2                                  (degree 4)
//   |t| > 26         erfc(|t|) = 0
#include <cmath>

#include "numkernels/error_functions.h"

namespace numkernels {

namespace {

// In a, c and p the last coefficient is the leading one and starts the Horner scheme; the one
// before it is the constant term. The denominators b, d and q have an implied leading coefficient
// of 1.
constexpr double a[5] = {3.16112374387057e0, 1.13864154151050e2, 3.77485237685302e2,
                         3.20937758913847e3, 1.85777706184603e-1};
constexpr double b[4] = {2.36012909523441e1, 2.44024637934444e2, 1.28261652607737e3,
                         2.84423683343917e3};
constexpr double c[9] = {5.64188496988670e-1, 8.88314979438838e0, 6.61191906371416e1,
                         2.98635138197400e2,  8.81952221241769e2, 1.71204761263407e3,
                         2.05107837782607e3,  1.23033935479800e3, 2.15311535474404e-8};
constexpr double d[8] = {1.57449261107098e1, 1.17693950891312e2, 5.37181101862010e2,
                         1.62138957456669e3, 3.29079923573346e3, 4.36261909014325e3,
                         3.43936767414372e3, 1.23033935480375e3};
constexpr double p[6] = {3.05326634961232e-1, 3.60344899949804e-1, 1.25781726111229e-1,
                         1.60837851487423e-2, 6.58749161529838e-4, 1.63153871373021e-2};
constexpr double q[5] = {2.56852019228982e0, 1.87295284992347e0, 5.27905102951428e-1,
                         6.05183413124413e-2, 2.33520497626869e-3};
constexpr double one_over_sqrt_pi = 0.564189583547756;

enum class Mode { erf, erfc, normal };

// Small |t|: erf(t) itself.
double erf_small(double t) {
    const double t2 = t * t;
    double num = a[4] * t2;
    double den = t2;
    for (int i = 0; i < 3; ++i) {
        num = (num + a[i]) * t2;
        den = (den + b[i]) * t2;
    }
    // Near zero the quotient tends to a[3] / b[3] = 1.12838 = 2 / sqrt(pi), so even a tiny t keeps
    // its relative accuracy.
    return t * (num + a[3]) / (den + b[3]);
}

// erfc(y) for y = |t| > 0.47.
double erfc_large(double y) {
    // erfc(26) is about 6e-296, so what is dropped here is smaller still.
    if (y > 26.0) return 0.0;
    if (y <= 4.0) {
        double num = c[8] * y;
        double den = y;
        for (int i = 0; i < 7; ++i) {
            num = (num + c[i]) * y;
            den = (den + d[i]) * y;
        }
        return std::exp(-y * y) * (num + c[7]) / (den + d[7]);
    }
    const double u = 1.0 / (y * y);
    double num = p[5] * u;
    double den = u;
    for (int i = 0; i < 4; ++i) {
        num = (num + p[i]) * u;
        den = (den + q[i]) * u;
    }
    // The tail vanishes as y grows, leaving the leading term exp(-y^2) / (y sqrt(pi)).
    const double tail = u * (num + p[4]) / (den + q[4]);
    return std::exp(-y * y) / y * (one_over_sqrt_pi - tail);
}

// For Mode::normal t is already divided by sqrt(2). Up to 0.47 erf is below one half, so 1 - e
// loses hardly any digits; beyond that erfc is computed directly, since the subtraction would
// cancel.
double core(double t, Mode mode) {
    if (std::abs(t) <= 0.47) {
        const double e = erf_small(t);
        switch (mode) {
            case Mode::erf: return e;
            case Mode::erfc: return 1.0 - e;
            case Mode::normal: return 0.5 * e + 0.5;
        }
    }
    const double g = erfc_large(std::abs(t));
    switch (mode) {
        // Negative t uses the reflection erfc(-t) = 2 - erfc(t). For t = -1, g = 0.1573 gives erf
        // = -0.8427 and erfc = 1.8427.
        case Mode::erf: return t >= 0.0 ? 1.0 - g : -(1.0 - g);
        case Mode::erfc: return t >= 0.0 ? g : 2.0 - g;
        case Mode::normal: return t >= 0.0 ? 1.0 - 0.5 * g : 0.5 * g;
    }
    return 0.0;
}

}  // namespace

double LIB_ERF(double x) {
    // erfc(6) is about 2e-17, too small to change 1 in double precision.
    if (std::abs(x) > 6.0) return x < 0.0 ? -1.0 : 1.0;
    return core(x, Mode::erf);
}

double LIB_ERFC(double x) {
    // Only the negative side is cut short: for large positive x the result is tiny but not zero,
    // e.g. about 4e-23 at x = 7.
    if (x < -6.0) return 2.0;
    return core(x, Mode::erfc);
}

double LIB_NORMDIST(double x) {
    // The distribution is erfc(-x / sqrt(2)) / 2. The lower tail goes through core to keep its
    // digits: x = -10 gives about 7.6e-24.
    const double t = 0.707106781186548 * x;
    if (t > 6.0) return 1.0;
    return core(t, Mode::normal);
}

}  // namespace numkernels
