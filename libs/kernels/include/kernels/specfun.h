#pragma once
// Special-function kernels shared by the Zorbels module, both engines and the
// band workbench: spherical Bessel, Neumann and Hankel functions, complex
// spherical harmonics (Condon-Shortley phase), the fixed transformation to the
// real cubic harmonics of l <= 3, Wigner rotation matrices and small helpers.
//
// Conventions every local matrix of the suite relies on:
//  * Y(l,m), -l <= m <= l, with Y(l,-m) = (-1)^m conj(Y(l,m)); tables of all
//    Y(l,m) up to lmax are indexed l*l + l + m (ylm_index), from 0.
//  * Cubic harmonics of l <= 3 are numbered i = 1..2l+1 in the order
//      l=0: s;  l=1: x, y, z;  l=2: yz, zx, xy, x2-y2, 3z2-1;
//      l=3: x(5x2-3), y(5y2-3), z(5z2-3), y(x2-z2), z(x2-y2), x(y2-z2), xyz.
//    cubic(i,l) = sum_m T(i,m,l) Y(l,m);  Y(l,m) = sum_i U(m,i,l) cubic(i,l),
//    U(m,i,l) = conj(T(i,m,l)).  Both tables hold 196 complex entries, see
//    trans_index / inv_trans_index.
//  * Rotation matrices are l-blocked: block l starts at wig_block_offset(l);
//    element (m',m) of it lies at (m'+l) + (2l+1)(m+l) (wig_index).  The block
//    is D(m',m) = <Y(l,m')| R |Y(l,m)> for the active rotation R by the angle
//    about the axis (right-hand rule), i.e. exp(-i angle n.L).
//
// Routines that can refuse their input take an `int& flag` last: it is 1 on
// entry and 0 when done, so 1 means refused and nothing else was written.
// Integer arguments that arrive as reals (l, m, i) are rounded to the nearest
// integer with halves away from zero (see real_to_int); engines call the
// overloads that take `int` directly.
//
// The routines keep small caches in thread-local storage (normalisation and
// factorial tables, a copy of T); they only grow.

#include <complex>
#include <span>
#include <string>

