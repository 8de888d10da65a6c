#pragma once
// DOSFILE: the density-of-states task file rewritten with its control echo,
// the number and density of states per spin on an energy mesh, and the
// symmetrised projected densities of states (as -i pi PDOS) per atom, l and
// spin pair.

#include "bands/task_output.h"
#include "tetrahedra/band_pass.h"

#include <functional>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace bands {

// One tetrahedron integration at an energy, silent: fills the numbers and
// densities of states per spin and rebuilds the per-k weights.
using DosIntegration = std::function<void(double e, std::array<double, 2>& toss, std::array<double, 2>& doss)>;

struct DosFileInputs {
    std::filesystem::path file;
    const bandmode::BandTaskSettings* task = nullptr;
    const WriterStructure* structure = nullptr;
    const WriterKPoints* kpoints = nullptr;
    BandTable ebnd;
    double efermi = 0.0;
    int itop1 = 0;                                   // last band of the task sums
    DosIntegration integrate;
    const tetrahedra::BandWeights* weights = nullptr;  // WBNDM as `integrate` leaves it
    const FatRecords* fat = nullptr;                    // needed unless FATDATA is 0
    const numkernels::SpaceGroup* group = nullptr;      // atom images and spin rotations
    const harmonics::RotationData* rotations = nullptr;  // DROT of the group's entries
    // When not empty, the energies of the file in place of the task's mesh.
    std::vector<double> mesh;
};

// The energy mesh: the task's own, or, when its two ends coincide, one unit
// of width around E_F rounded to a tenth (the band range when E_F is 0).
std::vector<double> dos_energy_mesh(const bandmode::BandTaskSettings& task, double efermi, const BandTable& ebnd,
                                    int itop1);

// BND_WRIDOS.  Nothing happens when the DOS task switch is below 1.  The
// weights hold those of the last mesh energy afterwards.  Atom characters
// (FATDATA atom) give no partial densities of states: the file says
// "FatData= atom" and holds the totals only.
void BND_WRIDOS(const DosFileInputs& in);

}  // namespace bands
