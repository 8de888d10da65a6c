#pragma once
// The start of the phonon run's response iterations: the response files of
// every computed perturbation on the names of the run's file plan at its q,
// put into the state the run task asks for, then their rigid-shift parts.

#include "phononmode/phonon_setup.h"

#include "bandmode/lmto_loop.h"
#include "bandmode/response_work.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace phononmode {

// The file of unit `unit` of perturbation (ipol, atom): the DROFILE,
// DPSFILE, DSVFILE and DPVFILE of the file plan on units 32, 34, 36 and 37
// (computed perturbations only), the run's per-perturbation scratch name on
// any other unit.
std::filesystem::path perturbation_file(const PhononModeRun& p, int ipol, int atom, int unit);

// The file work of the response, on the loop's arrays at q (units of
// 2 pi / ALAT), for every perturbation the task computes; `ground` points
// into the loop's arrays for as long as the work lives, `symcpl` is the
// coupling of the displacements by the group of q (SYMNUC), which the
// density updates read for as long as the work lives; `lplz` the
// polarizability shells the PolarZ step left, and `polarizability` the
// screening ScrPot applies with them (null when they are 0).
std::unique_ptr<bandmode::ResponseWork> phonon_response_work(zivazo::RunState& run, const PhononModeRun& p,
                                                             const bandmode::LmtLoopSteps& loop,
                                                             const std::array<double, 3>& q,
                                                             lrt_scf::GroundCharge& ground,
                                                             const std::vector<double>& symcpl, int lplz,
                                                             std::shared_ptr<const lrt_chi::PolarizabilityScreening> polarizability);

// The four handlers of every computed perturbation taken ("A"), the stored
// files of a restart brought to the run, and the start of iteration 0
// (LRT_NEWDRO, LRT_NEWDPS).  In rstart, update and dynmat runs (`mode` 2 to
// 4) each stored DROFILE and DPSFILE is first checked to hold its own
// perturbation.
void response_start(bandmode::ResponseWork& work, int mode);

// PHN_INIDRO, PHN_INIDPS and PHN_INIDSV into part G of the DROFILE, DPSFILE
// and DSVFILE of every computed perturbation (fstart and update runs): the
// gradient of the valence density of the ground state's band pass, of the
// plane-wave density the FullRHO step made of it and of the ground-state
// potential of the FulPot step.
void starting_gradients(const PhononModeRun& p, const bandmode::LmtLoopSteps& loop, bandmode::ResponseWork& work);

}  // namespace phononmode
