#pragma once
// CHI_BLOCHQ: the susceptibility records of one (q, omega) averaged over
// the little group of q.  The band sums ran over the irreducible points
// and the classes of the star of q only; each operation of the little
// group carries the four orbital indices of a record through its rotation
// of the harmonics, moves the atoms onto their images and attaches the
// Bloch phase of the image positions.

#include "chi_tb/chi_sums.h"

namespace devuzu6 {

struct ChiSymmetrisation {
    const ChiPairs* pairs = nullptr;
    const tbmodel::ModelBasis* basis = nullptr;
    const std::vector<ChiOperation>* operations = nullptr;  // the group, from 1
    std::vector<int> little_group;                          // the operations that keep q
    Vec3 q{};                                               // units 2 pi / a
    int nspin = 1, norbs = 1;
};

void CHI_BLOCHQ(ChiRecords& rec, const ChiSymmetrisation& s, int iq, int iw);

}  // namespace devuzu6
