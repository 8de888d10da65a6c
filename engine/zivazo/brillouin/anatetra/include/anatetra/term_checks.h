#pragma once
// Self-checks of the term evaluators through the dispatcher, as a run calls
// it; diagnostics only (the developer program anatetra_check runs them).
//   TET_CHECKP     one fixed dilogarithm input with codes T, W and N side by
//                  side.
//   TET_CHECKGRID  every sub-code of "QRTILPM" with codes T and N over a grid
//                  of complex coefficients (moduli 1, 5.5, 10 for p1, p3 and
//                  0, 0.25, 0.5 for p2, p4, seven phases each: 194 481 sets),
//                  reporting each moment on which they differ by more than
//                  1e-5, the error flags, and which case numbers the grid met.
//                  Long-running.

#include <array>
#include <iosfwd>

namespace anatetra {

void TET_CHECKP(std::ostream& out);
// TET_ANACHECK: one fixed pair of resolvents through TET_ANAWGT with the
// closed form ("Analytical  =") and the corner rule ("Numerical   =").
void TET_ANACHECK(std::ostream& out);
void TET_CHECKGRID(std::ostream& out);

// TET_ANATEST: the closed form of TET_RESINT against its corner rule over a
// fixed grid of normalised resolvent pairs u = A - D.r, v = B - F.r (the
// grid and its reasons are beside the routine): one line of sixteen indices
// per set; where the two differ by more than 1e-5 in M(0), M(1) or M(2) (not
// for case 3), the case and all four moments by both methods; the sweep
// stops after the 101st such set, and the index lists of the first 100 go to
// `failures` (100 records, zero beyond those found); at the end which case
// numbers 0..11 the grid met.
void TET_ANATEST(std::ostream& out, std::ostream& failures);

// TET_ANATEST with index i running from 0 to counts[i] (each at most 3),
// for shorter runs.
void anatest_grid(std::ostream& out, std::ostream& failures, const std::array<int, 16>& counts);

// TET_CHECKGRID on the first `moduli` moduli and `phases` phases of each
// grid axis (3 and 7 for the full grid), for shorter runs.
void check_grid(std::ostream& out, int moduli, int phases);

}  // namespace anatetra
