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

#include <array>
#include <iosfwd>

namespace anatetra {

void TET_SERIESTEST(std::ostream& out);
void TET_LOGCUTTEST(std::ostream& out);

// Both return the number of failures they reported.
int series_test(std::ostream& out, int moduli, int phases);
int logcut_test(std::ostream& out, int moduli, int phases);

// Calls f(m) for every index set of the eight-fold grid of the self-checks:
// m[0..3] run over `moduli` values, m[4..7] over `phases`, the last fastest.
template <class F>
void sweep_grid(int moduli, int phases, F&& f) {
    std::array<int, 8> m{};
    for (m[0] = 0; m[0] < moduli; ++m[0])
        for (m[1] = 0; m[1] < moduli; ++m[1])
            for (m[2] = 0; m[2] < moduli; ++m[2])
                for (m[3] = 0; m[3] < moduli; ++m[3])
                    for (m[4] = 0; m[4] < phases; ++m[4])
                        for (m[5] = 0; m[5] < phases; ++m[5])
                            for (m[6] = 0; m[6] < phases; ++m[6])
                                for (m[7] = 0; m[7] < phases; ++m[7]) f(m);
}

}  // namespace anatetra
