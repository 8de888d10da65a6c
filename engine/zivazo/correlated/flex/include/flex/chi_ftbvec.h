#pragma once
// CHI_FTBVEC: the tight-binding twin of CHI_LMTVEC.  The stored
// eigenvectors of k-point i and of its partner are spread from the
// orbital rows of the tight-binding basis onto (lm, atom, spin component)
// and carried by their group elements into vecb1 (at k) and vecb2 (at the
// partner): the same carry as the LMTO sets, without tail functions.
// Shells that are not in the tight-binding basis or not correlated are
// zero afterwards.

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_lmtvec.h"

#include <functional>
#include <vector>

namespace flex {

struct FtbvecInput {
    // The carry's tables: atom sorts, lmaxb (and lmaxt = lmaxb) per sort,
    // nlmh = (lmxb + 1)^2 of the arrays, nbrec the bands per spin, the
    // shell filter (in the basis and correlated), the k-points, the group
    // and the q set-up (partner point and element of each (k, element)).
    susceptibility::LmtvecInput carry;
    int norbtb = 0;            // orbitals of the basis per spin component
    std::vector<int> orbidx;   // row of orbital lm of atom a: (lm - 1) + nlmh (a - 1)
    // Record k: the items in the stored order, for each band b and spin s
    // the NORBTB coefficients of spin component s (norbs 1) or of both
    // components in turn (norbs 2).
    std::function<void(int k, std::vector<susceptibility::cplx>& items)> read;
};

// CHI_FTBVEC(i, c, lk, lkq): c the element of the class (KCLSOP(1, ik));
// lk != 0 builds vecb1 from record i; lkq 1 takes the partner record and
// element from the q set-up, 2 the record KPNTQ with element 1 ("<CHI_FTBVEC>::
// KPNTQ=0" when it is 0), any other value builds no vecb2.  A set that is
// not built has its basis moments cleared.
void CHI_FTBVEC(int i, int c, int lk, int lkq, const FtbvecInput& in, susceptibility::ChiArrays& arrays);

}  // namespace flex
