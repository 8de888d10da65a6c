#pragma once
// The steps of the supra run after its set-up, in their fixed order, with
// the stops at the run level: SetFat, then "Lift=1"; OmegaQ, PhnDos and
// FreEnr, then "Lift=2"; PhnLwd, EliFun, TraLwd, SpeFun and ElrRes, then
// "Finished".  Each step writes its file only when the run asks for it.

#include "supercond/coupling_cell_file.h"
#include "supercond/coupling_constants.h"
#include "supercond/eliashberg_file.h"
#include "supercond/fat_band_file.h"
#include "supercond/free_energy_file.h"
#include "supercond/phonon_dos_file.h"
#include "supercond/resistivity_file.h"
#include "supercond/transport_coupling.h"

#include <vector>

namespace zivazo {
struct RunState;
}

namespace supercond {

// What the set-up leaves for the steps.
struct SupraState {
    int natom = 0;
    int level = 0;                      // the run level of the storage step
    SupraFiles files;
    SuperconductivitySettings sup;
    PhononMesh mesh;                    // the k-mesh; its points are the q-points
    std::vector<Vec3d> qpoint;
    std::vector<double> weight;         // w(q)
    std::vector<std::complex<double>> D;  // dynamical matrices (3, natom, 3, natom, nq)
    std::vector<PointOperation> group;  // for the partial densities of states
    CellSorts sorts;
    CouplingInput coupling;             // EPIFILE coupling on the mesh (mass, sorts, weights too)
    TransportInput transport;           // EPIFILE transport blocks on the mesh
    double volume = 0;                  // cell volume
    CouplingCellMesh cell;              // the k-mesh as LAMFILE takes it
    FatFileInput fat;                   // FATFILE's task part and what it echoes
    std::vector<std::string> mismatched_files;  // files of other q-points in the sums
};

// The settings each writer keeps from call to call.
struct SupraWriterUnits {
    FrequencyFileState omg;
    DosFileState pds;
    FreeEnergyFileState fre;
    int lwd = 4;
    EliashbergFileState eli;
    TransportFileState tra;
    SpectralFileState spe;
    ResistivityFileState res;
};

// Runs the steps and ends the run through PRINT_HEADING.
[[noreturn]] void SUPRA_STEPS(zivazo::RunState& run, const SupraState& st, SupraWriterUnits& units);

}  // namespace supercond
