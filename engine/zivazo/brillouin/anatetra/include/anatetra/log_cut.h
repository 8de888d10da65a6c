#pragma once
// Where a logarithm or dilogarithm along a real interval [lo, hi] crosses its
// branch cut, so that the closed-form term integrals can continue the
// principal value.
//
// Kinds (w(x) with P(x) = P0 + x P1, Q(x) = Q0 + x Q1):
//   "PLOG" log P          cut along the negative real axis
//   "PDIL" Li2(P)         cut along the real axis beyond 1
//   "RLOG" log(P/Q)       cut along the negative real axis
//   "RDIL" Li2(P/Q)       cut along the real axis beyond 1
//   "WLOG" log P - log Q against log(P/Q)
// For the first four, on [b[0], r[0]] w has crossed its cut once (crossings
// 1, the sub-interval runs from the crossing to hi) or lies between two
// crossings (crossings 2), and direction[0] is the sign of Im w there; the
// logarithm continued from lo is the principal value minus 2 pi i direction
// on the sub-interval.  For "WLOG", log P - log Q = log(P/Q) + 2 pi i
// direction[j] on [b[j], r[j]] and the two are equal elsewhere (crossings 0).
// p is the closeness tolerance (P against Q, critical points, lengths), q the
// snapping and trimming distance: interior ends move inwards by q, a
// sub-interval of length <= 2.01 q shrinks to its midpoint.  A "WLOG"
// sub-interval of length <= length is dropped (length < 0: p).
// diag 0: settled; -2/-4/-3/-5: "PLOG"/"PDIL"/"RLOG"/"RDIL" undecidable
// (the argument touches the real axis at a test point); 1 a degenerate
// denominator or a zero imaginary part at a test point; 2 and 3 "WLOG" sign
// patterns that cannot be classified; -1 "WLOG" with more than two
// sub-intervals (count 3).  With diag not 0 nothing is trimmed.

#include <array>
#include <complex>
#include <string_view>

namespace anatetra {

struct CutCrossing {
    int count = 0;
    std::array<double, 2> b{};
    std::array<double, 2> r{};
    std::array<int, 2> direction{};
    int crossings = 0;
    int diag = 0;
};

void TET_LOGCUT(std::complex<double> P0, std::complex<double> P1, std::complex<double> Q0, std::complex<double> Q1,
                double lo, double hi, double p, double q, std::string_view kind, CutCrossing& out,
                double length = -1.0);

// The "WLOG" branch; P0 and Q0 as TET_LOGCUT passes them (snapped to 1
// within q).  Leaves the trimming to TET_LOGCUT.
void TET_LOGCUTW(std::complex<double> P0, std::complex<double> P1, std::complex<double> Q0,
                 std::complex<double> Q1, double lo, double hi, double p, double q, CutCrossing& out,
                 double length = -1.0);

}  // namespace anatetra
