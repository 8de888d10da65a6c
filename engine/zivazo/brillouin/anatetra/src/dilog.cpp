#include "anatetra/dilog.h"

#include "anatetra/complex_log.h"
#include "anatetra/gauss16.h"

#include "kernels/list_directed.h"
#include "radial/quadrature.h"

#include <array>
#include <cmath>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace anatetra {
namespace {

using cplx = std::complex<double>;

constexpr double kPi2Over6 = 1.644934066848226;
constexpr double kPi2Over3 = 3.289868133696453;
constexpr double kPi2Over12 = 0.822467033424113;

// Chebyshev coefficients of -Li2(-y) in T_k(2y - 1) on [0, 1], rounded to 16
// decimals (projection of the mpmath dilogarithm onto the Chebyshev basis).
constexpr std::array<double, 19> kCheb{
    0.4299669356081370,  0.4097598753307711,  -0.0185884366501459, 0.0014575108406227,  -0.0001430418444234,
    0.0000158841554188,  -0.0000019078495939, 0.0000002419518085,  -0.0000000319334127, 0.0000000043454506,
    -0.0000000006057848, 0.0000000000861210,  -0.0000000000124433, 0.0000000000018226,  -0.0000000000002701,
    0.0000000000000404,  -0.0000000000000061, 0.0000000000000009,  -0.0000000000000001};

long double modulus(cplx a) {
    const long double re = a.real(), im = a.imag();
    return std::sqrt(re * re + im * im);
}

// modulus(a) <= bound, decided as the extended-precision modulus decides it.
// The squared modulus in double is off by a few units of its last place at
// most, so it settles the comparison except within 1e-12 of bound^2 (or for
// a value that is not a number), where the modulus itself is formed; the
// extended square root is slow, and every dilogarithm makes up to three
// such tests.
bool modulus_at_most(cplx a, long double bound) {
    const double re = a.real(), im = a.imag();
    const double n2 = re * re + im * im, b2 = static_cast<double>(bound * bound);
    if (n2 < b2 * (1.0 - 1e-12)) return true;
    if (n2 > b2 * (1.0 + 1e-12)) return false;
    return modulus(a) <= bound;
}

// sum_{k>=1} a^k / k^2 until a term's modulus falls to 1e-14 (at most 100
// powers).
cplx power_series(cplx a) {
    cplx sum = a;
    cplx p = a;
    for (int k = 2; k <= 100; ++k) {
        p *= a;
        const cplx term = p / static_cast<double>(k * k);
        // |term| <= 1e-14, compared squared (the same long double modulus
        // without its square root).  The squared modulus in double is off
        // by a few units of its last place at most, so only where it lies
        // within 1e-12 of the bound is the extended-precision one needed to
        // decide as it would.
        const double re = term.real(), im = term.imag();
        const double n2 = re * re + im * im;
        if (n2 > 1.000000000001e-28) {
            sum += term;
            continue;
        }
        if (n2 < 0.999999999999e-28) break;
        const long double lre = re, lim = im;
        if (lre * lre + lim * lim <= 1e-28L) break;
        sum += term;
    }
    return sum;
}

cplx gauss_rule(cplx w) {
    cplx sum(0.0, 0.0);
    for (std::size_t i = 0; i < kGauss16X.size(); ++i) {
        const double tm = 0.5 * (1.0 - kGauss16X[i]);
        const double tp = 0.5 * (1.0 + kGauss16X[i]);
        sum += kGauss16W[i] * complex_log(1.0 - w * tm) / tm;
        sum += kGauss16W[i] * complex_log(1.0 - w * tp) / tp;
    }
    return -0.5 * sum;
}

// Li2 of the reflected argument for the inversion formula: -z negated
// component by component keeps the sign of a zero imaginary part.
cplx inversion_tail(cplx z) {
    const cplx lm = complex_log(cplx(-z.real(), -z.imag()));
    return -kPi2Over6 - 0.5 * lm * lm;
}

}  // namespace

cplx TET_DILOG(cplx z) {
    if (std::abs(z.real() - 1.0) <= 1e-10 && std::abs(z.imag()) <= 1e-10) return cplx(kPi2Over6, 0.0);
    const bool inside = modulus_at_most(z, 1.0L);
    cplx w = z;
    if (!inside) {
        const long double re = z.real(), im = z.imag();
        const long double r2 = re * re + im * im;
        w = cplx(static_cast<double>(re / r2), static_cast<double>(-im / r2));
    }
    cplx l;
    if (modulus_at_most(w, 0.5L)) {
        l = power_series(w);
    } else {
        const cplx a = 1.0 - w;
        if (modulus_at_most(a, 0.5L))
            l = kPi2Over6 - power_series(a) - complex_log(w) * complex_log(a);
        else
            l = gauss_rule(w);
    }
    if (inside) return l;
    return -l + inversion_tail(z);
}

