#include "valence_term.h"

#include "kernels/vector_extensions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace density::detail {

namespace {

// rho(i) += F (h1 hh h2 + h1 ht t2 + t1 th h2 + t1 tt t2) at every point,
// each complex product written out as std::complex forms it (re = ac − bd,
// im = ad + bc) and the sums in the same order, so the density is the one
// of the complex expression to the bit; the written-out form runs without
// the complex product's recovery branch for infinities, eight, four or two
// points at a time where the processor has vectors of that many doubles (the
// same operations on each lane, no fused multiply-add).
template <class D>
struct TermCoefficients {
    D fr, fi, hhr, hhi, htr, hti, thr, thi, ttr, tti;
};

// Products whose coefficient is an exact zero (a head outside the atom's
// basis) are zeros, and leaving a zero out of the sum changes no value:
// M holds the products taken (1: hh, 2: ht, 4: th, 8: tt), in their order.
template <int M, class D>
[[gnu::always_inline]] inline void term_at(const D& h1r, const D& h1i, const D& t1r, const D& t1i, const D& h2r,
                                           const D& h2i, const D& t2r, const D& t2i, const TermCoefficients<D>& c, D& rr,
                                           D& ri) {
    auto mul = [](const D& xr, const D& xi, const D& yr, const D& yi, D& zr, D& zi) {
        zr = xr * yr - xi * yi;
        zi = xr * yi + xi * yr;
    };
    D sr, si, pr, pi, qr, qi;
    bool any = false;
    auto add = [&] {
        if (any) {
            sr = sr + qr;
            si = si + qi;
        } else {
            sr = qr;
            si = qi;
            any = true;
        }
    };
    if constexpr ((M & 1) != 0) {
        mul(h1r, h1i, c.hhr, c.hhi, pr, pi);
        mul(pr, pi, h2r, h2i, qr, qi);
        add();
    }
    if constexpr ((M & 2) != 0) {
        mul(h1r, h1i, c.htr, c.hti, pr, pi);
        mul(pr, pi, t2r, t2i, qr, qi);
        add();
    }
    if constexpr ((M & 4) != 0) {
        mul(t1r, t1i, c.thr, c.thi, pr, pi);
        mul(pr, pi, h2r, h2i, qr, qi);
        add();
    }
    if constexpr ((M & 8) != 0) {
        mul(t1r, t1i, c.ttr, c.tti, pr, pi);
        mul(pr, pi, t2r, t2i, qr, qi);
        add();
    }
    mul(c.fr, c.fi, sr, si, rr, ri);
}

template <class D, class Splat>
TermCoefficients<D> coefficients(cplx F, cplx hh, cplx ht, cplx th, cplx tt, Splat splat) {
    return {splat(F.real()), splat(F.imag()), splat(hh.real()), splat(hh.imag()), splat(ht.real()),
            splat(ht.imag()), splat(th.real()), splat(th.imag()), splat(tt.real()), splat(tt.imag())};
}

#if defined(__SSE2__)
struct Lanes {
    __m128d v;
    friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_pd(a.v, b.v)}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_pd(a.v, b.v)}; }
};
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define SORVANE_VALENCE_AVX 1
using Wide = double __attribute__((vector_size(32)));
using Wide8 = double __attribute__((vector_size(64)));

// Points from i on, eight at a time on 512-bit vectors; returns the first
// point left over.
// No fused multiply-add: the 512-bit set has one, and contracting would
// round the products differently from the narrower passes.
template <int M>
__attribute__((target("avx512f"))) SORVANE_NO_CONTRACTION int add_term_512(const SideParts& a, const SideParts& b, cplx F, cplx hh, cplx ht,
                                                   cplx th, cplx tt, cplx* rho, int i, int n) {
    const TermCoefficients<Wide8> c{_mm512_set1_pd(F.real()),  _mm512_set1_pd(F.imag()),  _mm512_set1_pd(hh.real()),
                                    _mm512_set1_pd(hh.imag()), _mm512_set1_pd(ht.real()), _mm512_set1_pd(ht.imag()),
                                    _mm512_set1_pd(th.real()), _mm512_set1_pd(th.imag()), _mm512_set1_pd(tt.real()),
                                    _mm512_set1_pd(tt.imag())};
    // Lanes rr_j (0-7) and ri_j (8-15) interleaved onto points 0-3 and 4-7.
    const __m512i first = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i second = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    double* out = reinterpret_cast<double*>(rho);
    for (; i + 7 <= n; i += 8) {
        const std::size_t u = static_cast<std::size_t>(i);
        Wide8 rr, ri;
        term_at<M, Wide8>(_mm512_loadu_pd(&a.hr[u]), _mm512_loadu_pd(&a.hi[u]), _mm512_loadu_pd(&a.tr[u]),
                       _mm512_loadu_pd(&a.ti[u]), _mm512_loadu_pd(&b.hr[u]), _mm512_loadu_pd(&b.hi[u]),
                       _mm512_loadu_pd(&b.tr[u]), _mm512_loadu_pd(&b.ti[u]), c, rr, ri);
        double* o = out + 2 * i;
        _mm512_storeu_pd(o, _mm512_add_pd(_mm512_loadu_pd(o), _mm512_permutex2var_pd(rr, first, ri)));
        _mm512_storeu_pd(o + 8, _mm512_add_pd(_mm512_loadu_pd(o + 8), _mm512_permutex2var_pd(rr, second, ri)));
    }
    return i;
}

