#pragma once
// The supra (superconductivity) mode: its set-up and its driver.

#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "scfsetup/space_group_setup.h"
#include "settings/ini_settings.h"
#include "settings/pntfile.h"
#include "structure/structure_record.h"
#include "supercond/free_energy_file.h"
#include "supercond/linear_response_settings.h"
#include "supercond/mesh_interpolation.h"
#include "supercond/qpoint_files.h"
#include "supercond/supra_settings.h"
#include "supercond/supra_storage.h"
#include "taskfiles/task_shared.h"

namespace zivazo {
struct RunState;
}

namespace supercond {

// What the supra set-up leaves for its steps.
struct SupraRun {
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    LinearResponseSettings lrt;
    SupraFiles files;
    SuperconductivitySettings sup;
    FreeEnergyFileState fre;
    scfsetup::GroupSetup group;
    zivazo::QPointRecord qpoints;  // PNTFILE
    int kgrid = 0;                 // k-grid kind (SUPFILE sets 0)
    kmesh::GroupOps kmesh_ops;
    kmesh::KMesh kmesh;            // on the q-mesh divisions
    taskfiles::TaskShared fat_task;       // FATFILE's task part
    std::vector<PairRotation> rotations;  // the group's elements as the interpolation takes them
    // the dynamical matrices (3, natom, 3, natom) of the k-mesh's points,
    // from the PHNFILE of every irreducible coarse-mesh point
    std::vector<std::complex<double>> dynmat;
    // EPIFILE of every point of PNTFILE's list, on the k-mesh: coupling
    // (K + 1 slices) and transport (4 slices) per k-point, the harmonics
    // weights of the last file and the group's harmonics rotations
    std::vector<std::complex<double>> coupling, transport;
    std::vector<double> harmnorm;
    std::vector<std::vector<std::complex<double>>> harmonics;
    int run_task = TASK_NONE;  // the supra mode has no run task
    int level = 0;             // the run level the storage step set
    // PHNFILE and EPIFILE read whose q-vector is not the mesh point they
    // stand for ("Q-POINTS MISMATCH"): they entered the sums all the same.
    std::vector<std::string> mismatched_files;
};

// SUP_SETUP up to the k-mesh: control strings, INIFILE, STRFILE, LRTFILE,
// the storage step, the space group, PNTFILE, SUPFILE (which puts the
// settings' meshes on the q-mesh), the k-mesh with its tetrahedra and the
// PHNFILE of every irreducible coarse-mesh point and the EPIFILE of every
// point of PNTFILE's list, put onto the k-mesh.
void SUP_SETUP(zivazo::RunState& run, SupraRun& d);

// The supra driver: the set-up, then the steps up to the run level.
void SUPRA_DRIVER(zivazo::RunState& run);

}  // namespace supercond
