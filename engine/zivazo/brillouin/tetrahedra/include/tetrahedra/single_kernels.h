#pragma once
// Closed-form kernels that integrate one function over one tetrahedron in
// which a quantity x varies linearly between its corner values.  Results are
// corner-weight blocks (I, W2, W3, W4): I the integral of the integrand times
// the volume weight v, W_n that of lambda_n times the integrand (corner 1's
// weight is I - W2 - W3 - W4).  Coinciding corner values are handled by the
// exact limits of the general formulas.

#include <array>
#include <complex>
#include <vector>

namespace tetrahedra {

using Block = std::array<double, 4>;
using BlockC = std::array<std::complex<double>, 4>;

// TTR_LOGINT / TTR_LOGINT2: the block of 1/x.  Values within 1e-8 of zero
// are used as +1e-8; values within 1e-4 of an earlier corner are made equal
// to it.
Block TTR_LOGINT(const std::array<double, 4>& x, double v);
Block TTR_LOGINT2(const std::array<double, 4>& x, double v);

// TTR_EQWGT: the block of 1, (v, v/4, v/4, v/4).
Block TTR_EQWGT(double v);

// TTR_IMRES: the block of 1/(x + i0) with x = Re z - Re E (real part: the
// principal value; imaginary part: -pi times the delta weights).  Y2 is
// cleared.
void TTR_IMRES(const BlockC& e, double v, std::complex<double> z, BlockC& y, BlockC& y2);

// TTR_DOSCORN: delta-function weights w(n) = v <lambda_n delta(E - x)> and
// their sum g, in the corner order of the input.
struct DeltaWeights {
    std::array<double, 4> w{};
    double g = 0.0;
};
DeltaWeights TTR_DOSCORN(const std::array<double, 4>& x, double e, double v);

// TTR_LOGMOM: m[k][c] = integral over [e1, e2] of u^k times entry c of
// TTR_LOGINT(x + u, v), k = 0..nmax, by Simpson's rule on 1000 intervals.
std::vector<Block> TTR_LOGMOM(const std::array<double, 4>& x, double v, double e1, double e2, int nmax);

// TTR_RESWGT: a the block of 1/x, b that of -1/x^2 (guards: three equal
// values within 1e-7 of zero leave b's total and their own b weights 0;
// four equal values within 1e-7 of zero give zeros).
void TTR_RESWGT(const std::array<double, 4>& x, double v, Block& a, Block& b);

// TTR_BINMOM: blocks m = 0..M of the bin integral over [z1, z2] of
// t^m / (t + x), with ln|t + x| regularised as ln sqrt((t + x)^2 + 1e-8).
// M < 0 gives no block.
std::vector<Block> TTR_BINMOM(const std::array<double, 4>& x, double v, double z1, double z2, int m);

// TTR_CINVWGT: the block of 1/d for complex corner values d.
BlockC TTR_CINVWGT(const BlockC& d, double v);

}  // namespace tetrahedra