// Points from i on, four at a time on 256-bit vectors; returns the first
// point left over.
template <int M>
__attribute__((target("avx"))) int add_term_wide(const SideParts& a, const SideParts& b, cplx F, cplx hh, cplx ht,
                                                 cplx th, cplx tt, cplx* rho, int i, int n) {
    const TermCoefficients<Wide> c{_mm256_set1_pd(F.real()),  _mm256_set1_pd(F.imag()),  _mm256_set1_pd(hh.real()),
                                   _mm256_set1_pd(hh.imag()), _mm256_set1_pd(ht.real()), _mm256_set1_pd(ht.imag()),
                                   _mm256_set1_pd(th.real()), _mm256_set1_pd(th.imag()), _mm256_set1_pd(tt.real()),
                                   _mm256_set1_pd(tt.imag())};
    double* out = reinterpret_cast<double*>(rho);
    for (; i + 3 <= n; i += 4) {
        const std::size_t u = static_cast<std::size_t>(i);
        Wide rr, ri;
        term_at<M, Wide>(_mm256_loadu_pd(&a.hr[u]), _mm256_loadu_pd(&a.hi[u]), _mm256_loadu_pd(&a.tr[u]),
                      _mm256_loadu_pd(&a.ti[u]), _mm256_loadu_pd(&b.hr[u]), _mm256_loadu_pd(&b.hi[u]),
                      _mm256_loadu_pd(&b.tr[u]), _mm256_loadu_pd(&b.ti[u]), c, rr, ri);
        // (rr0 ri0 rr1 ri1) and (rr2 ri2 rr3 ri3) onto the four complex points.
        const __m256d lo = _mm256_unpacklo_pd(rr, ri), hi = _mm256_unpackhi_pd(rr, ri);
        double* o = out + 2 * i;
        _mm256_storeu_pd(o, _mm256_add_pd(_mm256_loadu_pd(o), _mm256_permute2f128_pd(lo, hi, 0x20)));
        _mm256_storeu_pd(o + 4, _mm256_add_pd(_mm256_loadu_pd(o + 4), _mm256_permute2f128_pd(lo, hi, 0x31)));
    }
    return i;
}
#endif

template <int M>
void add_products(const SideParts& a, const SideParts& b, cplx F, cplx hh, cplx ht, cplx th, cplx tt, cplx* rho, int n) {
    int i = 0;
#if defined(SORVANE_VALENCE_AVX)
    const bool wide = kernels::has_avx(), wider = kernels::has_avx512f();
    if (wider) i = add_term_512<M>(a, b, F, hh, ht, th, tt, rho, i, n);
    if (wide) i = add_term_wide<M>(a, b, F, hh, ht, th, tt, rho, i, n);
#endif
#if defined(__SSE2__)
    const TermCoefficients<Lanes> c2 = coefficients<Lanes>(F, hh, ht, th, tt, [](double x) { return Lanes{_mm_set1_pd(x)}; });
    double* out = reinterpret_cast<double*>(rho);
    for (; i + 1 <= n; i += 2) {
        auto at2 = [i](const std::vector<double>& v) { return Lanes{_mm_loadu_pd(v.data() + i)}; };
        Lanes rr, ri;
        term_at<M, Lanes>(at2(a.hr), at2(a.hi), at2(a.tr), at2(a.ti), at2(b.hr), at2(b.hi), at2(b.tr), at2(b.ti), c2, rr, ri);
        double* o = out + 2 * i;
        _mm_storeu_pd(o, _mm_add_pd(_mm_loadu_pd(o), _mm_unpacklo_pd(rr.v, ri.v)));
        _mm_storeu_pd(o + 2, _mm_add_pd(_mm_loadu_pd(o + 2), _mm_unpackhi_pd(rr.v, ri.v)));
    }
#endif
    const TermCoefficients<double> c1 = coefficients<double>(F, hh, ht, th, tt, [](double x) { return x; });
    for (; i <= n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        double rr, ri;
        term_at<M, double>(a.hr[u], a.hi[u], a.tr[u], a.ti[u], b.hr[u], b.hi[u], b.tr[u], b.ti[u], c1, rr, ri);
        rho[i] += cplx(rr, ri);
    }
}

}  // namespace

void add_term(const SideParts& a, const SideParts& b, cplx F, cplx hh, cplx ht, cplx th, cplx tt, cplx* rho, int n) {
    const int taken = (hh != cplx{} ? 1 : 0) | (ht != cplx{} ? 2 : 0) | (th != cplx{} ? 4 : 0) | (tt != cplx{} ? 8 : 0);
    switch (taken) {
        case 0: return;  // F times zero adds nothing
        case 8: return add_products<8>(a, b, F, hh, ht, th, tt, rho, n);
        case 10: return add_products<10>(a, b, F, hh, ht, th, tt, rho, n);
        case 12: return add_products<12>(a, b, F, hh, ht, th, tt, rho, n);
        default: return add_products<15>(a, b, F, hh, ht, th, tt, rho, n);
    }
}

}  // namespace density::detail
