/*
 * Gathers the sizes, band range and settings of a band pass into one value, with energies and
 * k-points left as lookups.
 */
#include "results/result_bands.h"

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

ResultBands result_bands(const TbBandPass& pass) {
    ResultBands b;
    b.nspin = pass.settings().nspin;
    b.norbs = pass.settings().norbs;
    b.nb = pass.n();
    b.first = pass.first_band();
    b.last = pass.last_band();
    b.nk = pass.points(MESH_MAIN);
    // Both lookups hold pass by reference, so it must outlive the returned value.
    b.energy = [&pass](int j, int k) { return pass.energy(j, k, MESH_MAIN); };
    b.kpoint = [&pass](int k) { return pass.settings().kmain[at(k - 1)]; };
    b.projections = pass.settings().projections;
    return b;
}

}  // namespace devuzu6
