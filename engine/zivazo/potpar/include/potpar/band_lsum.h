#pragma once
// The l-resolved weight of one eigenstate inside the spheres, per pair of
// tail energies: the one-centre part of its norm, split by sort and l.

#include "potpar/parameter_arrays.h"
#include "potpar/stage_input.h"

#include <functional>

namespace potpar {

// The one-centre coefficients of one eigenstate for one orbital spin, every
// index from 1: `head`(lm, atom, kappa) of the basis orbitals (heads) and
// `tail`(lm, atom, kappa) of the one-centre expansion of the tails.
struct StateCoefficients {
    std::function<cplx(int lm, int atom, int kappa)> head, tail;
};

// LIB_BANDLSUM: calls put(l, sort, k1, k2, w) for every sort with lmaxt ≥ 0
// (sort from 1), l = 0..lmaxt and k1, k2 = 1..nkap of panel `ipan` (from 1)
// with the weight of the state on the orbitals of tail energies k1 and k2,
// summed over m and the atoms of the sort, per atom of the sort.  `sigma`
// (from 1) is the orbital spin whose radial functions are used; the
// overlaps are the spin-diagonal sphere integrals of the panel.
void LIB_BANDLSUM(const OrbitalSetup& setup, const ParameterArrays& arrays, int ipan, int sigma,
                  const StateCoefficients& c, const std::function<void(int l, int sort, int k1, int k2, cplx w)>& put);

}  // namespace potpar
