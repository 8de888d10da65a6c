#pragma once
// The odf task of both older loops (lda+sgm, RUNMODE odf) on the k-point
// matrices of their DMFT pass: per slot energy the real-axis self-energy
// of HUBFILE, the k-matrices of the loop (GRNMAT on the band records, or
// SGMMAT in the LMTO basis), the velocity matrices of the loop in that
// basis, then ODF_RUN and ODFFILE.

#include "control/band_files.h"
#include "dmft_pass/ftb_drivers.h"
#include "hubinput/older_hub_state.h"
#include "odf/odf_task.h"

#include <functional>

namespace devuzu6 {

struct OdfPassSource {
    FtbPassInput pass;  // settings, layout, k-matrices, broadening, double counting
    const tetrahedra::BandPassMeshes* meshes = nullptr;
    double alat = 1.0;  // lattice constant (bohr) written to ODFFILE
    // The velocity matrices of task point k in the basis of its k-matrix.
    std::function<void(int k, VelocityMatrices& v)> velocity;
};

// The l = 1 rotation blocks of the run's point-group operations (column by
// column, m = -1, 0, 1).
std::vector<std::array<cplx, 9>> point_group_l1_blocks(const OlderBandRun& d);

// The task on the frequency mesh and nenropt of ODFFILE, E_F of HUBFILE's
// dmft section; every basis orbital is a row of the records.  Writes
// ODFFILE.
void ODF_TASK_STEP(const OlderBandRun& d, const hub::OlderHubState& hs, const OdfPassSource& src);

}  // namespace devuzu6
