/*
 * Evaluates the Green function G of a semicircular band of half-width 2t in closed form.
 * LIB_SEMIGLOC returns G itself, while half_band yields t^2 G, which LIB_SEMIHILB passes on and
 * LIB_PAMGLOC divides by t^2. LIB_SEMIDELT turns a known G into the bath t^2 G. No state is kept
 * between calls, and t must be nonzero wherever it divides.
 */
#include "models/semicircle.h"

#include "numlib/helpers.h"

namespace models {

namespace {

using cplx = std::complex<double>;
using lcplx = std::complex<long double>;

// Quotient n/d as n conj(d)/|d|^2 in extended precision.
cplx quotient(lcplx n, lcplx d) {
    const long double norm = d.real() * d.real() + d.imag() * d.imag();
    return cplx(n * std::conj(d) / norm);
}

// (w - r)/2 above the axis, (w + r)/2 below, r the upper-half-plane root
// of w^2 - 4t^2.
cplx half_band(cplx w, double t) {
    const cplx q(w.real() * w.real() - w.imag() * w.imag() - 4.0 * t * t, 2.0 * w.real() * w.imag());
    cplx r;
    numlib::LIB_CPHASE(q, r);
    return w.imag() >= 0.0 ? (w - r) / 2.0 : (w + r) / 2.0;
}

}  // namespace

cplx LIB_SEMIDELT(double t, cplx g) { return (t * t) * g; }

cplx LIB_SEMIGLOC(cplx z, double t, double eps, cplx sigma) {
    const double t2 = t * t;
    const cplx c = cplx(z.real() - eps - sigma.real(), z.imag() - sigma.imag()) / 2.0 / t2;
    const cplx w(c.real() * c.real() - c.imag() * c.imag() - 1.0 / t2, 2.0 * c.real() * c.imag());
    // Im w = -0 counts as zero.
    return w.imag() >= 0.0 ? c - std::sqrt(w) : c + std::sqrt(w);
}

cplx LIB_SEMIHILB(double t, cplx z) { return half_band(z, t); }

void LIB_PAMGLOC(cplx z, double ec, double v, double t, double ef, cplx sigma, cplx& delta_f, cplx& gc) {
    const cplx a = z - ef - sigma;
    const long double v2 = static_cast<long double>(v) * v;
    const cplx zeta = z - ec - quotient(lcplx(v2, 0.0L), lcplx(a));
    gc = half_band(zeta, t) / (t * t);
    const cplx a2(a.real() * a.real() - a.imag() * a.imag(), 2.0 * a.real() * a.imag());
    // With x = z - ec - e, 1/(a - v^2/x) equals 1/a + (v^2/a^2)/(x - v^2/a), so averaging over the
    // band needs only gc.
    const cplx gf = quotient(1.0L, lcplx(a)) + gc * quotient(lcplx(v2, 0.0L), lcplx(a2));
    delta_f = a - quotient(1.0L, lcplx(gf));
}

}  // namespace models
