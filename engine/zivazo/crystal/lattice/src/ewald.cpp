/*
 * Sums the envelopes K_l times spherical harmonics over a lattice with Bloch phases, giving s and
 * its derivative sd with respect to w^2 E for each connecting vector and energy. DSTR splits the
 * sum by the parameter ETA into a reciprocal and a real-space part plus on-site terms; HSTR adds
 * the decaying envelopes directly and needs Re E < 0. Both build tables on a first call and drop
 * them on the last. The tables depend on energies and l but not on k, so the const forms can reuse
 * them for other k points. The vector kernels must match the scalar ones bit for bit.
 */
#include "lattice/ewald.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SORVANE_EWALD_AVX 1
#endif

#include "engine/run_stop.h"
#include "kernels/vector_extensions.h"
#include "harmonics/ylm.h"
#include "kernels/list_directed.h"
#include "lattice/envelopes.h"
#include "lattice/sites.h"
#include "numkernels/erf_sums.h"
#include "numkernels/error_functions.h"

namespace lattice {

namespace {

constexpr cplx I(0.0, 1.0);
// Highest l the Ewald tables hold, which is 51^2 = 2601 harmonics per vector.
constexpr int kEwaldLmax = 50;
const double kSqrtPi = std::sqrt(M_PI);

// L runs fastest, then the connecting vector, then the energy. With ld = 9 and ndvec = 2, the
// element L = 3, d = 1, e = 1 sits at 3 + 9 * (1 + 2) = 30. ld must be at least the number of
// harmonics stored, or columns overlap.
std::size_t at(int ld, int ndvec, int L, int d, int e) {
    return static_cast<std::size_t>(L) +
           static_cast<std::size_t>(ld) * (static_cast<std::size_t>(d) + static_cast<std::size_t>(ndvec) * static_cast<std::size_t>(e));
}

// The textbook product, as std::complex forms it for finite operands, without
// the library's recovery call for NaN parts (none arise in these sums).
[[maybe_unused]] inline cplx times(cplx a, cplx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Adds times(times(y[L], ph), f) to out[L] for L < n.  With SSE2 both
// products are formed on (re, im) pairs: the real part as a b + (-c) d, the
// imaginary part with its two terms summed in the other order, which are
// exact rewrites of `times` (a sign moves through a product unchanged), so
// the sums agree to the bit.
#if defined(__SSE2__)
// A complex factor b as (Re b, Re b) and (-Im b, Im b), the signs the product
// needs taken once.
struct Factor {
    __m128d re, im;
    // _mm_set_pd takes the high half first, so the low half of im holds -Im z.
    explicit Factor(cplx z) : re(_mm_set1_pd(z.real())), im(_mm_set_pd(z.imag(), -z.imag())) {}
};

// For a = 1 + 2i and b = 3 + 4i: (3, 6) + (2, 1) * (-4, 4) = (-5, 10). The shuffle swaps the parts
// of a.
inline __m128d times(__m128d a, const Factor& b) {
    return _mm_add_pd(_mm_mul_pd(a, b.re), _mm_mul_pd(_mm_shuffle_pd(a, a, 1), b.im));
}

// conj(a) b for a factor b: (Re a Re b + Im a Im b, Im a (-Re b) + Re a Im b),
// the terms of times(conj(a), b) with the sign of Im a moved to the factor.
struct ConjFactor {
    __m128d re, im;
    explicit ConjFactor(cplx z) : re(_mm_set_pd(-z.real(), z.real())), im(_mm_set1_pd(z.imag())) {}
};

// For a = 1 + 2i and b = 3 + 4i: (3, -6) + (2, 1) * (4, 4) = (11, -2), which is (1 - 2i)(3 + 4i).
inline __m128d times(__m128d a, const ConjFactor& b) {
    return _mm_add_pd(_mm_mul_pd(a, b.re), _mm_mul_pd(_mm_shuffle_pd(a, a, 1), b.im));
}

#if defined(SORVANE_EWALD_AVX)
// The same products two elements at a time on 256-bit vectors, where the
// processor has them: each lane does the operations of the pair form above
// (no fused multiply-add), so the results agree to the bit.  Each returns
// how many leading elements it did; the pair form does the rest.

struct WideFactor {
    __m256d re, im;
};

// The target attribute lets these functions use AVX when the rest of the file is built without it.
// They may therefore be entered only after use_wide has said yes; on a processor without AVX they
// would stop on an illegal instruction.
__attribute__((target("avx"))) inline WideFactor wide(const Factor& f) {
    return {_mm256_set_m128d(f.re, f.re), _mm256_set_m128d(f.im, f.im)};
}
__attribute__((target("avx"))) inline WideFactor wide(const ConjFactor& f) {
    return {_mm256_set_m128d(f.re, f.re), _mm256_set_m128d(f.im, f.im)};
}

__attribute__((target("avx"))) inline __m256d times(__m256d a, const WideFactor& b) {
    // The mask 0x5 swaps real and imaginary parts inside each 128-bit lane, so neighbouring
    // elements never mix.
    return _mm256_add_pd(_mm256_mul_pd(a, b.re), _mm256_mul_pd(_mm256_permute_pd(a, 0x5), b.im));
}

__attribute__((target("avx"))) std::size_t add_products_wide(const cplx* y, const Factor& ph, const Factor& f, std::size_t n,
                                                             cplx* out) {
    const WideFactor p = wide(ph), g = wide(f);
    auto* o = reinterpret_cast<double*>(out);
    const auto* in = reinterpret_cast<const double*>(y);
    std::size_t L = 0;
    // Takes elements in pairs and stops before an odd last one: n = 9 returns 8, and the caller's
    // loop finishes element 8. Loads and stores are unaligned because blocks can start at any
    // complex element.
    for (; L + 2 <= n; L += 2)
        _mm256_storeu_pd(o + 2 * L, _mm256_add_pd(_mm256_loadu_pd(o + 2 * L), times(times(_mm256_loadu_pd(in + 2 * L), p), g)));
    return L;
}

__attribute__((target("avx"))) std::size_t add_products_wide(const cplx* y, const Factor& ph, const Factor& f1, const Factor& f2,
                                                             std::size_t n, cplx* out1, cplx* out2) {
    const WideFactor p = wide(ph), g1 = wide(f1), g2 = wide(f2);
    auto* o1 = reinterpret_cast<double*>(out1);
    auto* o2 = reinterpret_cast<double*>(out2);
    const auto* in = reinterpret_cast<const double*>(y);
    std::size_t L = 0;
    for (; L + 2 <= n; L += 2) {
        // y ph is common to both sums, so it is formed once and then multiplied by each factor.
        const __m256d term = times(_mm256_loadu_pd(in + 2 * L), p);
        _mm256_storeu_pd(o1 + 2 * L, _mm256_add_pd(_mm256_loadu_pd(o1 + 2 * L), times(term, g1)));
        _mm256_storeu_pd(o2 + 2 * L, _mm256_add_pd(_mm256_loadu_pd(o2 + 2 * L), times(term, g2)));
    }
    return L;
}

// The reciprocal terms of one vector g and energy for a single connecting
// vector: y = f(l) conj(Y_L) (as conj_products_by_l forms it) and then
// s_L += (y ph) den for l <= l1 and sd_L += (y ph) dden for l <= l2 (-1 for
// none; as add_products forms them), without keeping y: pairs of L on
// 256-bit vectors and each block's odd element on 128-bit ones.
__attribute__((target("avx"))) void reciprocal_terms_wide(const cplx* ylm, const cplx* f, const Factor& den,
                                                          const Factor& dden, const Factor& ph, cplx* s_col,
                                                          cplx* sd_col, int l1, int l2) {
    const WideFactor wden = wide(den), wdden = wide(dden);
    const auto* in = reinterpret_cast<const double*>(ylm);
    const WideFactor wph = wide(ph);
    auto* s = reinterpret_cast<double*>(s_col);
    auto* sd = reinterpret_cast<double*>(sd_col);
    // Up to the smaller l both sums get a term, above it only the one that reaches further. With
    // -1 for one of them, both is -1 and the shared branch is never taken.
    const int both = std::min(l1, l2), top = std::max(l1, l2);
    for (int l = 0; l <= top; ++l) {
        const ConjFactor pair(f[l]);
        const WideFactor g = wide(pair);
        std::size_t L = static_cast<std::size_t>(l * l);
        const std::size_t end = L + static_cast<std::size_t>(2 * l + 1);
        if (l <= both) {
            for (; L + 2 <= end; L += 2) {
                const __m256d term = times(times(_mm256_loadu_pd(in + 2 * L), g), wph);
                _mm256_storeu_pd(s + 2 * L, _mm256_add_pd(_mm256_loadu_pd(s + 2 * L), times(term, wden)));
                _mm256_storeu_pd(sd + 2 * L, _mm256_add_pd(_mm256_loadu_pd(sd + 2 * L), times(term, wdden)));
            }
            // A block has 2l + 1 elements, an odd number, so exactly one is left after the pairs.
            // For l = 1 the pair is L = 1, 2 and the leftover is L = 3.
            const __m128d term = times(times(_mm_loadu_pd(in + 2 * L), pair), ph);
            _mm_storeu_pd(s + 2 * L, _mm_add_pd(_mm_loadu_pd(s + 2 * L), times(term, den)));
            _mm_storeu_pd(sd + 2 * L, _mm_add_pd(_mm_loadu_pd(sd + 2 * L), times(term, dden)));
        } else {
            // Past the smaller of l1 and l2 a single sum is still open; l <= l1 tells which one,
            // and the factor has to be chosen to match.
            double* o = l <= l1 ? s : sd;
            const WideFactor& wg = l <= l1 ? wden : wdden;
            const Factor& g1 = l <= l1 ? den : dden;
            for (; L + 2 <= end; L += 2)
                _mm256_storeu_pd(o + 2 * L, _mm256_add_pd(_mm256_loadu_pd(o + 2 * L), times(times(times(_mm256_loadu_pd(in + 2 * L), g), wph), wg)));
            _mm_storeu_pd(o + 2 * L, _mm_add_pd(_mm_loadu_pd(o + 2 * L), times(times(times(_mm_loadu_pd(in + 2 * L), pair), ph), g1)));
        }
    }
}

// conj_products_by_l in one call: the blocks of every l, their odd element
// on 128-bit vectors.
__attribute__((target("avx"))) void conj_products_by_l_wide(const cplx* y, const cplx* f, int lmax, cplx* out, bool add) {
    auto* o = reinterpret_cast<double*>(out);
    const auto* in = reinterpret_cast<const double*>(y);
    for (int l = 0; l <= lmax; ++l) {
        const ConjFactor pair(f[l]);
        const WideFactor g = wide(pair);
        std::size_t L = static_cast<std::size_t>(l * l);
        const std::size_t end = L + static_cast<std::size_t>(2 * l + 1);
        if (add) {
            for (; L + 2 <= end; L += 2)
                _mm256_storeu_pd(o + 2 * L, _mm256_add_pd(_mm256_loadu_pd(o + 2 * L), times(_mm256_loadu_pd(in + 2 * L), g)));
            _mm_storeu_pd(o + 2 * L, _mm_add_pd(_mm_loadu_pd(o + 2 * L), times(_mm_loadu_pd(in + 2 * L), pair)));
        } else {
            for (; L + 2 <= end; L += 2) _mm256_storeu_pd(o + 2 * L, times(_mm256_loadu_pd(in + 2 * L), g));
            _mm_storeu_pd(o + 2 * L, times(_mm_loadu_pd(in + 2 * L), pair));
        }
    }
}
#endif

// Whether the kernels below may take the 256-bit forms.
inline bool use_wide() {
#if defined(SORVANE_EWALD_AVX)
    // Asks the processor at run time, since being compiled in does not mean that the machine has
    // AVX.
    const bool avx = kernels::has_avx();
    return avx;
#else
    return false;
#endif
}

// The wide form does the leading pairs if allowed, and the loop below carries on from where it
// stopped. With wide_ok false L stays 0 and the loop does all n elements, with the same result.
inline void add_products(const cplx* y, cplx ph, cplx f, std::size_t n, cplx* out, bool wide_ok) {
    const Factor p(ph), g(f);
    auto* o = reinterpret_cast<double*>(out);
    const auto* in = reinterpret_cast<const double*>(y);
    std::size_t L = 0;
#if defined(SORVANE_EWALD_AVX)
    if (wide_ok) L = add_products_wide(y, p, g, n, out);
#else
    (void)wide_ok;
#endif
    for (; L < n; ++L)
        _mm_storeu_pd(o + 2 * L, _mm_add_pd(_mm_loadu_pd(o + 2 * L), times(times(_mm_loadu_pd(in + 2 * L), p), g)));
}

// Equals two calls of the single-output form with the same y and ph, but forms y ph once. out1 and
// out2 must not overlap, because both are read and written in the same step.
inline void add_products(const cplx* y, cplx ph, cplx f1, cplx f2, std::size_t n, cplx* out1, cplx* out2, bool wide_ok) {
    const Factor p(ph), g1(f1), g2(f2);
    auto* o1 = reinterpret_cast<double*>(out1);
    auto* o2 = reinterpret_cast<double*>(out2);
    const auto* in = reinterpret_cast<const double*>(y);
    std::size_t L = 0;
#if defined(SORVANE_EWALD_AVX)
    if (wide_ok) L = add_products_wide(y, p, g1, g2, n, out1, out2);
#else
    (void)wide_ok;
#endif
    for (; L < n; ++L) {
        const __m128d term = times(_mm_loadu_pd(in + 2 * L), p);
        _mm_storeu_pd(o1 + 2 * L, _mm_add_pd(_mm_loadu_pd(o1 + 2 * L), times(term, g1)));
        _mm_storeu_pd(o2 + 2 * L, _mm_add_pd(_mm_loadu_pd(o2 + 2 * L), times(term, g2)));
    }
}
// Sets out[L] = f conj(y[L]) for L < n (times(f, conj(y[L])) to the bit: the
// product commutes term by term).
inline void conj_products(const cplx* y, cplx f, std::size_t n, cplx* out) {
    const ConjFactor g(f);
    auto* o = reinterpret_cast<double*>(out);
    const auto* in = reinterpret_cast<const double*>(y);
    for (std::size_t L = 0; L < n; ++L) _mm_storeu_pd(o + 2 * L, times(_mm_loadu_pd(in + 2 * L), g));
}
// Adds f conj(y[L]) to out[L] for L < n.
inline void add_conj_products(const cplx* y, cplx f, std::size_t n, cplx* out) {
    const ConjFactor g(f);
    auto* o = reinterpret_cast<double*>(out);
    const auto* in = reinterpret_cast<const double*>(y);
    for (std::size_t L = 0; L < n; ++L) _mm_storeu_pd(o + 2 * L, _mm_add_pd(_mm_loadu_pd(o + 2 * L), times(_mm_loadu_pd(in + 2 * L), g)));
}
#endif

#if !defined(__SSE2__)
// Without SSE2 the same signatures are served by scalar loops that ignore the flag, so the callers
// of these kernels need no condition of their own.
inline bool use_wide() { return false; }

inline void conj_products(const cplx* y, cplx f, std::size_t n, cplx* out) {
    for (std::size_t L = 0; L < n; ++L) out[L] = times(f, std::conj(y[L]));
}

inline void add_conj_products(const cplx* y, cplx f, std::size_t n, cplx* out) {
    for (std::size_t L = 0; L < n; ++L) out[L] += times(f, std::conj(y[L]));
}

inline void add_products(const cplx* y, cplx ph, cplx f, std::size_t n, cplx* out, bool) {
    for (std::size_t L = 0; L < n; ++L) out[L] += times(times(y[L], ph), f);
}

inline void add_products(const cplx* y, cplx ph, cplx f1, cplx f2, std::size_t n, cplx* out1, cplx* out2, bool) {
    for (std::size_t L = 0; L < n; ++L) {
        const cplx term = times(y[L], ph);
        out1[L] += times(term, f1);
        out2[L] += times(term, f2);
    }
}
#endif

// out[L] = f[l] conj(y[L]) (or out[L] += when add) for the blocks
// L = l^2 .. l^2 + 2l of every l <= lmax, nothing for lmax < 0.
inline void conj_products_by_l(const cplx* y, const cplx* f, int lmax, cplx* out, bool add, bool wide_ok) {
#if defined(SORVANE_EWALD_AVX)
    if (wide_ok) {
        conj_products_by_l_wide(y, f, lmax, out, add);
        return;
    }
#endif
    // The factor depends on l alone, so each block of 2l + 1 harmonics is one call with a constant
    // factor. Block l starts at l^2: l = 2 covers L = 4 to 8.
    for (int l = 0; l <= lmax; ++l) {
        const auto first = static_cast<std::size_t>(l * l), n = static_cast<std::size_t>(2 * l + 1);
        if (add)
            add_conj_products(y + first, f[l], n, out + first);
        else
            conj_products(y + first, f[l], n, out + first);
    }
}

// Meant for n >= 0; a negative n returns 1, unlike the function of the same name in the envelope
// code.
cplx ipow(cplx base, int n) {
    cplx p(1.0);
    for (int k = 0; k < n; ++k) p *= base;
    return p;
}

// Zeroes just the harmonics asked for and leaves the rest of each column as it was. An order of -1
// means none, as (-1 + 1)^2 = 0. The orders are not cut to the table's l here, so harmonics the
// sums never reach still read as zero.
void clear(const StructureConstantRequest& rq, int ndvec, int ne) {
    for (int e = 0; e < ne; ++e)
        for (int d = 0; d < ndvec; ++d) {
            const int n1 = (rq.lmx1[static_cast<std::size_t>(d)] + 1) * (rq.lmx1[static_cast<std::size_t>(d)] + 1);
            const int n2 = (rq.lmx2[static_cast<std::size_t>(d)] + 1) * (rq.lmx2[static_cast<std::size_t>(d)] + 1);
            for (int L = 0; L < n1; ++L) rq.s[at(rq.ld1, ndvec, L, d, e)] = 0.0;
            for (int L = 0; L < n2; ++L) rq.sd[at(rq.ld2, ndvec, L, d, e)] = 0.0;
        }
}

// s(z) = sum z^n / (n! (2n-1)) and t(z) = sum z^n / (n! (2n+1)), term by term.
cplx onsite_series(cplx z, bool derivative) {
    cplx term = 1.0;
    // This is the n = 0 term: 1 / (0 - 1) = -1 for s and 1 / (0 + 1) = 1 for its derivative.
    cplx sum = derivative ? cplx(1.0) : cplx(-1.0);
    for (int n = 1; n <= 30000; ++n) {
        term *= z / static_cast<double>(n);
        const cplx add = term / (derivative ? 2.0 * n + 1.0 : 2.0 * n - 1.0);
        sum += add;
        // The stop is relative to the sum so far. At z = 0 the first added term is 0 and the loop
        // ends at once. After 30000 terms without success a message is written and the partial sum
        // is returned.
        if (std::abs(add) <= 1e-10 * std::abs(sum)) return sum;
        if (n == 30000)
            engine::write_line(std::string(derivative ? " <DSTR>: NO CONVERGENCY IN SIGMA3-DOT" : " <DSTR>: NO CONVERGENCY IN SIGMA3") +
                               kernels::list_directed_complex(add));
    }
    return sum;
}

}  // namespace

// The volume is taken as an absolute value, so the handedness of the lattice vectors does not
// matter. w_ is the length that scales the envelopes and grows with the cube root of the volume
// per atom; natom must not be zero.
EwaldSums::EwaldSums(const LatticeLists& lists, const Mat3& a, int natom)
    : lists_(lists), a_(a), natom_(natom), volume_(std::abs(triple(a))),
      w_(std::cbrt(0.238732414637843 * std::abs(triple(a)) / natom)) {}

// Prepares what does not depend on k: per energy and l the prefactors f1 and f2 of the two sums,
// and per energy the on-site values and the k = 0, G = 0 term. Entries are stored as l + nl * ie,
// and the energies kept here are the ones ewald_terms uses.
void EwaldSums::tabulate_ewald(const StructureConstantRequest& rq) {
    EnergyTable& t = ewald_;
    t = {};
    t.ready = true;
    int lm = 0;
    for (std::size_t d = 0; d < rq.lmx1.size(); ++d) {
        lm = std::max(lm, rq.lmx1[d]);
        // 2601 is (50 + 1)^2, so an order of 50 passes and 51, with 2704 harmonics, ends the run.
        if ((rq.lmx2[d] + 1) * (rq.lmx2[d] + 1) > 2601) engine::TERMINATE("<DSTR>: Lmax in S-DOT is too high");
    }
    if (lm > kEwaldLmax) {
        // sigma exists up to l = 50 only: the envelope routine refuses the order.
        std::vector<Triple> dummy(static_cast<std::size_t>(lm + 1));
        LIB_HANKEL(1.0, 0.0, 1.0, dummy, lm);
    }
    t.lm = std::min(lm, kEwaldLmax);
    const double eta = lists_.ETA;
    const double w = w_;
    // Energies within 1e-10 of zero become exactly zero, so that the test e != 0.0 further down
    // can be exact and no division by a tiny energy happens.
    for (cplx e : rq.e) t.e.push_back(std::abs(e) <= 1e-10 ? cplx(0.0) : e);
    const auto nl = static_cast<std::size_t>(t.lm + 1);
    t.f1.resize(nl * t.e.size());
    t.f2.resize(nl * t.e.size());
    for (std::size_t ie = 0; ie < t.e.size(); ++ie) {
        const cplx e = t.e[ie];
        const cplx z = e / (4.0 * eta * eta);
        const cplx ez = std::exp(z);
        for (int l = 0; l <= t.lm; ++l) {
            const double df = double_factorial(2 * l - 1);
            const double wl = std::pow(w, l + 1);
            // f1 lacks q^l, the Gaussian in q and 1 / (q^2 - E), which ewald_terms supplies per
            // vector. ez is the energy half of the Gaussian and is put in here because it does not
            // depend on q.
            t.f1[static_cast<std::size_t>(l) + nl * ie] = 8.0 * std::pow(M_PI, 1.5) * wl * ez / (volume_ * df);
            // f2 carries the phase (-i)^l together with 2^l as (-2i)^l; direct_terms builds the
            // same phase step by step in mi.
            t.f2[static_cast<std::size_t>(l) + nl * ie] = 4.0 * wl * ipow(-2.0 * I, l) * ez / df;
        }
        // Below zero the root is taken as i kappa, kappa = sqrt(-E) with
        // Re kappa > 0, on both sides of the real axis: the principal root
        // of E would pick the growing envelope when Im E < 0.
        const cplx root = e.real() < 0.0 ? I * std::sqrt(-e) : std::sqrt(e);
        cplx x = root / (2.0 * eta);
        // The flip makes -x = i kappa / (2 eta), in the upper half plane, where the Faddeeva
        // function stays bounded. s and sdot are even in x, so their values do not change.
        if (e.real() < 0.0) x = -x;
        cplx s, sdot;
        // For |x| < 1, where z = x^2 is small too, the power series converges quickly. The closed
        // form divides by x and would lose digits near zero, so it is kept for larger |x|. Both
        // give the same functions of z.
        if (std::abs(x) < 1.0) {
            s = onsite_series(z, false);
            sdot = onsite_series(z, true);
        } else {
            const cplx wz = numkernels::LIB_FADDEEVA(-x);
            s = -ez - I * kSqrtPi * x * (1.0 - wz * ez);
            sdot = -I * kSqrtPi * (1.0 - wz * ez) / (2.0 * x);
        }
        cplx sigma3 = 2.0 * eta * w / kSqrtPi * s;
        cplx sigma3dot = sdot / (2.0 * eta * w * kSqrtPi);
        // The decaying wave has the finite part -kappa at the origin. With root = i kappa the
        // first line adds w kappa to sigma3, and the second adds its derivative with respect to
        // w^2 E, which is -1 / (2 w kappa).
        if (e.real() < 0.0) {
            sigma3 -= I * w * root;
            sigma3dot -= I / (2.0 * w * root);
        }
        t.sigma3.push_back(sigma3);
        t.sigma3dot.push_back(sigma3dot);
        // The l = 0 harmonic is constant, so for q = 0 the reciprocal term reduces to -c exp(E /
        // (4 eta^2)) / E. t0dot is its energy derivative divided by w^2.
        const double c = 3.0 / (w * w * natom_);
        if (e != 0.0) {
            t.t0.push_back(-c * ez / e);
            t.t0dot.push_back(-c * ez * (1.0 / (4.0 * eta * eta * e) - 1.0 / (e * e)) / (w * w));
        } else {
            // exp(E / (4 eta^2)) / E expands to 1/E + 1 / (4 eta^2) + ...; the divergent 1/E is
            // dropped, and -c / (4 eta^2) = -0.75 / (natom eta^2 w^2) remains.
            t.t0.push_back(-0.75 / (natom_ * eta * eta * w * w));
            t.t0dot.push_back(0.0);
        }
    }
}

// Calls come as a series over k: the first one builds the tables and the last one frees them.
// Energies and orders must stay the same in between, because a later call works from the tables.
// tabulate_real_space reads ewald_, so it has to come second. A missing first flag is covered by
// the ready test.
void EwaldSums::DSTR(const StructureConstantRequest& rq) {
    if (rq.first || !ewald_.ready) {
        tabulate_ewald(rq);
        tabulate_real_space(rq);
    }
    timing_ = ewald_terms(rq);
    if (rq.last) {
        ewald_ = {};
        real_ = {};
    }
}

// Changes neither the tables nor the timing and does not look at rq.first or rq.last, so one set
// of tables serves many k points. A DSTR call with first set and last not set must have come
// before; otherwise it throws.
void EwaldSums::DSTR_with_tables(const StructureConstantRequest& rq) const {
    if (!ewald_.ready) throw std::logic_error("DSTR_with_tables needs the tables of a first call");
    ewald_terms(rq);
}

// Drops the tables of both kinds of sum, for a series that stopped before its last call.
void EwaldSums::end_run() {
    ewald_ = {};
    real_ = {};
    direct_ = {};
}

// Clears the requested part of s and sd, then adds the reciprocal sum, the real-space sum and the
// on-site terms. The split between the two sums is set by ETA. The timing returned covers the two
// sums and not the on-site loop.
EwaldSums::Timing EwaldSums::ewald_terms(const StructureConstantRequest& rq) const {
    const EnergyTable& t = ewald_;
    const int ndvec = lists_.NDVEC;
    const int ne = static_cast<int>(t.e.size());
    const auto nl = static_cast<std::size_t>(t.lm + 1);
    const bool wide_ok = use_wide() && wide_vectors_;
    const double eta = lists_.ETA;
    const double w = w_;
    clear(rq, ndvec, ne);

    Vec3 shift{};
    Vec3 kf = LIB_SHORTVEC(rq.k, lists_.GVEC, shift);
    // Keeps the q = 0 test in the loop and the gamma test at the end in step. Three components of
    // 0.9e-10 have the norm 1.56e-10, which would pass as a real vector below while gamma is true
    // too, so the q = 0 term would be counted twice.
    for (double& c : kf)
        if (std::abs(c) <= 1e-10) c = 0.0;

    std::vector<cplx> ylm(static_cast<std::size_t>((t.lm + 1) * (t.lm + 1)));
    std::vector<cplx> phase(static_cast<std::size_t>(ndvec));
    // Per vector the number of harmonics of sigma and of its derivative,
    // both within the table's l.
    std::vector<std::size_t> n1(static_cast<std::size_t>(ndvec)), n2(static_cast<std::size_t>(ndvec));
    for (int d = 0; d < ndvec; ++d) {
        const auto count = [&](int lmx) {
            const int l = std::min(lmx, t.lm);
            return l < 0 ? std::size_t{0} : static_cast<std::size_t>((l + 1) * (l + 1));
        };
        n1[static_cast<std::size_t>(d)] = count(rq.lmx1[static_cast<std::size_t>(d)]);
        n2[static_cast<std::size_t>(d)] = count(rq.lmx2[static_cast<std::size_t>(d)]);
    }
    std::vector<cplx> y(ylm.size());
    std::vector<cplx> factor(nl), dfactor(nl);  // per l

    const auto t_start = std::chrono::steady_clock::now();
    // Reciprocal part: the lattice Fourier transform of the smoothed envelopes.
    // Each element receives one term per vector g, in the order of the list.
    // exp(-x) <= 1e-14 for every x > 32.5 (log 1e14 = 32.24): the vectors
    // that far out are passed by without forming the Gaussian.
    const double far = 32.5 * (4.0 * eta * eta);
    for (const Vec3& g : lists_.GVEC) {
        const Vec3 q = (2.0 * M_PI) * (kf + g);
        if (dot(q, q) > far) continue;
        const double qn = norm(q);
        // q = 0 has no direction for the harmonics; its contribution is t0, added at the end when
        // gamma holds.
        if (qn / (2.0 * M_PI) <= 1e-10) continue;
        const double q2 = qn * qn;
        const double gauss = std::exp(-q2 / (4.0 * eta * eta));
        if (gauss <= 1e-14) continue;
        harmonics::LIB_YLM(q[0] / qn, q[1] / qn, q[2] / qn, t.lm, ylm);
        for (int d = 0; d < ndvec; ++d) {
            const double arg = dot(q, lists_.DVEC[static_cast<std::size_t>(d)]);
            // The Gaussian is folded into the phase because neither depends on energy or l, so the
            // kernels need one factor fewer.
            phase[static_cast<std::size_t>(d)] = cplx(std::cos(arg), std::sin(arg)) * gauss;
        }
        for (int ie = 0; ie < ne; ++ie) {
            const cplx den = 1.0 / (q2 - t.e[static_cast<std::size_t>(ie)]);
            // Derivative of exp(E / (4 eta^2)) / (q^2 - E) with the exponential left in f1: den^2
            // from the denominator and den / (4 eta^2) from the exponential. Dividing by w^2 makes
            // it a derivative with respect to w^2 E.
            const cplx dden = den * (den + 1.0 / (4.0 * eta * eta)) / (w * w);
            double ql = 1.0;
            for (int l = 0; l <= t.lm; ++l) {
                // ql is q^l, raised by one power after each use, so it must start at 1 for every
                // energy.
                factor[static_cast<std::size_t>(l)] = t.f1[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(ie)] * ql;
                ql *= qn;
            }
#if defined(SORVANE_EWALD_AVX)
            // One connecting vector: the products go straight into the sums.
            // With several, y is formed once and kept (forming it per vector
            // costs more than reading it back).
            if (wide_ok && ndvec == 1) {
                // An order of -1 passes through std::min unchanged and switches that sum off
                // inside the kernel.
                reciprocal_terms_wide(ylm.data(), factor.data(), Factor(den), Factor(dden), Factor(phase[0]),
                                      rq.s.data() + at(rq.ld1, 1, 0, 0, ie), rq.sd.data() + at(rq.ld2, 1, 0, 0, ie),
                                      std::min(rq.lmx1[0], t.lm), std::min(rq.lmx2[0], t.lm));
                continue;
            }
#endif
            conj_products_by_l(ylm.data(), factor.data(), t.lm, y.data(), false, wide_ok);
            for (int d = 0; d < ndvec; ++d) {
                const cplx ph = phase[static_cast<std::size_t>(d)];
                cplx* s_col = rq.s.data() + at(rq.ld1, ndvec, 0, d, ie);
                cplx* sd_col = rq.sd.data() + at(rq.ld2, ndvec, 0, d, ie);
                const std::size_t m1 = n1[static_cast<std::size_t>(d)], m2 = n2[static_cast<std::size_t>(d)];
                // The harmonics both sums need are done in one pass that shares y ph, and the
                // longer one gets the rest. With orders 2 and 1, m1 = 9 and m2 = 4: four harmonics
                // go to both, then five to s alone. At most one of the two following calls runs.
                const std::size_t both = std::min(m1, m2);
                add_products(y.data(), ph, den, dden, both, s_col, sd_col, wide_ok);
                if (m1 > both) add_products(y.data() + both, ph, den, m1 - both, s_col + both, wide_ok);
                if (m2 > both) add_products(y.data() + both, ph, dden, m2 - both, sd_col + both, wide_ok);
            }
        }
    }

    const auto t_mid = std::chrono::steady_clock::now();
    // Real-space part: the remainder of each envelope outside the smoothing.
    std::vector<cplx> jl(static_cast<std::size_t>(t.lm + 2));
    // Adds one lattice vector to s and sd at all energies. kept_jl points at this term's stored
    // blocks of lt + 2 values per energy, or is null, and then the values are computed into jl.
    // factor and dfactor are shared scratch, refilled here for each energy.
    const auto add_term = [&](int d, int l1, int l2, const Vec3& tr, const Vec3& rv, double rn, double gauss,
                              std::span<const cplx> y_lm, const cplx* kept_jl) {
        const int lt = std::max(l1, l2);
        // LIB_SHORTVEC replaced the connecting vector by dp and returned the shift tr; taking tr
        // off rv keeps the Bloch phase tied to the unshifted vector. This is the one place in the
        // real-space part where k enters, which is why the rest can be tabulated.
        const double arg = 2.0 * M_PI * dot(rq.k, rv - tr);
        const cplx ph(std::cos(arg), std::sin(arg));
        for (int ie = 0; ie < ne; ++ie) {
            const cplx* j = kept_jl ? kept_jl + static_cast<std::size_t>(ie) * static_cast<std::size_t>(lt + 2) : jl.data();
            if (!kept_jl) numkernels::ERFLL(jl, lt, eta, rn, t.e[static_cast<std::size_t>(ie)]);
            // ERFLL scales J_l by eta^(-2l) exp(eta^2 r^2 - E / (4 eta^2)); F2 carries exp(E / (4 eta^2)).
            double scale = gauss;  // times (eta^2 r)^l below
            for (int l = 0; l <= lt; ++l) {
                const cplx f2 = t.f2[static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(ie)] * ph;
                factor[static_cast<std::size_t>(l)] = f2 * scale * j[l + 1];
                // d/dE of J_l is J_(l-1) / 4; in ERFLL's scaling that is one eta^2 fewer.
                dfactor[static_cast<std::size_t>(l)] = f2 * scale * j[l] / (4.0 * eta * eta * w * w);
                scale *= eta * eta * rn;
            }
            conj_products_by_l(y_lm.data(), factor.data(), l1, rq.s.data() + at(rq.ld1, ndvec, 0, d, ie), true, wide_ok);
            conj_products_by_l(y_lm.data(), dfactor.data(), l2, rq.sd.data() + at(rq.ld2, ndvec, 0, d, ie), true, wide_ok);
        }
    };
    for (int d = 0; d < ndvec; ++d) {
        const int l1 = std::min(rq.lmx1[static_cast<std::size_t>(d)], t.lm);
        const int l2 = std::min(rq.lmx2[static_cast<std::size_t>(d)], t.lm);
        const int lt = std::max(l1, l2);
        if (lt < 0) continue;
        const RealSpaceVector* kept = real_.ready ? &real_.vectors[static_cast<std::size_t>(d)] : nullptr;
        // The stored blocks are laid out for one lt, so they serve only a request with the same
        // lt. Any other request takes the slow path below, which adds the same kind of terms
        // without the table.
        if (kept && kept->lt == lt) {
            for (const RealSpaceTerm& term : kept->terms) {
                const Vec3& rv = lists_.SVEC[term.ir];
                std::span<const cplx> y_lm;
                if (term.ylm_at != kNotKept) {
                    // Harmonics and J_l are kept or dropped independently of each other as far as
                    // this loop is concerned; whatever is absent is computed again from rn and the
                    // vector.
                    y_lm = std::span<const cplx>(real_.ylm).subspan(term.ylm_at, static_cast<std::size_t>((lt + 1) * (lt + 1)));
                } else {
                    const Vec3 r = rv - kept->dp;
                    harmonics::LIB_YLM(r[0] / term.rn, r[1] / term.rn, r[2] / term.rn, lt, ylm);
                    y_lm = ylm;
                }
                add_term(d, l1, l2, kept->tr, rv, term.rn, term.gauss, y_lm,
                         term.jl_at != kNotKept ? real_.jl.data() + term.jl_at : nullptr);
            }
            continue;
        }
        Vec3 tr{};
        const Vec3 dp = LIB_SHORTVEC(lists_.DVEC[static_cast<std::size_t>(d)], lists_.RVEC, tr);
        // As many vectors of SVEC are used as RVEC has entries, or all of them if SVEC is shorter.
        // This bound and the two cut-offs below must stay equal to those in tabulate_real_space,
        // or the sum would change with the table's presence.
        for (std::size_t ir = 0; ir < lists_.RVEC.size() && ir < lists_.SVEC.size(); ++ir) {
            const Vec3& rv = lists_.SVEC[ir];
            const Vec3 r = rv - dp;
            const double rn = norm(r);
            // Zero distance has no direction and K diverges there; sigma3 stands in for this term
            // later.
            if (rn <= 1e-10) continue;
            const double gauss = std::exp(-eta * eta * rn * rn);
            if (gauss <= 1e-14) continue;
            harmonics::LIB_YLM(r[0] / rn, r[1] / rn, r[2] / rn, lt, ylm);
            add_term(d, l1, l2, tr, rv, rn, gauss, ylm, nullptr);
        }
    }

    const auto t_end = std::chrono::steady_clock::now();
    Timing timing;
    timing.reciprocal = std::chrono::duration<double>(t_mid - t_start).count();
    timing.real_space = std::chrono::duration<double>(t_end - t_mid).count();
    // On-site part and the k = 0, G = 0 term.
    const bool gamma = std::abs(kf[0]) <= 1e-10 && std::abs(kf[1]) <= 1e-10 && std::abs(kf[2]) <= 1e-10;
    for (int ie = 0; ie < ne; ++ie)
        for (int d = 0; d < ndvec; ++d) {
            const Vec3& dv = lists_.DVEC[static_cast<std::size_t>(d)];
            const bool has_s = rq.lmx1[static_cast<std::size_t>(d)] >= 0;
            const bool has_sd = rq.lmx2[static_cast<std::size_t>(d)] >= 0;
            // A vanishing connecting vector means a site paired with itself, the case whose
            // zero-distance term was passed over. The correction is spherical and touches L = 0
            // alone.
            if (dot(dv, dv) <= 1e-10) {
                if (has_s) rq.s[at(rq.ld1, ndvec, 0, d, ie)] += t.sigma3[static_cast<std::size_t>(ie)];
                if (has_sd) rq.sd[at(rq.ld2, ndvec, 0, d, ie)] += t.sigma3dot[static_cast<std::size_t>(ie)];
            }
            if (gamma) {
                if (has_s) rq.s[at(rq.ld1, ndvec, 0, d, ie)] += t.t0[static_cast<std::size_t>(ie)];
                if (has_sd) rq.sd[at(rq.ld2, ndvec, 0, d, ie)] += t.t0dot[static_cast<std::size_t>(ie)];
            }
        }
    return timing;
}

// Stores per connecting vector the terms that pass the cut-offs and, as far as the budget goes,
// their harmonics and J_l values. None of it depends on k. With real_ left not ready, ewald_terms
// computes everything as it goes.
void EwaldSums::tabulate_real_space(const StructureConstantRequest& rq) {
    real_ = {};
    // A single call gains nothing from the table.
    if (rq.last || real_space_budget_ == 0) return;
    const EnergyTable& t = ewald_;
    const int ndvec = lists_.NDVEC;
    const auto ne = t.e.size();
    const double eta = lists_.ETA;
    real_.ready = true;
    real_.vectors.resize(static_cast<std::size_t>(ndvec));
    // First the terms that pass the cut-offs, then the pools for as many of
    // them as the budget holds (sized once, so they never grow past it).
    std::size_t bytes = 0, nylm_total = 0, njl_total = 0;
    for (int d = 0; d < ndvec; ++d) {
        RealSpaceVector& v = real_.vectors[static_cast<std::size_t>(d)];
        const int l1 = std::min(rq.lmx1[static_cast<std::size_t>(d)], t.lm);
        const int l2 = std::min(rq.lmx2[static_cast<std::size_t>(d)], t.lm);
        v.lt = std::max(l1, l2);
        if (v.lt < 0) continue;
        v.dp = LIB_SHORTVEC(lists_.DVEC[static_cast<std::size_t>(d)], lists_.RVEC, v.tr);
        const auto nylm = static_cast<std::size_t>((v.lt + 1) * (v.lt + 1));
        const std::size_t njl = ne * static_cast<std::size_t>(v.lt + 2);
        // With lt = 2 and two energies a term needs 9 harmonics and 2 * 4 values of J, so 17
        // complex numbers or 272 bytes.
        const std::size_t term_bytes = sizeof(cplx) * (nylm + njl);
        for (std::size_t ir = 0; ir < lists_.RVEC.size() && ir < lists_.SVEC.size(); ++ir) {
            const double rn = norm(lists_.SVEC[ir] - v.dp);
            if (rn <= 1e-10) continue;
            const double gauss = std::exp(-eta * eta * rn * rn);
            if (gauss <= 1e-14) continue;
            RealSpaceTerm term{ir, rn, gauss};
            bytes += sizeof(RealSpaceTerm);
            // The small record counts against the budget but is always stored; the budget decides
            // only about the pools. A term that does not fit leaves the pools as they are, and a
            // later one with a smaller lt may still fit.
            if (bytes + term_bytes <= real_space_budget_) {
                bytes += term_bytes;
                term.ylm_at = nylm_total;
                term.jl_at = njl_total;
                nylm_total += nylm;
                njl_total += njl;
            }
            v.terms.push_back(term);
        }
    }
    real_.ylm.resize(nylm_total);
    real_.jl.resize(njl_total);
    // Second pass, after the pools have their final size, so the spans handed out here stay valid.
    // The offsets were given out in this same order and do not overlap.
    for (const RealSpaceVector& v : real_.vectors) {
        const auto nylm = static_cast<std::size_t>((v.lt + 1) * (v.lt + 1));
        const auto njl = static_cast<std::size_t>(v.lt + 2);
        for (const RealSpaceTerm& term : v.terms) {
            if (term.jl_at == kNotKept) continue;
            const Vec3 r = lists_.SVEC[term.ir] - v.dp;
            harmonics::LIB_YLM(r[0] / term.rn, r[1] / term.rn, r[2] / term.rn, v.lt,
                               std::span<cplx>(real_.ylm).subspan(term.ylm_at, nylm));
            for (std::size_t ie = 0; ie < ne; ++ie)
                numkernels::ERFLL(std::span<cplx>(real_.jl).subspan(term.jl_at + ie * njl, njl), v.lt, eta, term.rn, t.e[ie]);
        }
    }
}

// Terms whose values sit in the pools; those stored as bare records are not counted.
std::size_t EwaldSums::real_space_terms_kept() const {
    std::size_t n = 0;
    for (const RealSpaceVector& v : real_.vectors)
        for (const RealSpaceTerm& term : v.terms) n += term.jl_at != kNotKept ? 1 : 0;
    return n;
}

// The direct sum converges through the decay of exp(-kappa r), so an energy with Re E >= 0 ends
// the run. Here energies are taken as given, without rounding small ones to zero.
void EwaldSums::tabulate_direct(const StructureConstantRequest& rq) {
    direct_ = {};
    direct_.ready = true;
    for (cplx e : rq.e) {
        if (e.real() >= 0.0) engine::TERMINATE("<HSTR>:: ENERGY .GE. 0");
        direct_.e.push_back(e);
    }
}

// Follows the same first and last protocol as DSTR but keeps its own table, so a DSTR series and
// an HSTR series can overlap.
void EwaldSums::HSTR(const StructureConstantRequest& rq) {
    if (rq.first || !direct_.ready) tabulate_direct(rq);
    direct_terms(rq);
    if (rq.last) direct_ = {};
}

// The const counterpart of HSTR: it reads direct_, writes to the arrays of rq and ignores the
// first and last flags. Throws if no table is present.
void EwaldSums::HSTR_with_tables(const StructureConstantRequest& rq) const {
    if (!direct_.ready) throw std::logic_error("HSTR_with_tables needs the tables of a first call");
    direct_terms(rq);
}

// Adds K_l times the conjugated harmonic for each vector of SVEC, with no splitting and no on-site
// correction. LIB_HANKEL checks the order, so lt is limited by the envelope code and not by
// kEwaldLmax.
void EwaldSums::direct_terms(const StructureConstantRequest& rq) const {
    const EnergyTable& t = direct_;
    const int ndvec = lists_.NDVEC;
    const int ne = static_cast<int>(t.e.size());
    const double w = w_;
    clear(rq, ndvec, ne);
    int lmax = 0;
    for (int d = 0; d < ndvec; ++d)
        lmax = std::max({lmax, rq.lmx1[static_cast<std::size_t>(d)], rq.lmx2[static_cast<std::size_t>(d)]});
    std::vector<cplx> ylm(static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
    std::vector<Triple> kl(static_cast<std::size_t>(lmax + 1));
    const double two_sqrt_pi = 2.0 * kSqrtPi;
    for (int d = 0; d < ndvec; ++d) {
        const int l1 = rq.lmx1[static_cast<std::size_t>(d)];
        const int l2 = rq.lmx2[static_cast<std::size_t>(d)];
        const int lt = std::max(l1, l2);
        if (lt < 0) continue;
        Vec3 tr{};
        const Vec3 dp = LIB_SHORTVEC(lists_.DVEC[static_cast<std::size_t>(d)], lists_.SVEC, tr);
        for (const Vec3& rv : lists_.SVEC) {
            const Vec3 r = rv - dp;
            const double rn = norm(r);
            // The site itself is left out of the sum, since K diverges at zero distance.
            if (rn == 0.0) continue;
            const double arg = 2.0 * M_PI * dot(rq.k, rv - tr);
            const cplx ph(std::cos(arg), std::sin(arg));
            bool have_ylm = false;
            for (int ie = 0; ie < ne; ++ie) {
                const cplx e = t.e[static_cast<std::size_t>(ie)];
                // Once the exponential underflows to zero the term adds nothing. Skipping it also
                // saves the harmonics, which are formed at the first energy that needs them and
                // then shared by the others.
                if (std::exp(-std::sqrt(std::abs(e)) * rn) == 0.0) continue;
                if (!have_ylm) {
                    harmonics::LIB_YLM(r[0] / rn, r[1] / rn, r[2] / rn, lt, ylm);
                    have_ylm = true;
                }
                LIB_HANKEL(rn, e, w, kl, lt);
                const cplx kappa = std::sqrt(-e);
                cplx mi(1.0);
                for (int l = 0; l <= lt; ++l) {
                    const cplx f = two_sqrt_pi * mi * ph;
                    // The energy derivative of K_l divided by w^2: for l > 0 it is r K_(l-1) / (2
                    // w (2l - 1)), and l = 0 needs the closed form because K_(-1) is not in kl.
                    const cplx kdot = l == 0 ? std::exp(-kappa * rn) / (2.0 * kappa * w)
                                             : rn / (2.0 * w * (2.0 * l - 1.0)) * kl[static_cast<std::size_t>(l - 1)].f;
                    for (int m = -l; m <= l; ++m) {
                        // Within a block m runs from -l to l, so l = 1 fills L = 1, 2, 3.
                        const int L = l * l + l + m;
                        const cplx y = std::conj(ylm[static_cast<std::size_t>(L)]);
                        if (l <= l1) rq.s[at(rq.ld1, ndvec, L, d, ie)] += f * kl[static_cast<std::size_t>(l)].f * y;
                        if (l <= l2) rq.sd[at(rq.ld2, ndvec, L, d, ie)] += f * kdot * y;
                    }
                    // Steps the phase to (-i)^(l+1) for the next l, after both uses at this l.
                    mi *= -I;
                }
            }
        }
    }
}

// Returns the root y >= 1 of y^3 - y = x by Cardano's formula, and 1 for x <= 0. For x = 6: p =
// -3, u = 1.8165, v = 0.1835 and y = u + v = 2, as 8 - 2 = 6.
double FNDETA(double x) {
    if (x <= 0.0) return 1.0;
    const cplx p = -x / 2.0;
    // Complex on purpose: for x below about 0.385 the radicand is negative and all three roots are
    // real. u and v are then conjugates, and the imaginary parts cancel in the sums.
    const cplx root = std::sqrt(p * p - 1.0 / 27.0);
    const cplx u = std::pow(-p + root, 1.0 / 3.0);
    const cplx v = std::pow(-p - root, 1.0 / 3.0);
    const double h = std::sqrt(3.0) / 2.0;
    const cplx roots[3] = {u + v, -(u + v) / 2.0 + I * h * (u - v), -(u + v) / 2.0 - I * h * (u - v)};
    // For x > 0 one real root lies above 1 and the others, if real, are negative, so the first
    // match is the only one. The tolerance absorbs what rounding leaves in the imaginary part.
    for (const cplx& y : roots)
        if (y.real() >= 1.0 && std::abs(y.imag()) <= 1e-10) return y.real();
    engine::TERMINATE("<FNDETA>: NO ROOT FOUND");
}

}  // namespace lattice
