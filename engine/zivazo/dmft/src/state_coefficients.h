#pragma once
// The head and tail coefficients of states of the lattice Green function at
// one k-point and slot in the LMTO basis: right heads and tails, and their
// left partners (the conjugate left vector, as the band pass's conjugated
// coefficients), per (lm, atom, tail energy, orbital spin).  A window pole
// combines the band-pass states of the window with the columns of OMAT
// (right) and HMAT (conjugate left); a state outside the window is the
// band-pass state itself.

#include "dmft/occupation_weights.h"
#include "dmft/sphere_sums.h"

#include <vector>

namespace dmft {

struct StateCoefficients {
    int nlmb = 0, nlmv = 0, natom = 0, nkap = 1;
    std::vector<int> states;  // band-spin index of each kept state
    std::vector<StateWeights> weights;
    std::vector<cplx> head_r, head_l, tail_r, tail_l;

    std::size_t block(int atom, int kappa, int sigma, int q) const {
        return static_cast<std::size_t>((atom - 1) + natom * ((kappa - 1) + nkap * ((sigma - 1) + 2 * q)));
    }
    cplx* head(std::vector<cplx>& v, int atom, int kappa, int sigma, int q) { return &v[static_cast<std::size_t>(nlmb) * block(atom, kappa, sigma, q)]; }
    cplx* tail(std::vector<cplx>& v, int atom, int kappa, int sigma, int q) { return &v[static_cast<std::size_t>(nlmv) * block(atom, kappa, sigma, q)]; }
};

// The coefficients of `states` (band-spin indices) from the band-pass
// coefficients the caller has read for the k-point.  With `bare` the heads
// are those of the bare representation (CLMBD), which the plane-wave
// expansions take, in place of the screened ones (CLMB).
StateCoefficients pole_coefficients(PassContext& c, const SphereSumInputs& in, std::vector<int> states, bool bare = false);

}  // namespace dmft
