/*
 * Integrates phonon modes over a mesh by handing them to the band integrator as a single spin with
 * one orbital and occupancy 1. The same grid and the same frequencies fill both mesh roles, and
 * the resulting count is returned.
 */
#include "tetrahedra/phonon_integration.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

namespace tetrahedra {

LevelCount TTRINT(double E, int flag, const TetraGrid& grid, const CellCorners& corners, int bzint,
                  const PhononModes& modes, BandWeights& weights) {
    // One mesh serves as both the tetrahedron and the weights mesh.
    BandPassMeshes meshes;
    meshes.coarse = grid;
    meshes.fine = grid;
    meshes.corners = corners;
    BandPassSettings settings;
    settings.bzint = bzint;
    settings.nspin = 1;
    settings.norbs = 1;
    settings.occupancy = 1.0;
    BandPassBands bands;
    bands.nband = modes.nmodes;
    bands.on_weights_mesh = {modes.omega, modes.nmodes};
    bands.on_tetrahedron_mesh = {modes.omega, modes.nmodes};
    // The integrator gets views of omega, so the size is checked before the call: 6 modes on 100
    // points need 600 values.
    if (modes.omega.size() < static_cast<std::size_t>(modes.nmodes) * static_cast<std::size_t>(grid.points))
        engine::stop_in("TTRINT", {"The phonon frequencies do not cover every point of the mesh."});
    const LevelCount count = BND_TTRINT(E, 1, meshes, settings, bands, weights);
    // Only flag 0 prints the line; the weights and the count do not depend on it.
    if (flag == 0)
        engine::write_line(" OMG,TOS,DOS== " + kernels::format_G(E, 14, 7) + " " + kernels::format_G(count.tos, 14, 7) +
                           " " + kernels::format_G(count.dos, 14, 7));
    return count;
}

}  // namespace tetrahedra
