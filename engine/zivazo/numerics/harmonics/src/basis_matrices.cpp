/*
 * Supplies small constant matrices for spin and for l = 1, and applies basis changes to l-blocked
 * vectors. The variants of the Pauli and P tables are derived from one table each by conjugation
 * and transposition, so a sign is set in one place. LIB_ROT3C2 and LIB_ROT3C1 turn only the l = 1
 * block, while LIB_CUBWIG converts one block of a chosen l with coefficients the caller passes in.
 */
#include "harmonics/basis_matrices.h"

#include "engine/run_stop.h"
#include "kernels/specfun.h"

#include <cstddef>

namespace harmonics {

namespace {
constexpr double r = 0.7071067811865475;   // 1/sqrt(2)
constexpr double s2 = 1.4142135623730951;  // sqrt(2)
const cplx I(0.0, 1.0);

std::size_t i3(int a, int b) { return static_cast<std::size_t>((a - 1) + 3 * (b - 1)); }
// Column-major position from 1-based indices: i33(3, 2, 1) = 2 + 3 + 0 = 5.
std::size_t i33(int a, int b, int k) { return static_cast<std::size_t>((a - 1) + 3 * (b - 1) + 9 * (k - 1)); }
std::size_t i22(int a, int b, int k) { return static_cast<std::size_t>((a - 1) + 2 * (b - 1) + 4 * (k - 1)); }

Mat3 adjusted(const Mat3& p, bool conjugate, bool transpose) {
    Mat3 out{};
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            const cplx v = transpose ? p[i3(b, a)] : p[i3(a, b)];
            out[i3(a, b)] = conjugate ? std::conj(v) : v;
        }
    return out;
}
}  // namespace

// Spherical components of the Pauli vector, k = mu + 2. For mu = -1, (sx - i sy)/sqrt2 has the
// single entry 2/sqrt2 = sqrt2 at (2, 1); mu = +1 carries the conventional minus sign.
std::array<cplx, 12> LIB_SQ2MAT2() {
    std::array<cplx, 12> t{};
    t[i22(2, 1, 1)] = s2;   // mu = -1
    t[i22(1, 1, 2)] = 1.0;  // mu = 0
    t[i22(2, 2, 2)] = -1.0;
    t[i22(1, 2, 3)] = -s2;  // mu = +1
    return t;
}

// The adjoints of the three Pauli components, matrix by matrix.
std::array<cplx, 12> LIB_SQ2MAT1() {
    const std::array<cplx, 12> sigma = LIB_SQ2MAT2();
    std::array<cplx, 12> t{};
    for (int k = 1; k <= 3; ++k)
        for (int a = 1; a <= 2; ++a)
            for (int b = 1; b <= 2; ++b) t[i22(a, b, k)] = std::conj(sigma[i22(b, a, k)]);
    return t;
}

// t(a, b, k) = -i eps(k, a, b), the l = 1 angular momentum matrices in the basis x, y, z; k = 3
// has -i at (1, 2) and i at (2, 1).
std::array<cplx, 27> LIB_LCART1() {
    std::array<cplx, 27> t{};
    t[i33(3, 2, 1)] = I;
    t[i33(2, 3, 1)] = -I;
    t[i33(3, 1, 2)] = -I;
    t[i33(1, 3, 2)] = I;
    t[i33(2, 1, 3)] = I;
    t[i33(1, 2, 3)] = -I;
    return t;
}

// Against LIB_LCART1, slice 2 is the same, while slices 1 and 3 are exchanged and negated.
std::array<cplx, 27> LIB_LCART2() {
    std::array<cplx, 27> t{};
    t[i33(2, 1, 1)] = -I;
    t[i33(1, 2, 1)] = I;
    t[i33(3, 1, 2)] = -I;
    t[i33(1, 3, 2)] = I;
    t[i33(3, 2, 3)] = -I;
    t[i33(2, 3, 3)] = I;
    return t;
}

// Rows are x, y, z and columns m = -1, 0, 1: column 1 is (x - i y)/sqrt2, column 3 is -(x + i
// y)/sqrt2. The columns are orthonormal, so P^H is the inverse.
Mat3 LIB_P2CUB1() {
    Mat3 p{};
    p[i3(1, 1)] = r;
    p[i3(2, 1)] = -I * r;
    p[i3(1, 3)] = -r;
    p[i3(2, 3)] = -I * r;
    p[i3(3, 2)] = 1.0;
    return p;
}

// conj(P), P^H and P^T: the same table read conjugated or transposed.
Mat3 LIB_P2CUB1C() { return adjusted(LIB_P2CUB1(), true, false); }
Mat3 LIB_P2CUB2() { return adjusted(LIB_P2CUB1(), true, true); }
Mat3 LIB_P2CUB2C() { return adjusted(LIB_P2CUB1(), false, true); }

std::array<cplx, 8> LIB_SPIN2X4() { return {0.0, 1.0, I * r, I * r, I * r, I * r, 1.0, 0.0}; }

// Forms b = T^H a T on elements 1 to 9, the l = 1 block behind the single l = 0 element, which is
// not copied. With n < 10 b stays as it was. Collecting the result in out first lets a and b share
// storage.
void LIB_ROT3C2(std::span<const cplx> a, std::span<cplx> b, int n, const Mat3& t) {
    if (n < 10) return;
    Mat3 out{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            cplx sum = 0.0;
            for (int k = 1; k <= 3; ++k)
                for (int q = 1; q <= 3; ++q) sum += std::conj(t[i3(k, i)]) * a[1 + i3(k, q)] * t[i3(q, j)];
            out[i3(i, j)] = sum;
        }
    for (std::size_t e = 0; e < 9; ++e) b[1 + e] = out[e];
}

// P A1 P^H is T^H A1 T with T = P^H.
void LIB_ROT3C1(std::span<const cplx> a, std::span<cplx> b, int n) { LIB_ROT3C2(a, b, n, LIB_P2CUB2()); }

// Only block l of w is written, so a caller loops over l for a full set. Results are stored while
// d is still being read: w must not overlap d.
void LIB_CUBWIG(std::span<const cplx> d, std::span<cplx> w, int l, std::span<const cplx> s) {
    if (l < 0) return;
    if (l > 3) engine::TERMINATE("L>3 in LIB_CUBWIG");
    const int n = 2 * l + 1;
    auto S = [&](int c, int m) { return s[static_cast<std::size_t>(kernels::trans_index(c, m, l))]; };
    for (int c = 1; c <= n; ++c)
        for (int cp = 1; cp <= n; ++cp) {
            cplx sum = 0.0;
            for (int m = -l; m <= l; ++m)
                for (int mp = -l; mp <= l; ++mp)
                    sum += std::conj(S(c, m)) * d[static_cast<std::size_t>(lblock_index(l, m, mp))] * S(cp, mp);
            w[static_cast<std::size_t>(lblock_offset(l) + (c - 1) + n * (cp - 1))] = sum;
        }
}

}  // namespace harmonics
