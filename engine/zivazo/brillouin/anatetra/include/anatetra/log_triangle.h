#pragma once
// TET_WLOGINT: integrals over the unit triangle T = {x, y >= 0, x + y <= 1}
// of a logarithm over a linear function,
//   out[0] = int_T log L / D,  out[1] = int_T y log L / D,
//   out[2] = int_T x log L / D,
// L = z1 + z2 x + z3 y (principal logarithm), D = z4 + z5 x + z6 y.
// method 'W' the closed form (a series in D's or in L's slopes when one
// varies little, else the reduction to edge integrals of the term
// selector), 'N' Simpson's rule in x over the term selector's log-over-linear
// moments in y (a reference).  D is scaled by its constant term (or largest
// slope) and L divided by |z1| (by z1 itself when D has no constant term);
// the results are scaled back.
// error: 1 a vanishing denominator, 101 Im L changes sign over T (the
// logarithm would cross its cut; also Im L/z1 when D has no constant term;
// also L nearly proportional to D, where the reduction is ill-conditioned),
// else a callee's error; the outputs are then
// not to be used.  kase: the reduction's sub-case (1 both y-slopes, 2 L
// independent of y, 3 D independent of y, 5 neither) or the moment routine's;
// 9 for sub-case 1 taken unchecked where the resultant z6 L - z3 D vanishes
// near the segment x in [0, 1] and the order with x and y exchanged could not
// check it (where it can and disagrees, the face is refused with 101), and
// for a face whose D hardly varies along y, taken with x and y exchanged
// (better conditioned), where the exchanged order is refused and the order
// as given stands: a caller that can should confirm such a value by another
// route.
// No second result set is formed (nothing asks for one).

#include <array>
#include <complex>
#include <iosfwd>

namespace anatetra {

void TET_WLOGINT(std::complex<double> z1, std::complex<double> z2, std::complex<double> z3,
                 std::complex<double> z4, std::complex<double> z5, std::complex<double> z6,
                 std::array<std::complex<double>, 3>& out, double tol2, double eps, char method, int& kase,
                 int& error);

// Sweeps the twelve grid indices of the diagnostic (54000 sets, one line
// each) and compares, for each, the closed form with the Simpson twin on one
// fixed set whose denominator vanishes along x = 0 where the logarithm does
// (z1 = 1, z2 = -0.14072134705503 + 0.01i, z5 = -0.005, the others 0):
// differences above 1e-6 print both values; at the end, for the cases 1..7,
// whether the closed form met each.
void TET_WLOGTEST(std::ostream& out);

}  // namespace anatetra
