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

struct DosFileInputs : TaskFileInputs {
    int itop1 = 0;                                   // last band of the task sums
    DosIntegration integrate{};
    const tetrahedra::BandWeights* weights = nullptr;  // WBNDM as `integrate` leaves it
    const FatRecords* fat = nullptr;                    // needed unless FATDATA is 0
    const numkernels::SpaceGroup* group = nullptr;      // atom images and spin rotations
    const harmonics::RotationData* rotations = nullptr;  // DROT of the group's entries
    // When not empty, the energies of the file in place of the task's mesh.
    std::vector<double> mesh{};
};

// The energy mesh: the task's own, or, when its two ends coincide, one unit
// of width around E_F rounded to a tenth (the band range when E_F is 0).
std::vector<double> dos_energy_mesh(const bandmode::BandTaskSettings& task, double efermi, const BandTable& ebnd,
                                    int itop1);

// The pieces of a DOSFILE that the band pass's writer and the cluster
// model's Dos(E) file share.  The head: the file line, the asterisk line and
// the CTRL section line (its title `blanks` after the tag).
void append_dos_head(std::string& out, int blanks);
// The mesh lines of the control echo, nEnrDOS to MeshDOS (no MeshDOS line
// for a mesh code other than 0 and 1).  The band pass writes the energies in
// the F form with labels "... for DOS"; `exponent_form` and `subject` give
// the E form and another subject of the labels.
struct DosMeshEcho {
    int n = 0;
    double emin = 0.0, emax = 0.0, wbnd = 0.0;
    int meshdos = -1;
    bool exponent_form = false;
    std::string_view subject = "DOS";
};
void append_dos_mesh_lines(std::string& out, const DosMeshEcho& e);
// The head of the DATA section after its marker line: the counts, sorts and
// atoms with the Fermi energy and the mesh ends in one free-form record, the
// sort names and the LSEL and NPRINC records.
void append_dos_data_head(std::string& out, const WriterStructure& s, double efermi, double emin, double emax, int n);

// BND_WRIDOS.  Nothing happens when the DOS task switch is below 1.  The
// weights hold those of the last mesh energy afterwards.  Atom characters
// (FATDATA atom) give no partial densities of states: the file says
// "FatData= atom" and holds the totals only.
void BND_WRIDOS(const DosFileInputs& in);

}  // namespace bands
