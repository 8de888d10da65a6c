#pragma once
// PolarZ: the polarizability step the phonon driver and the band mode's
// Response step both run.  PLWCRD builds the polarizability set of q,
// PLZ_POLARZ sums the static polarizability of each member over the band
// pass the ground state kept and writes the members' PLZFILE and PLSFILE,
// the caller's Coulomb piece may correct the columns (the band mode's
// LRT_PLZCOUL at q = 0), PLZ_DIELEC forms the polarizability matrix over
// the set and SCREEN the screened interaction.  The result is what the
// ScrPot step screens each iteration's output density with, or nothing in
// the unscreened mode (LPLZ 0, which the step may switch to).

#include "bandmode/zivazo_mode.h"

#include "engine/memory_book.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_loop/polarizability_screening.h"
#include "lrt_scf/step_potential.h"
#include "phonon_ptb/polarizability_set.h"
#include "phonon_ptb/screening_inversion.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kmesh {
struct QTables;
}
namespace potpar {
class RecordFile;
}

namespace bandmode {

class BandPassWork;

struct PolarZInput {
    // The set-up: plane waves, the group, the k-mesh, LRTFILE ("plzshl",
    // "plzmax"), INIFILE (sorts, "broad") and the band window the weights
    // of q were made for.
    const BandModeRun* setup = nullptr;
    const kmesh::QTables* q = nullptr;  // the tables of the run's q
    int lrtscheme = 0;                  // supercond::LRT_LRTSCF or LRT_PHONONS
    int plzstat = 1;                    // 1 compute and store, 2 the stored files are used
    BandPassWork* pass = nullptr;       // the ground state's kept band pass
    potpar::RecordFile* all_bands = nullptr;
    // The sizes of the response files and the response geometry.
    lrt_chi::SphereSizes spheres;
    lrt_chi::PlaneWaveSizes waves;
    lrt_scf::ResponseGeometry geometry;
    lrt_scf::StepInputs step;           // the step function's product tables
    std::filesystem::path wgtfile, radial_file;
    std::vector<std::string> plzfile, plsfile;  // the file plan's, per member label
    std::ostream* print_unit = nullptr;         // OUTFILE; nullptr: the run output alone
    engine::MemoryBook* memory = nullptr;
    // Called after the sums with the members' files written (may be empty).
    std::function<void(const phonon_ptb::PolarizabilitySet& set, const std::vector<std::filesystem::path>& plzfile,
                       const std::vector<std::filesystem::path>& plsfile)>
        coulomb;
};

struct PolarZState {
    phonon_ptb::PolarizabilitySet set;
    int lplz = 1, plzstat = 0;  // the shell count the step left (0: unscreened) and the file status
    phonon_ptb::ScreeningMatrices screening;
    // What ScrPot screens the output densities with (null when LPLZ is 0).
    std::shared_ptr<const lrt_chi::PolarizabilityScreening> polarizability;
};

void POLARZ(const PolarZInput& in, PolarZState& st);

}  // namespace bandmode
