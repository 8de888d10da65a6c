#pragma once
// The Energy step of the older tight-binding loop: the band energy of the
// band pass's occupation weights (FTB_BANDENER) and the shared test of the
// total (FTB_ENERGY).

#include "bandmode/ftb_energy.h"
#include "scf/ftb_density_matrix.h"
#include "tbbands/tb_band_pass.h"

namespace devuzu6 {

// The band energy of the weights over the states of the main mesh.
double FTB_BANDENER(const TbBandPass& pass, const StateWeight& weight);

using bandmode::TightBindingEnergy;

}  // namespace devuzu6
