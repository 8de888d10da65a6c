#pragma once
// The spin-orbit term ξ(r) l·s of the one-centre records: radial integrals
// of the augmented functions with (2/c²)·r·dV/dr over the squared
// relativistic mass, times the matrix elements of l·s between complex
// harmonics with spin.

#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"

#include <vector>

namespace potpar {

// Matrix elements of l·s for l = 0..lmax: entry (L, s1, s2) with L from 0
// (l(l+1)+m) and spins 0 (up), 1 (down) is the element between the bra
// (l, m + s1 − s2, s1) and the ket (l, m, s2).
struct LsTable {
    int lmax = -1;
    std::vector<double> v;
    double operator()(int L, int s1, int s2) const { return v[static_cast<std::size_t>(L + (lmax + 1) * (lmax + 1) * (s1 + 2 * s2))]; }
};
LsTable make_ls_table(int lmax);

// Adds the spin-orbit term to every record of the panel (norbs = 2 only),
// once: a second call on the same records changes nothing.
void BND_ORBPAR(const StageContext& ctx, OneCentreRecords& records, int ipan);

}  // namespace potpar