double TET_RDILOG(double x) {
    if (std::abs(x - 1.0) <= 1e-10) return kPi2Over6;
    if (std::abs(x + 1.0) <= 1e-10) return -kPi2Over12;
    const double t = -x;
    double y = 0.0, s = 0.0, a = 0.0;
    if (t <= -2.0) {
        y = -1.0 / (1.0 + t);
        s = 1.0;
        const double l1 = std::log(-t), l2 = std::log(1.0 + 1.0 / t);
        a = -kPi2Over3 + 0.5 * (l1 * l1 - l2 * l2);
    } else if (t < -1.0) {
        y = -1.0 - t;
        s = -1.0;
        const double l1 = std::log(-t);
        a = -kPi2Over6 + l1 * (l1 + std::log(1.0 + 1.0 / t));
    } else if (t <= -0.5) {
        y = (-1.0 - t) / t;
        s = 1.0;
        const double l1 = std::log(-t);
        a = -kPi2Over6 + l1 * (-0.5 * l1 + std::log(1.0 + t));
    } else if (t < 0.0) {
        y = -t / (1.0 + t);
        s = -1.0;
        const double l1 = std::log(1.0 + t);
        a = 0.5 * l1 * l1;
    } else if (t <= 1.0) {
        y = t;
        s = 1.0;
        a = 0.0;
    } else {
        y = 1.0 / t;
        s = -1.0;
        const double l1 = std::log(t);
        a = kPi2Over6 + 0.5 * l1 * l1;
    }
    const double h = 2.0 * y - 1.0;
    const double alpha = 2.0 * h;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (int k = static_cast<int>(kCheb.size()) - 1; k >= 0; --k) {
        b0 = kCheb[static_cast<std::size_t>(k)] + alpha * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    // After the loop b1 holds b_0 and b2 holds b_1.
    return -(s * (b1 - h * b2) + a);
}

namespace {

constexpr int kSimpsonPoints = 1001;
constexpr double kSimpsonStep = 0.001;

double real_quadrature(double w) {
    std::vector<double> f(kSimpsonPoints), fi(kSimpsonPoints);
    f[0] = w;
    for (int k = 1; k < kSimpsonPoints; ++k) {
        const double t = kSimpsonStep * k;
        f[static_cast<std::size_t>(k)] = -std::log(1.0 - w * t) / t;
    }
    radial::LIB_SIMPSON(kSimpsonStep, f, fi);
    return fi.back();
}

cplx complex_quadrature(cplx w) {
    std::vector<cplx> f(kSimpsonPoints), fi(kSimpsonPoints);
    f[0] = w;
    for (int k = 1; k < kSimpsonPoints; ++k) {
        const double t = kSimpsonStep * k;
        f[static_cast<std::size_t>(k)] = -std::log(1.0 - w * t) / t;
    }
    radial::LIB_CSIMPSON(kSimpsonStep, f, fi);
    return fi.back();
}

}  // namespace

double TET_RDILOGNUM(double x) {
    if (std::abs(1.0 - x) <= 1e-10) return kPi2Over6;
    if (x < 0.9999999999) return real_quadrature(x);
    if (x > 1.0000000001) {
        const double l = std::log(x);
        return kPi2Over3 - 0.5 * l * l - real_quadrature(1.0 / x);
    }
    return 0.0;
}

cplx TET_CDILOGNUM(cplx z) {
    if (std::abs(z.real() - 1.0) <= 1e-10 && std::abs(z.imag()) <= 1e-10) return cplx(kPi2Over6, 0.0);
    if (std::abs(z) <= 1.0) return complex_quadrature(z);
    return -complex_quadrature(1.0 / z) + inversion_tail(z);
}

void TET_DILOGTEST(std::istream& in, std::ostream& out) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    kernels::ListDirectedReader reader(text);
    for (;;) {
        double re = 0.0, im = 0.0;
        if (reader.next_double(re) != kernels::ListStatus::ok) return;
        if (reader.next_double(im) != kernels::ListStatus::ok) return;
        const cplx z(re, im);
        out << " INT: DiLog(  z  ) = " << kernels::list_directed_complex(TET_CDILOGNUM(z)) << '\n';
        out << " OSA: DiLog(  z  ) = " << kernels::list_directed_complex(TET_DILOG(z)) << '\n';
    }
}

}  // namespace anatetra
