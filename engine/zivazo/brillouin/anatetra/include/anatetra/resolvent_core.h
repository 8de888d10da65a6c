#pragma once
// TET_RESCORE: the four moments over the reference tetrahedron
// T0 = {x, y, z >= 0, x + y + z <= 1} of 1/(u v), u = A - D1 x - D2 y - D3 z,
// v = B - F1 x - F2 y - F3 z, with A = z1 - E1, B = z2 - E2:
//   M[0] = int 1/(u v), M[1], M[2], M[3] the same times x, y, z.
// A double power series when every slope is at most 0.1 of its constant
// (truncated at about 1e-10); otherwise partial fractions in x reduce it to
// log-over-linear integrals on the faces x = 0 and x + y + z = 1 (cases 1, 2,
// 3, and 0 for the two variants whose denominator has one slope), or, when a
// factor does not depend on x, to face integrals of the other (cases 5, 6),
// or, when neither does, to one-dimensional term integrals in z (cases 7 to
// 11).  status: 0, a callee's error, or 99 for an input or result that is
// not finite; M is zero unless the evaluation succeeded.  tol2 the
// degeneracy tolerance (1e-6), tolp the product tolerance (1e-9), eps the
// zero tolerance.  unchecked (when given) is set when a face integral came
// out unchecked (its case 9): the moments should then be confirmed by
// another numbering of the corners.

#include <array>
#include <complex>

namespace anatetra {

void TET_RESCORE(std::complex<double> z1, std::complex<double> E10, std::complex<double> D1,
                 std::complex<double> D2, std::complex<double> D3, std::complex<double> z2,
                 std::complex<double> E20, std::complex<double> F1, std::complex<double> F2,
                 std::complex<double> F3, double tol2, double tolp, double eps, std::array<std::complex<double>, 4>& M,
                 int& kase, int& status, bool* unchecked = nullptr);

}  // namespace anatetra
