#include "lrt_kernel/rotation_block.h"

#include "kernels/vector_extensions.h"
#include "numkernels/complex_product.h"

#include <stdexcept>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define SORVANE_ROTATION_AVX512 1
#endif

namespace lrt_kernel {
namespace {

using cplx = std::complex<double>;

void add_rotated_block_plain(int n, const cplx* f, const cplx* x, cplx* out) {
    for (int jp = 0; jp < n; ++jp) {
        const cplx* col = f + n * jp;
        const cplx xj = x[jp];
        for (int j = 0; j < n; ++j) out[j] += numkernels::times(col[j], xj);
    }
}

#if defined(SORVANE_ROTATION_AVX512)
// a += f x for the outputs of one register: the factors' lanes past the
// block masked off.
[[gnu::always_inline]] __attribute__((target("avx512f"))) SORVANE_NO_CONTRACTION inline void add_term(
    __m512d& a, __mmask8 mask, const double* col, __m512d xr, __m512d xi) {
    const __m512d c = _mm512_maskz_loadu_pd(mask, col);
    const __m512d swapped = __builtin_shufflevector(c, c, 1, 0, 3, 2, 5, 4, 7, 6);
    const __m512d t = _mm512_add_pd(_mm512_mul_pd(c, xr), _mm512_mul_pd(swapped, xi));
    a = _mm512_add_pd(a, t);
}

// Outputs `rows` (at most sixteen) of a block of n columns whose factors
// start at f (column jp at f + n jp): four outputs a register, up to four
// registers; the lanes past `rows` are masked off in every load and store.
// Per output: (f_r x_r + f_i (-x_i), f_i x_r + f_r x_i), which rounds as
// f_r x_r - f_i x_i and f_r x_i + f_i x_r, then added to the output: the
// plain loop's operations.
__attribute__((target("avx512f"))) SORVANE_NO_CONTRACTION void add_rotated_rows_512(int rows, int n, const cplx* f,
                                                                                     const cplx* x, cplx* out) {
    const int nreg = (rows + 3) / 4;
    __mmask8 mask[4];
    for (int r = 0; r < 4; ++r) {
        const int lanes = rows - 4 * r >= 4 ? 4 : (rows - 4 * r > 0 ? rows - 4 * r : 0);
        mask[r] = static_cast<__mmask8>((1u << (2 * lanes)) - 1u);
    }
    const double* fd = reinterpret_cast<const double*>(f);
    double* od = reinterpret_cast<double*>(out);
    __m512d a0 = _mm512_maskz_loadu_pd(mask[0], od);
    __m512d a1 = _mm512_maskz_loadu_pd(mask[1], od + 8);
    __m512d a2 = _mm512_maskz_loadu_pd(mask[2], od + 16);
    __m512d a3 = _mm512_maskz_loadu_pd(mask[3], od + 24);
    for (int jp = 0; jp < n; ++jp) {
        const double re = x[jp].real(), im = x[jp].imag();
        const __m512d xr = _mm512_set1_pd(re);
        const __m512d xi = _mm512_setr_pd(-im, im, -im, im, -im, im, -im, im);
        const double* col = fd + 2 * n * jp;
        add_term(a0, mask[0], col, xr, xi);
        if (nreg > 1) add_term(a1, mask[1], col + 8, xr, xi);
        if (nreg > 2) add_term(a2, mask[2], col + 16, xr, xi);
        if (nreg > 3) add_term(a3, mask[3], col + 24, xr, xi);
    }
    _mm512_mask_storeu_pd(od, mask[0], a0);
    _mm512_mask_storeu_pd(od + 8, mask[1], a1);
    _mm512_mask_storeu_pd(od + 16, mask[2], a2);
    _mm512_mask_storeu_pd(od + 24, mask[3], a3);
    // The callers are SSE code: leave the upper halves clean for them.
    __builtin_ia32_vzeroupper();
}

// Blocks of more than sixteen outputs (l >= 8) in runs of sixteen rows:
// each output still takes its terms jp = 0 .. n - 1 in order.
void add_rotated_block_512(int n, const cplx* f, const cplx* x, cplx* out) {
    for (int first = 0; first < n; first += 16)
        add_rotated_rows_512(n - first < 16 ? n - first : 16, n, f + first, x, out + first);
}
#endif

}  // namespace

bool rotation_has_avx512() {
#if defined(SORVANE_ROTATION_AVX512)
    return kernels::has_avx512f();
#else
    return false;
#endif
}

void add_rotated_block(int n, const cplx* f, const cplx* x, cplx* out, RotationVectors vectors) {
    if (n < 0) throw std::invalid_argument("add_rotated_block: a negative block length");
    if (vectors == RotationVectors::avx512 && !rotation_has_avx512())
        throw std::invalid_argument("add_rotated_block: the processor lacks the vectors asked for");
#if defined(SORVANE_ROTATION_AVX512)
    // The short blocks (l = 0, 1) gain nothing from the registers' set-up.
    if (vectors == RotationVectors::avx512 || (vectors == RotationVectors::best && n > 3 && rotation_has_avx512()))
        return add_rotated_block_512(n, f, x, out);
#endif
    add_rotated_block_plain(n, f, x, out);
}

}  // namespace lrt_kernel
