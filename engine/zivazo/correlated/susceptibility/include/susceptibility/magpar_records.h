#pragma once
// The magnetic one-centre matrices of the LMTO chi step on the MAGPAR
// file: MAGPAR_WRITE stores the local magnetic operators of the correlated
// shells (kinds 1 and 2 of Dmag) times the head/tail overlaps of their l,
// and MAGPAR_READ contracts the records of the correlated atoms with the
// band coefficients at k (vecb1/vect1) and at k + q (vecb2/vect2) into
// jeyband(p', p, s', s, c, site, kind), p' the state at k + q:
//   <k+q| M |k> = sum conj(Q_H) [HH V_H - HJ V_J] + conj(Q_J) [JJ V_J - JH V_H],
// head coefficients only for orbitals in the basis.

#include "chiq/chi_ovrpar.h"
#include "chiq/magpar_file.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"

#include <functional>
#include <vector>

namespace susceptibility {

struct MagparInput {
    std::vector<int> atom_sort;     // per atom
    std::vector<int> lmaxb, lmaxt;  // per sort
    std::function<bool(int l, int atom, int kappa)> in_basis;
    int first = 1;                  // first band of the window
};

// Sizes of the MAGPAR file of the run.
chiq::MagparSizes magpar_sizes(const ChiArrays& arrays, const MagparInput& in);

// Kinds 1 and 2 of every atom (zeros for atoms without correlated shells).
void MAGPAR_WRITE(chiq::MagparFile& file, const ChiArrays& arrays, const ChiChannels& channels,
                  const chiq::OverlapParameters& overlaps, const MagparInput& in);

// The records of kinds 1 to 3 of the correlated atoms contracted with the
// coefficients of the current k pair.
void MAGPAR_READ(chiq::MagparFile& file, ChiArrays& arrays, const ChiChannels& channels, const MagparInput& in);

}  // namespace susceptibility
