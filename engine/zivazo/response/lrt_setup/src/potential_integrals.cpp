/*
 * Integrates u times ket times conj(bra) times r^2 dr over the radial mesh for one to four
 * harmonics u that share ket, bra and weights. potential_integrals checks its arguments and picks
 * a path: the plain one fills an array per harmonic and hands it to csimpson_total, the wide one
 * carries two harmonics at once in a 32-byte vector. The wide path stores no integrand; it
 * evaluates each point when the quadrature needs it and has the Simpson rule written out inside. A
 * change to the integrand or to the rule in one path therefore has to be repeated in the other.
 */
#include "lrt_setup/potential_integrals.h"

#include "kernels/vector_extensions.h"
#include "numkernels/complex_product.h"
#include "radial/quadrature.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace lrt_setup {
namespace {

using cplx = std::complex<double>;
using Harmonics = std::span<const std::span<const cplx>>;

// The number of points comes from r2dr alone, so ket, bra and every row of u must hold at least
// that many values. The buffer g is overwritten in full for each harmonic.
void potential_integrals_plain(Harmonics u, std::span<const cplx> ket, std::span<const cplx> bra,
                               std::span<const double> r2dr, double h, std::span<cplx> out) {
    using numkernels::times;
    std::vector<cplx> g(r2dr.size());
    for (std::size_t e = 0; e < u.size(); ++e) {
        for (std::size_t i = 0; i < g.size(); ++i) g[i] = times(times(u[e][i], ket[i]), std::conj(bra[i])) * r2dr[i];
        out[e] = radial::csimpson_total(h, g);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define SORVANE_POTENTIAL_INTEGRALS_AVX 1

// Two complex numbers side by side: (re0, im0, re1, im1).
using Wide = double __attribute__((vector_size(32)));

// The integrand of point i for both harmonics: x = u K lane by lane as
// (u_r K_r + (-u_i K_i), u_i K_r + u_r K_i), then x conj(B) as
// (x_r B_r + x_i B_i, x_i B_r + (-x_r B_i)), then times r^2 dr: the
// operations of times(times(u, K), conj(B)) r^2 dr.
[[gnu::always_inline]] __attribute__((target("avx"))) inline void integrand(Wide& out, const cplx* u0, const cplx* u1,
                                                                           cplx k, cplx b, double w) {
    double raw[4] = {u0->real(), u0->imag(), u1->real(), u1->imag()};
    Wide u;
    std::memcpy(&u, raw, sizeof u);
    const Wide kr = {k.real(), k.real(), k.real(), k.real()};
    const Wide ki = {-k.imag(), k.imag(), -k.imag(), k.imag()};
    // The shuffle swaps real and imaginary part within each harmonic. With u = 1+2i and K = 3+4i
    // the two lanes give 1*3 + 2*(-4) = -5 and 2*3 + 1*4 = 10, the product -5+10i.
    const Wide x = u * kr + __builtin_shufflevector(u, u, 1, 0, 3, 2) * ki;
    const Wide br = {b.real(), b.real(), b.real(), b.real()};
    const Wide bi = {b.imag(), -b.imag(), b.imag(), -b.imag()};
    const Wide y = x * br + __builtin_shufflevector(x, x, 1, 0, 3, 2) * bi;
    out = y * Wide{w, w, w, w};
}

// The integrand at point k, counted from 1 as csimpson_total counts.
struct Integrand {
    std::span<const cplx> u0, u1, ket, bra;
    std::span<const double> r2dr;
};
[[gnu::always_inline]] __attribute__((target("avx"))) inline void point(Wide& out, const Integrand& f, int k) {
    const auto i = static_cast<std::size_t>(k - 1);
    integrand(out, &f.u0[i], &f.u1[i], f.ket[i], f.bra[i], f.r2dr[i]);
}

__attribute__((target("avx"))) void potential_integrals_wide(std::span<const cplx> u0, std::span<const cplx> u1,
                                                             std::span<const cplx> ket, std::span<const cplx> bra,
                                                             std::span<const double> r2dr, double h, cplx& i0,
                                                             cplx& i1) {
    const int n = static_cast<int>(r2dr.size());
    const Integrand f{u0, u1, ket, bra, r2dr};
    Wide total;
    if (n <= 1) {
        // Fewer than two points enclose no interval, so both integrals are zero and no point is
        // read.
        total = Wide{0.0, 0.0, 0.0, 0.0};
    } else if (n == 2) {
        Wide f1, f2;
        point(f1, f, 1);
        point(f2, f, 2);
        total = Wide{h, h, h, h} * (f1 + f2) / Wide{2.0, 2.0, 2.0, 2.0};
    } else {
        const Wide four = {4.0, 4.0, 4.0, 4.0};
        Wide a, b, c;
        point(a, f, 1);
        point(b, f, 2);
        point(c, f, 3);
        Wide sum = a + four * b + c;
        int last = 3;
        // Each turn adds the panel from k-2 to k. Its left end is the right end of the panel
        // before, so a is copied from c and not evaluated again. With n = 7 the panels are 1-2-3,
        // 3-4-5 and 5-6-7.
        for (int k = 5; k <= n; k += 2) {
            a = c;
            point(b, f, k - 1);
            point(c, f, k);
            sum += a + four * b + c;
            last = k;
        }
        const double third = h / 3.0;
        total = Wide{third, third, third, third} * sum;
        // An even n leaves one interval over: n = 6 ends the loop with last = 5, and a trapezoid
        // covers 5 to 6. This relies on c still holding the value at point last.
        if (last != n) {
            Wide e;
            point(e, f, n);
            total += Wide{h, h, h, h} * (c + e) / Wide{2.0, 2.0, 2.0, 2.0};
        }
    }
    double out[4];
    std::memcpy(out, &total, sizeof out);
    i0 = {out[0], out[1]};
    i1 = {out[2], out[3]};
    // The callers are SSE code: leave the upper halves clean for them.
    __builtin_ia32_vzeroupper();
}
#endif

}  // namespace

void potential_integrals(Harmonics u, std::span<const cplx> ket, std::span<const cplx> bra,
                         std::span<const double> r2dr, double h, std::span<cplx> out, IntegralVectors vectors) {
    if (u.empty() || u.size() > 4 || out.size() < u.size())
        throw std::invalid_argument("potential_integrals: one to four harmonics, and room for their integrals");
#if defined(SORVANE_POTENTIAL_INTEGRALS_AVX)
    const bool avx = kernels::has_avx();
#else
    const bool avx = false;
#endif
    // Only an explicit request for avx fails here; any other choice falls back to the plain path
    // on a processor without it.
    if (vectors == IntegralVectors::avx && !avx)
        throw std::invalid_argument("potential_integrals: the processor lacks the vectors asked for");
#if defined(SORVANE_POTENTIAL_INTEGRALS_AVX)
    if (avx && vectors != IntegralVectors::plain) {
        for (std::size_t e = 0; e < u.size(); e += 2) {
            // An odd count pairs the last harmonic with itself: for three harmonics the second
            // pass has e = second = 2. The duplicate result is dropped below, so out is not
            // written past u.size().
            const std::size_t second = e + 1 < u.size() ? e + 1 : e;
            cplx pair[2];
            potential_integrals_wide(u[e], u[second], ket, bra, r2dr, h, pair[0], pair[1]);
            out[e] = pair[0];
            if (second != e) out[second] = pair[1];
        }
        return;
    }
#endif
    potential_integrals_plain(u, ket, bra, r2dr, h, out);
}

}  // namespace lrt_setup
