#pragma once
// The order of the complex bands of the DMFT pass across the zone.  The
// eigenvalues of a non-Hermitian lattice problem come out of the solver in
// no particular order; a tetrahedron k-sum over them needs band n at one
// corner to continue band n at the next.  Along a tree of links between
// neighbouring irreducible k-points the bands of each new point are
// permuted to lie closest to those of the point it is linked from: in small
// overlapping windows of consecutive bands every permutation is tried and
// the one of least summed squared distance kept.

#include "dmft/lattice_pass.h"

#include <span>
#include <vector>

namespace dmft {

// The largest matching window: its H! permutations are all kept in memory.
inline constexpr int kMaxOrderWindow = 9;

// ORD_PERMTAB: the h x h! table of every permutation of 1..h, column by
// column (entry (row, column) at row - 1 + h (column - 1)); the identity is
// the last column.
std::vector<int> ORD_PERMTAB(int h);

// ORD_MATCH: b and j permuted alike so that b lies closest to a, window of
// min(n, w) positions sliding by one; a window whose first entries agree in
// their imaginary parts within eps is left as it is, unless it is the last.
void ORD_MATCH(int n, std::span<const cplx> a, std::span<cplx> b, std::span<int> j, int w, double eps);

// ORD_MATCHCOR: the same on the ncor most damped entries of each list (the
// most negative imaginary parts), the others keeping their relative order.
void ORD_MATCHCOR(int n, std::span<const cplx> a, std::span<cplx> b, std::span<int> j, int w, int ncor, double eps);

// VUR_ORDBND: the window bands of the mesh slots 0..nf ordered along the
// links of the valence mesh, the order kept in the band-order index, the
// band-energy expectations and the projection records permuted with them.
// Nothing happens with hermit on, one k-point, korder none or no links.  A
// window of more than kMaxOrderWindow bands (HUBFILE norder) is refused.
void VUR_ORDBND(PassContext& c, int nf);

// VUR_KPTPOST: the order found by VUR_ORDBND applied to the bands of (k, iw)
// that the post pass has just computed anew, with their pole vectors and,
// in the tight-binding representation, their orbital components.
void VUR_KPTPOST(PassContext& c, int k, int iw);

}  // namespace dmft
