#pragma once
// The real coefficient matrix between the relativistic states |j, mj> of a
// shell of orbital moment l and its spin-orbitals |m, spin>: the
// Clebsch-Gordan coefficients of coupling l with spin 1/2.
//
// Rows r = 1..4l+2: j = l - 1/2 with mj = -j..j (none for l = 0), then
// j = l + 1/2 with mj = -j..j.  Columns c: spin up m = -l..l, then spin down
// m = -l..l.  Stored by columns (element (r, c) at (r-1) + (4l+2)(c-1)).

#include <vector>

namespace devuzu6 {

// Q(r, c), the coefficient of spin-orbital c in state r.
std::vector<double> IMP_JMJMAT(int l);

// The transpose, Qt(c, r) = Q(r, c).
std::vector<double> IMP_JMJMAT_T(int l);

}  // namespace devuzu6
