#pragma once
// DelBnd of the magnon run (MAG_DELBND) on the band pass the ground state
// kept, for every computed (component, plane wave) field still iterating.
// Each field reads back the first-order potential DelPot wrote (its
// applied field plus the potential of its induced density), the sphere
// set-up of each panel writes its radial records under the field's unit-41
// name, every pair (k, k + q) adds the potential's sphere and interstitial
// terms to the field's first-order density (part D of its working files),
// and the pass closes with LRT_SYMDRHO and MAG_SYMDPS: each field's density
// rebuilt from the fields the group of q couples to it.

#include "magnonmode/magnon_setup.h"

#include "bandmode/response_work.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/density_symmetry.h"
#include "lrt_kernel/interaction_sums.h"

#include <functional>
#include <vector>

namespace bandmode {
class BandPassWork;
}
namespace potpar {
class RecordFile;
}

namespace magnonmode {

struct MagnonBandPassInput {
    const MagnonModeRun* run = nullptr;
    bandmode::BandPassWork* pass = nullptr;   // the ground state's kept band pass
    potpar::RecordFile* all_bands = nullptr;  // its records of every band
    const kmesh::QTables* q = nullptr;        // the tables of the run's q ("DelStr")
    bandmode::ResponseWork* work = nullptr;   // the response files of the fields
    engine::MemoryBook* memory = nullptr;
    double omega = 0.0;  // OmegaHi in Ry: the frequency the weights of q were made at
    // The interaction-matrix task (eeimat): the two matrices MAG_EEIKPT sums
    // over the pass's pairs of panel 1 (from zero at each pass) and
    // MAG_SYMKER averages over the group of q.  Null in the density runs.
    lrt_kernel::InteractionMatrices* interaction = nullptr;
};

void magnon_band_pass(const MagnonBandPassInput& in);

// The little group of q as LRT_SYMDRHO and MAG_SYMDPS read it: the
// operations of the first star member with their image data, the fields'
// vectors and the coupling table of MAG_SYMPTB; a field is a target and a
// source while `active` says so.  The rotation blocks point into `images`.
lrt_kernel::MagnonSymmetry magnon_symmetry(const MagnonModeRun& m, const kmesh::QTables& q,
                                           const std::vector<lrt_kernel::ImageOperation>& images,
                                           const std::function<bool(int my, int iptb)>& active);

}  // namespace magnonmode
