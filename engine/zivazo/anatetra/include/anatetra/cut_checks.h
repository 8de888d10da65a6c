#pragma once
// Sweeps that check the series regions and the "WLOG" crossings on grids of
// coefficients; diagnostics only (the developer program anatetra_check runs
// them).  Each writes one line of grid indices per coefficient set, and a
// line for every sampled point where a result is wrong:
//   TET_SERIESTEST  |a0|, |b0| in 0.1 + k 4.9/6, |a1|, |b1| in k 5/6, phases
//                   -pi + k pi/3 (k = 0..6, 7^8 sets); each segment of
//                   TET_SERIES on [0, 1] sampled at 21 points against its
//                   label ("Label mismatch").
//   TET_LOGCUTTEST  moduli 0.5, 1, 2 and the seven phases -pi + k pi/3 of
//                   P0, P1, Q0, Q1 (3^4 7^4 sets), perturbed by ANA_SIMPLEX;
//                   Arg P - Arg Q - Arg(P/Q) at 101 points against the
//                   returned sub-intervals ("Failure within interval",
//                   "Failure outside interval").
// series_test and logcut_test run the first `moduli` moduli and `phases`
// phases of each axis, for shorter runs.

#include <iosfwd>

namespace anatetra {

void TET_SERIESTEST(std::ostream& out);
void TET_LOGCUTTEST(std::ostream& out);

// Both return the number of failures they reported.
int series_test(std::ostream& out, int moduli, int phases);
int logcut_test(std::ostream& out, int moduli, int phases);

}  // namespace anatetra
