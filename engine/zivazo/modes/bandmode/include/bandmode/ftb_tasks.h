#pragma once
// The post-SCF tasks of the tight-binding loop, bound to the run: the
// optics task of the FtbOpt step and the topology task of the FtbTop step,
// on the band step's kept eigenvectors and the task's k-mesh tables.

#include "bandmode/optics_run.h"
#include "bandmode/zivazo_mode.h"
#include "topology/topfile_writer.h"
#include "topology/topology_task.h"

#include <functional>

namespace tbmodel {
struct FtbRun;
}

namespace bandmode {

// The band step's energies of both meshes and the model's band window, as
// the optics, transport and susceptibility tasks read them.
OpticsBands model_task_bands(const BandModeRun& d, tbmodel::FtbRun& ftb);

// The settings of TOPFILE as the topology drivers (of both methods) read them.
topology::TopologySettings topology_settings(const BandTaskSettings& task);

// The k-mesh tables of the run as both topology drivers read them: the
// signed irreducible point and the group entry of a mesh point, and whether
// a vector is a reciprocal-lattice vector.
struct TopologyMesh {
    std::function<int(int, int, int)> kmeshidx;
    std::function<int(int, int, int)> kmeshgrp;
    std::function<bool(const Vec3&)> lattice_vector;
};
// Fills TOPFILE's path, the task representation of its vectors, the Fermi
// level, the mesh steps and the listing, and returns the mesh tables.
TopologyMesh bind_topology_file(const BandModeRun& d, topology::TopfileInputs& file, double chempot);

// FTB_TOPFLD, then FTB_TOPLNK; true when one of them did its task.
bool ftb_topology_step(zivazo::RunState& run, BandModeRun& data, tbmodel::FtbRun& ftb);

// FTB_OPTICS: the optics task on the band step's kept eigenvectors; true
// when it ran.
bool ftb_optics_step(zivazo::RunState& run, BandModeRun& data, tbmodel::FtbRun& ftb);

// FTB_TRANSP: the transport task on the band step's kept eigenvectors, the
// window with the real-axis self-energy of the DMFT cycle (scheme rea) or
// with the constant broadening of TRAFILE; true when it ran.
bool ftb_transport_step(zivazo::RunState& run, BandModeRun& data, tbmodel::FtbRun& ftb);

}  // namespace bandmode
