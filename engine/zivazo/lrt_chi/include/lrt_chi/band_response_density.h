#pragma once
// LRT_RHOFILES: the density-file pass of the band-mode response.  "SET"
// makes the density the iteration holds minus the density on file (its
// input) the source term (part T) and the starting first-order density
// (part D) of the one perturbation (2, 1): in the DROFILE and DPSFILE proper
// and in their working files.  "GET" puts the density on file plus the
// converged first-order density (part D) back into the iteration's density
// and deletes the perturbation's six files.  Components the site does not
// keep are neither taken nor changed.

#include "lrt_chi/response_file_set.h"

#include "density/data_files.h"

#include <string>
#include <vector>

namespace lrt_chi {

// hub_scheme: the run's correlated scheme; the occupation matrices of
// "lda+c" and "lda+u" (1, 2) are not carried by this pass yet, so such a run
// stops.  Any mode other than "SET" and "GET" reads the file and changes
// nothing.
void LRT_RHOFILES(const std::string& mode, const density::DataFileRun& file, density::DensityArrays& memory,
                  int hub_scheme, ResponseFileSet& files);

// LRTFRM, after the Fermi-level pass: the Fermi-level density of the ground
// state (the states at the Fermi level, each with its density-of-states
// weight; its cell charge is the density of states at the Fermi level),
// given in the layout of the density arrays, becomes part G of the sphere
// and interstitial first-order densities of every active pair and is
// written into the DROFILE and DPSFILE proper (units 32 and 34); parts D and
// T stay as they are.  Components the site does not keep are zero in part
// G.  The Fermi-level local matrices of lda+c and lda+u (hub_scheme 1, 2)
// are not formed in this build: such a run stops.
void LRTFRM(const density::Layout& layout, const density::SiteComponents& comps, const density::DensityArrays& fermi,
            const std::vector<PairKey>& active, int hub_scheme, ResponseFileSet& files);

}  // namespace lrt_chi
