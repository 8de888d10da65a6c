#pragma once
// The band sums of states that are not the band pass's own: every state
// given by its head and tail coefficients in the LMTO basis, right and left
// (the left ones as the band pass's conjugated coefficients), with its
// occupation and Fermi-level weights and its energy.  The post pass of the
// DMFT step forms its states from the band-pass states of a window; the
// older engine's final pass from the poles of its k-matrices.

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
    // Room for the states' coefficients, all zero.
    void allocate();
};

// The one-centre sums of the states of point k: the density-matrix records
// of every atom, the energy moments (with energy[q] of state q), the
// Fermi-level sums and the panel totals of the valence panel.  A state's
// spin is (states[q] - 1) mod nspin + 1.
void add_state_sphere_sums(const SphereSumInputs& in, int nspin, int norbs, StateCoefficients& sc,
                           const std::vector<double>& energy);

// The interstitial sums of the same states, from their heads in the
// screened representation (`screened`, laid out as `sc`), with their
// occupation weights.  Nothing without plane waves.
void add_state_plane_waves(int k, const SphereSumInputs& in, int nspin, StateCoefficients& screened);

}  // namespace dmft
