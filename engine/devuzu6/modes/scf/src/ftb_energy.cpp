/*
 * Sums the band energy by giving bandmode's routine the pass's sizes, the state weights and its
 * main-mesh energies.
 */
#include "scf/ftb_energy.h"

namespace devuzu6 {

double FTB_BANDENER(const TbBandPass& pass, const StateWeight& weight) {
    return bandmode::FTB_BANDENER(pass.settings().nspin, pass.settings().norbs, pass.points(MESH_MAIN), pass.states(), weight,
                                  [&pass](int j, int k) { return pass.energy(j, k, MESH_MAIN); });
}

}  // namespace devuzu6
