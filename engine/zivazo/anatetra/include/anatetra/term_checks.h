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

#include <iosfwd>

namespace anatetra {

void TET_CHECKP(std::ostream& out);
// TET_ANACHECK: one fixed pair of resolvents through TET_ANAWGT with the
// closed form ("Analytical  =") and the corner rule ("Numerical   =").
void TET_ANACHECK(std::ostream& out);
void TET_CHECKGRID(std::ostream& out);

// TET_CHECKGRID on the first `moduli` moduli and `phases` phases of each
// grid axis (3 and 7 for the full grid), for shorter runs.
void check_grid(std::ostream& out, int moduli, int phases);

}  // namespace anatetra
