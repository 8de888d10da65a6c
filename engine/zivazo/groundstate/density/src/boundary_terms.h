#pragma once
// One wave's terms of the boundary sums of the auxiliary charge (MULTFTR).

#include <array>
#include <complex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace density {

// q[0] += jf ρ t / gl and q[1] += jf aux t / gl, each the complex product
// written out (re = ac − bd, im = ad + bc) and divided part by part, as the
// complex operators round them for finite values; the two sums side by side.
inline void add_boundary_terms(std::array<std::complex<double>, 2>& q, double jf, std::complex<double> rho,
                               std::complex<double> aux, std::complex<double> t, double gl) {
#if defined(__SSE2__)
    const __m128d f = _mm_set1_pd(jf), tv = _mm_set_pd(t.imag(), t.real()), ts = _mm_set_pd(t.real(), t.imag());
    const __m128d flip = _mm_set_pd(0.0, -0.0), g = _mm_set1_pd(gl);
    const auto term = [&](std::complex<double> x) {
        const __m128d a = _mm_mul_pd(f, _mm_set_pd(x.imag(), x.real()));  // jf x
        const __m128d re = _mm_unpacklo_pd(a, a), im = _mm_unpackhi_pd(a, a);
        // (a.re t.re, a.re t.im) + (−a.im t.im, a.im t.re)
        const __m128d prod = _mm_add_pd(_mm_mul_pd(re, tv), _mm_xor_pd(_mm_mul_pd(im, ts), flip));
        return _mm_div_pd(prod, g);
    };
    double* q0 = reinterpret_cast<double*>(&q[0]);
    double* q1 = reinterpret_cast<double*>(&q[1]);
    _mm_storeu_pd(q0, _mm_add_pd(_mm_loadu_pd(q0), term(rho)));
    _mm_storeu_pd(q1, _mm_add_pd(_mm_loadu_pd(q1), term(aux)));
#else
    q[0] += jf * rho * t / gl;
    q[1] += jf * aux * t / gl;
#endif
}

}  // namespace density
