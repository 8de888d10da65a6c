/*
 * Copies the settings, integration energies and main-mesh k-points of a band pass into one
 * ChiBands, whose basis pointer leads into the pass's model, which must outlive it.
 */
#include "chi_tb/chi_bands.h"

namespace devuzu6 {

ChiBands chi_bands(const TbBandPass& pass, const TbIntegration& in) {
    ChiBands b;
    b.nspin = pass.settings().nspin;
    b.norbs = pass.settings().norbs;
    b.nbnd = pass.last_band();
    b.bands = integration_bands(pass, in);
    b.nk_main = pass.points(MESH_MAIN);
    b.nk_weight = pass.points(MESH_WEIGHT);
    for (int ik = 1; ik <= b.nk_main; ++ik) b.kpoints.push_back(pass.kpoint(ik, MESH_MAIN));
    b.basis = &pass.model().basis;
    return b;
}

}  // namespace devuzu6
