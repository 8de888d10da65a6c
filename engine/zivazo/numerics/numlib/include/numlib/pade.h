#pragma once
// Pade continuation of a complex function known at a set of complex points
// (in practice Matsubara frequencies): the continued-fraction coefficients
// through the points, its value anywhere, and its pole form through 2N
// points, sum_i R_i/(z - P_i).

#include <complex>
#include <span>
#include <string>

namespace numlib {

// Status of LIB_PADECOF and LIB_PADE.
inline constexpr int kPadeOk = 0;
inline constexpr int kPadeRefused = 1;            // N outside 1..99 (the root finder's degrees)
inline constexpr int kPadeCoincidingPoints = 2;   // two of the points are equal
inline constexpr int kPadeZeroIntermediate = 3;   // a level of the recurrence vanished
inline constexpr int kPadeZeroLeading = 4;        // the denominator's leading coefficient c_N is 0
inline constexpr int kPadeRootsFailed = 5;        // the root finder lost a root of the denominator

// The reason of a status other than kPadeOk, for messages.
std::string pade_status_text(int status);

// LIB_PADECOF: on entry a(1..m) holds the values u_k at the points z_k, on
// return the coefficients a_k of the continued fraction
// a_1/(1 + a_2 (z - z_1)/(1 + ... a_m (z - z_(m-1)))) through all of them.
// g: m x m scratch (first index fastest).  m < 1 changes nothing.  Returns
// the status: a coinciding pair of points or a vanishing level stops the
// recurrence and leaves a partly overwritten.
int LIB_PADECOF(std::span<std::complex<double>> a, std::span<const std::complex<double>> z,
                std::span<std::complex<double>> g, int m);

// LIB_PADEVAL: the continued fraction of the coefficients a(1..m) through
// the points z(1..m) at the point x, from its convergents scaled against
// overflow.
std::complex<double> LIB_PADEVAL(std::complex<double> x, std::span<const std::complex<double>> z,
                                 std::span<const std::complex<double>> a, int m);

// LIB_PADE: the approximant through the 2n points (z, u) in pole form, poles
// p(1..n) (the roots of the denominator, in the root finder's order) and
// residues r(1..n).  z and u are left unchanged.  Returns the status; on a
// status other than kPadeOk p and r are not meaningful.
int LIB_PADE(std::span<const std::complex<double>> z, std::span<const std::complex<double>> u,
             std::span<std::complex<double>> p, std::span<std::complex<double>> r, int n);

// LIB_PADERES: residues r(1..n) of A(z)/(c prod_j (z - p_j)), A(z) =
// sum_k alpha_k z^k (k = 0..n-1).
void LIB_PADERES(int n, std::span<const std::complex<double>> alpha, std::span<const std::complex<double>> p,
                 std::complex<double> c, std::span<std::complex<double>> r);

}  // namespace numlib
