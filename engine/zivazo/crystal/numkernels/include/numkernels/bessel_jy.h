#pragma once
// Bessel functions of the first and second kind of integer order, J_n(x) and
// Y_n(x) with their derivatives, for n = 0..nord of one real argument: orders
// 0 and 1 from polynomial and asymptotic approximations, J_n by forward
// recurrence when nord < 0.9 x and otherwise by backward recurrence from a
// starting order chosen for about 15 significant digits, Y_n by forward
// recurrence.

#include <span>

namespace numkernels {

// nmax (out): the highest order computed, nord or the starting order of the
// backward recurrence when that is smaller; bj, dj, by, dy (each at least
// nord + 1 long) receive orders 0..nmax only.
// x < 1e-100 (but not negative) is taken as 0: J_0 = 1, J_1' = 0.5, every
// other J and J' zero, Y = -1e300 and Y' = 1e300.  A negative x (or NaN), for
// which Y_n is not real, stops the run; so does nord < 0 or a short array.
void LIB_BESSJY(int nord, double x, int& nmax, std::span<double> bj, std::span<double> dj, std::span<double> by,
                std::span<double> dy);

}  // namespace numkernels
