// The fixed transformation between complex spherical and real cubic harmonics
// of l <= 3, its inverse, the per-l blocks of both and the harmonic labels.
#include <algorithm>
#include <array>
#include <string_view>

#include "specfun_support.h"

namespace kernels {

using specfun_detail::require_size;

namespace {

// Two entries of modulus a, or four of modulus b and c in pairs, make up a cubic harmonic with
// mixed m. Its squares sum to one up to rounding: 2 a^2 = 1 and 2 (b^2 + c^2) = 2 (5/16 + 3/16) =
// 1.
constexpr double a = 0.7071067811865475;   // 1/sqrt(2)
constexpr double a3 = 0.7071067811865476;  // the next double up, kept for l = 3
constexpr double b = 0.5590169943749475;   // sqrt(5)/4
constexpr double c = 0.4330127018922193;   // sqrt(3)/4

// One nonzero coefficient T(i,m,l) = re + i im. The cubic index i counts from 1 to 2l+1, while m
// is signed and runs from -l to l.
struct Entry {
    int l, i, m;
    double re, im;
};

// cubic(i,l) = sum_m T(i,m,l) Y(l,m); entries not listed are zero.
constexpr Entry transform_entries[] = {
    {0, 1, 0, 1, 0},
    {1, 1, -1, a, 0},   {1, 1, 1, -a, 0},                               // x
    {1, 2, -1, 0, a},   {1, 2, 1, 0, a},                                // y
    {1, 3, 0, 1, 0},                                                    // z
    {2, 1, -1, 0, a},   {2, 1, 1, 0, a},                                // yz
    {2, 2, -1, a, 0},   {2, 2, 1, -a, 0},                               // zx
    {2, 3, -2, 0, a},   {2, 3, 2, 0, -a},                               // xy
    {2, 4, -2, a, 0},   {2, 4, 2, a, 0},                                // x2-y2
    {2, 5, 0, 1, 0},                                                    // 3z2-1
    {3, 1, -3, b, 0},   {3, 1, -1, -c, 0}, {3, 1, 1, c, 0}, {3, 1, 3, -b, 0},    // x(5x2-3)
    {3, 2, -3, 0, -b},  {3, 2, -1, 0, -c}, {3, 2, 1, 0, -c}, {3, 2, 3, 0, -b},   // y(5y2-3)
    {3, 3, 0, 1, 0},                                                             // z(5z2-3)
    {3, 4, -3, 0, c},   {3, 4, -1, 0, -b}, {3, 4, 1, 0, -b}, {3, 4, 3, 0, c},    // y(x2-z2)
    {3, 5, -2, a3, 0},  {3, 5, 2, a3, 0},                                        // z(x2-y2)
    {3, 6, -3, -c, 0},  {3, 6, -1, -b, 0}, {3, 6, 1, b, 0}, {3, 6, 3, c, 0},     // x(y2-z2)
    {3, 7, -2, 0, a3},  {3, 7, 2, 0, -a3},                                       // xyz
};

// One l block: direction 1 gives block(m,i) = U(m,i,l), direction 2 gives
// block(i,m) = T(i,m,l); the first index runs fastest.
void fill_block(int l, std::span<Complex> block, int direction, const char* routine) {
    // Any other direction returns before the size check and leaves the block as it was.
    if (direction != 1 && direction != 2) return;
    const int n = 2 * l + 1;
    require_size(block, static_cast<std::size_t>(n * n), routine);
    std::fill(block.begin(), block.begin() + n * n, Complex(0.0, 0.0));
    for (const Entry& e : transform_entries) {
        if (e.l != l) continue;
        const Complex t(e.re, e.im);
        // Both indices become zero-based. For {2, 4, -2, a, 0}, row_m = 0 and col_i = 3, so with n
        // = 5 direction 1 writes element 15 and direction 2 writes element 3.
        const int row_m = e.m + l, col_i = e.i - 1;
        // T is unitary, so its inverse is the conjugate transpose: the swapped index transposes
        // and std::conj does the rest.
        if (direction == 1)
            block[row_m + n * col_i] = std::conj(t);
        else
            block[col_i + n * row_m] = t;
    }
}

// Writes trans_table_size elements without checking the span, so callers check it first. Positions
// that no entry reaches stay zero.
void fill_table(std::span<Complex> table, bool inverse) {
    std::fill(table.begin(), table.begin() + trans_table_size, Complex(0.0, 0.0));
    for (const Entry& e : transform_entries) {
        if (e.l == 3) continue;  // the l = 3 block comes from LIB_SPH2CUB_F
        const Complex t(e.re, e.im);
        if (inverse)
            table[inv_trans_index(e.m, e.i, e.l)] = std::conj(t);
        else
            table[trans_index(e.i, e.m, e.l)] = t;
    }
    std::array<Complex, 49> f{};
    // The direction must match the index order read below: 1 puts m first for the inverse, 2 puts
    // i first. For i = 7, m = -2 the inverse reads f[43] and the forward table f[13].
    LIB_SPH2CUB_F(f, inverse ? 1 : 2);
    for (int i = 1; i <= 7; ++i)
        for (int m = -3; m <= 3; ++m) {
            if (inverse)
                table[inv_trans_index(m, i, 3)] = f[(m + 3) + 7 * (i - 1)];
            else
                table[trans_index(i, m, 3)] = f[(i - 1) + 7 * (m + 3)];
        }
}

}  // namespace

// Gives the same block as LIB_TRANSF; only the routine name handed to the size check differs.
void LIB_SPH2CUB_F(std::span<Complex> block, int direction) { fill_block(3, block, direction, "LIB_SPH2CUB_F"); }
void LIB_TRANSP(std::span<Complex> block, int direction) { fill_block(1, block, direction, "LIB_TRANSP"); }
void LIB_TRANSD(std::span<Complex> block, int direction) { fill_block(2, block, direction, "LIB_TRANSD"); }
void LIB_TRANSF(std::span<Complex> block, int direction) { fill_block(3, block, direction, "LIB_TRANSF"); }

void LIB_SPH2CUB(std::span<Complex> table) {
    require_size(table, trans_table_size, "LIB_SPH2CUB");
    fill_table(table, false);
}

// Same entries as LIB_SPH2CUB, but conjugated and stored through inv_trans_index with m before i.
void LIB_CUB2SPH(std::span<Complex> table) {
    require_size(table, trans_table_size, "LIB_CUB2SPH");
    fill_table(table, true);
}

// Kind 1 holds the cubic names and kind 2 the signed m values, both addressed by (m, l).
void LIB_CUBNAMES(std::span<std::string> labels) {
    require_size(labels, cubnames_count, "LIB_CUBNAMES");
    // Blanks before the text; the rest of the ten characters are blanks after.
    auto label = [](int before, std::string_view text) {
        std::string s(static_cast<std::size_t>(before), ' ');
        s += text;
        // Pads to the fixed width, and would also cut a longer text; the longest here takes 1 + 8
        // characters.
        s.resize(cubnames_width, ' ');
        return s;
    };
    // Filled first, so that a slot without a harmonic, such as one with |m| > l, keeps this text.
    std::fill(labels.begin(), labels.begin() + cubnames_count, label(2, "error!"));

    struct Cubic {
        int before;
        const char* text;
    };
    // Row l lists its names in the i order of transform_entries, so the two must change together.
    // Unused places hold a null text, which the loop below must not reach; it stops at 2l+1.
    const Cubic cubic[4][7] = {
        {{5, "s"}},
        {{5, "x"}, {5, "y"}, {5, "z"}},
        {{5, "yz"}, {5, "zx"}, {5, "xy"}, {3, "x2-y2"}, {3, "3z2-1"}},
        {{1, "x(5x2-3)"}, {1, "y(5y2-3)"}, {1, "z(5z2-3)"}, {1, "y(x2-z2)"}, {1, "z(x2-y2)"}, {1, "x(y2-z2)"},
         {4, "xyz"}},
    };
    // Cubic index i is stored in the slot of m = i - l - 1: for l = 2, i = 4 ("x2-y2") lands at m
    // = 1.
    for (int l = 0; l <= 3; ++l)
        for (int i = 1; i <= 2 * l + 1; ++i)
            labels[cubnames_index(i - l - 1, l, 1)] = label(cubic[l][i - 1].before, cubic[l][i - 1].text);

    // Set apart because the loop below would label l = 0 with "0".
    labels[cubnames_index(0, 0, 2)] = label(5, "s");
    for (int l = 1; l <= 3; ++l)
        for (int m = -l; m <= l; ++m) {
            // One digit is enough because |m| <= 3. The sign takes one of the five leading blanks,
            // so the digit of "-2" lines up with "0".
            const char digit = static_cast<char>('0' + std::abs(m));
            if (m == 0)
                labels[cubnames_index(m, l, 2)] = label(5, "0");
            else
                labels[cubnames_index(m, l, 2)] = label(4, std::string{m < 0 ? '-' : '+', digit});
        }
}

namespace specfun_detail {

// Each thread builds its own copy on its first call and only reads it afterwards, so no locking is
// needed. The reference must not outlive the thread that obtained it.
const std::array<Complex, trans_table_size>& cubic_transform() {
    thread_local const std::array<Complex, trans_table_size> table = [] {
        std::array<Complex, trans_table_size> t{};
        LIB_SPH2CUB(t);
        return t;
    }();
    return table;
}

}  // namespace specfun_detail

}  // namespace kernels