namespace kernels {

using Complex = std::complex<double>;

// --- index helpers -----------------------------------------------------------
constexpr int ylm_index(int l, int m) { return l * l + l + m; }
constexpr int ylm_table_size(int lmax) { return (lmax + 1) * (lmax + 1); }

constexpr int wig_block_offset(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }
constexpr int wig_table_size(int lmax) { return (lmax + 1) * (2 * lmax + 1) * (2 * lmax + 3) / 3; }
constexpr int wig_index(int l, int mp, int m) { return wig_block_offset(l) + (mp + l) + (2 * l + 1) * (m + l); }

inline constexpr int trans_table_size = 196;  // 7 x 7 x 4
// T(i, m, l): i = 1..7 fastest, then m = -3..3, then l = 0..3.
constexpr int trans_index(int i, int m, int l) { return (i - 1) + 7 * (m + 3) + 49 * l; }
// U(m, i, l): m = -3..3 fastest, then i = 1..7, then l = 0..3.
constexpr int inv_trans_index(int m, int i, int l) { return (m + 3) + 7 * (i - 1) + 49 * l; }

// Label table of LIB_CUBNAMES: kind 1 cubic, 2 spherical; m fastest, then l.
inline constexpr int cubnames_count = 56;
inline constexpr int cubnames_width = 10;
constexpr int cubnames_index(int m, int l, int kind) { return (m + 3) + 7 * l + 28 * (kind - 1); }

// Rounds a real that stands for an integer: value + 0.5 (value - 0.5 when
// negative) truncated toward zero.  False for NaN or a value outside int.
bool real_to_int(double value, int& n);

// --- spherical Bessel, Neumann and Hankel functions ---------------------------
// j_l(x); refuses l outside 0..20 or x < 0.  The argument is never changed.
void LIB_SPHBES(double l, double x, double& result, int& flag);
void LIB_SPHBES(int l, double x, double& result, int& flag);

// n_l(x)/(2l-1)!! with n_0(x) = cos x / x; refuses l outside 0..20 or x <= 0.
void LIB_NEUMANS(double l, double x, double& result, int& flag);
void LIB_NEUMANS(int l, double x, double& result, int& flag);

// k_l(x)/(2l-1)!! with k_0(x) = exp(-x)/x; refuses l outside 0..20 or x <= 0.
void LIB_HANKELS(double l, double x, double& result, int& flag);
void LIB_HANKELS(int l, double x, double& result, int& flag);

// --- spherical and cubic harmonics --------------------------------------------
// N(l,m) at ylm_index for l <= lmax (table >= ylm_table_size(lmax)); nothing
// when lmax < 0.  N(l,m) = s sqrt((2l+1)/(4pi) (l-|m|)!/(l+|m|)!), s = (-1)^m
// for m > 0 and 1 otherwise.
void LIB_LMCOEF(int lmax, std::span<double> table);

// Real solid-harmonic polynomials R(l,m) at ylm_index (any vector, not only
// unit ones): R(l,m) = r^l P(l,|m|)(cos theta) cos(m phi) for m >= 0 and
// r^l P(l,|m|)(cos theta) sin(|m| phi) for m < 0.
void LIB_RLMPOLY(double x, double y, double z, int lmax, std::span<double> table);

// Y(l,m) of the unit vector (x,y,z) for l <= lmax at ylm_index.
void LIB_YLMTAB(double x, double y, double z, int lmax, std::span<Complex> table);

// |Y(l,m)| in the direction of (x,y,z); refuses l < 0 or |m| > l.  A vector of
// length <= 1e-10 gives 1/sqrt(4pi) for l = 0 and 0 otherwise.
void LIB_SPHYLMVAL(double l, double m, double x, double y, double z, double& result, int& flag);

// Cubic harmonic i of moment l in the direction of (x,y,z); refuses l outside
// 0..3 or i outside 1..2l+1.
void LIB_CUBYLMVAL(double l, double i, double x, double y, double z, double& result, int& flag);

// --- rotations ------------------------------------------------------------------
// Writes block l of an l-blocked table (size >= wig_table_size(l)) with the
// rotation by `angle` about `axis`, times (-1)^l when |inv| > 1e-10.  An axis
// with |x|, |y| <= 1e-10 counts as +z (z >= 0) or -z.  Found through the
// eigenvectors of n.L, the block is unitary to about 1e-14 at every order
// (checked up to l = 60); its cost grows as l^3.
void LIB_WIGMAT(std::span<const double, 3> axis, double angle, int l, double inv, std::span<Complex> table);

// Re D(m',m) of moment l; refuses l < 1, |m'| > l or |m| > l, and l > 40
// (a single value costs the whole block of order 2l + 1).
void LIB_SPHWIGVAL(double l, double mp, double m, double x, double y, double z, double angle, double inv,
                   double& result, int& flag);

// Re <cubic i'| R |cubic i> of moment l; refuses l outside 1..3 or i', i
// outside 1..2l+1.  For l = 1 this is the ordinary vector rotation matrix.
void LIB_CUBWIGVAL(double l, double ip, double i, double x, double y, double z, double angle, double inv,
                   double& result, int& flag);

// Rotates (x,y,z) with M, the l = 1 block (m = -1,0,1) of LIB_WIGMAT for a
// rotation R: mode 2 gives R v, mode 1 gives R^-1 v.  A vector of length
// <= 1e-10 gives (0,0,0).  Any other mode throws std::invalid_argument.
void LIB_ROTVEC(double x, double y, double z, double& xr, double& yr, double& zr, std::span<const Complex> M,
                int mode);

// out = M^T v (no conjugation); M is 3 x 3 with the first index fastest.
void LIB_MTVEC(std::span<const Complex> v, std::span<const Complex> M, std::span<Complex> out);
// out = conj(M) v (element-wise conjugate, not transposed).
void LIB_CONJMVEC(std::span<const Complex> v, std::span<const Complex> M, std::span<Complex> out);

// --- fixed tables -------------------------------------------------------------------
void LIB_SPH2CUB(std::span<Complex> table);  // all of T (196 entries)
void LIB_CUB2SPH(std::span<Complex> table);  // all of U (196 entries)
// One block of size (2l+1)^2 for l = 1, 2, 3.  direction 1: block(m,i) =
// U(m,i,l), m fastest; direction 2: block(i,m) = T(i,m,l), i fastest; any
// other direction leaves the block untouched.
void LIB_TRANSP(std::span<Complex> block, int direction);
void LIB_TRANSD(std::span<Complex> block, int direction);
void LIB_TRANSF(std::span<Complex> block, int direction);
void LIB_SPH2CUB_F(std::span<Complex> block, int direction);  // the l = 3 block, as LIB_TRANSF

// Fills all 56 labels (each exactly cubnames_width characters) at cubnames_index.
void LIB_CUBNAMES(std::span<std::string> labels);

// --- small helpers ----------------------------------------------------------------------
// 3*5*...*k with k = n for odd n and n-1 for even n; 1 when n <= 2.
double LIB_DFACT(int n);
// table[k] = k! for k = 0..n (table size >= n+1); table[0] = 1 also for n <= 0.
void LIB_FACTAB(std::span<double> table, int n);
// P = A B for (2l+1) x (2l+1) complex matrices, first index fastest; nothing
// when l < 0.  P may be the same storage as A or B.
void LIB_LBLKMUL(std::span<const Complex> A, std::span<const Complex> B, std::span<Complex> P, int l);
// P = A B for 2 x 2 complex matrices, first index fastest.
void LIB_CMUL2(std::span<const Complex> A, std::span<const Complex> B, std::span<Complex> P);

}  // namespace kernels
