#pragma once
// One run of the transport task on the bands of a band step: the chemical
// potential (the DMFT cycle's, or the Fermi level on the task's tetrahedron
// mesh), the transport band selection around it, the task's data, and
// TRAFILE, with the method's window problem at every frequency of the
// transport mesh, its state vectors and its basis velocities.

#include "bandmode/optics_run.h"
#include "transport/transport_driver.h"

#include <optional>

namespace bandmode {

struct TransportBands {
    OpticsBands bands;               // the band step's energies on both meshes
    std::optional<double> chempot;   // the DMFT cycle's; else the Fermi level found
    int ibbot = 1, ibtop = 0;        // the window that feels the self-energy
    int hermit = 0, keysum = 0;
    // The window problem at (k, frequency index of the transport mesh).
    std::function<void(int k, int iw, std::span<transport::cplx> h, std::span<transport::cplx> o)> matrices;
    transport::StateVectors vectors;
    // The basis velocity matrix of point k (ndimf x ndimf x 3 components).
    std::function<std::vector<transport::cplx>(int k)> velocity;
};

// The window problem of plain bands with a constant broadening: every band
// is in the window and every energy of the table gets -i damping.
void broadened_bands(TransportBands& b, double damping);

class RealAxisWindow;

// The window problem of the real-axis DMFT scheme: HUBFILE's band window
// with the self-energy of each point of its mesh, which must be the
// transport mesh, at the DMFT cycle's chemical potential; TRAFILE's damtra
// adds -i damtra to every window state.  `window` outlives the task.
void real_axis_bands(TransportBands& b, RealAxisWindow& window, const BandModeRun& d, const char* routine);

// TRA_ALLOCATE "A" to "D" with TRAFILE written.
void run_transport_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const TransportBands& b);

}  // namespace bandmode
