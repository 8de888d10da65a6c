#pragma once
// One run of the optics task on the bands of a band step, for the
// tight-binding and the LMTO methods alike: the Fermi level and its DOS
// weights on the task's tetrahedron mesh, the task's data, the OPTFILE
// inputs, and the k-point loop with the method's velocity matrices.

#include "bandmode/zivazo_mode.h"
#include "bands/band_table.h"
#include "optics/optfile_writer.h"
#include "optics/optics_task.h"
#include "tetrahedra/band_pass.h"

#include <functional>
#include <span>
#include <utility>

namespace bandmode {

struct OpticsBands {
    // The band energies of the band list (the irreducible points of the
    // tetrahedron mesh) and of the weights mesh, with the same leading
    // dimension.
    bands::BandTable table;
    std::span<const double> weights_mesh;
    int method = 4;          // 1, 2 LMTO; 4 tight binding
    double ef_start = 0.0;   // where the Fermi search starts
    // The first and last band inside [centre + lo, centre + hi] at any point.
    std::function<std::pair<int, int>(double centre, double lo, double hi)> band_window;
};

// The tetrahedron mesh of a task over the zone and the band energies on
// it, checked against the band step's points; the spans point into the
// bands the task was given.
struct TaskMesh {
    tetrahedra::BandPassMeshes meshes;
    tetrahedra::BandPassSettings settings;
    tetrahedra::BandPassBands bands;
};
// `task` names it in the messages ("optics", "transport").
TaskMesh task_mesh(const BandModeRun& d, const char* routine, const char* task, const OpticsBands& b);
// The same mesh without the task file's k-grid test: the run's
// tetrahedron mesh of INIFILE.
TaskMesh tetrahedron_mesh(const BandModeRun& d, const char* routine, const char* task, const OpticsBands& b);

// The Fermi level of the task: the search over the tetrahedron mesh with
// the run's electron count, or the level of the settings ("keep"); its DOS
// weights are left in `weights`.
double task_fermi_level(const BandModeRun& d, const OpticsBands& b, const TaskMesh& m, tetrahedra::BandWeights& weights,
                        engine::MemoryBook* memory);

// The task-file sections a result file echoes and BND_TTRVEL's velocity
// tensor (first index fastest) at an energy, for OPTFILE and TRAFILE.
optics::TaskSections task_sections(const BandModeRun& d, const taskfiles::TaskWeightFiles& files);
std::function<std::array<double, 9>(double)> velocity_tensor(const BandModeRun& d, const TaskMesh& m);

// OPT_ALLOCATE "A" to "D" with OPTFILE written; `velocities(task, k)` leaves
// the velocity matrix of band-list point k in the band basis.  Returns the
// Fermi level the task found.
double run_optics_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b,
                       const std::function<void(optics::OpticsTask&, int k)>& velocities);

}  // namespace bandmode
