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

namespace lrt_chi {

// hub_scheme: the run's correlated scheme; the occupation matrices of
// "lda+c" and "lda+u" (1, 2) are not carried by this pass yet, so such a run
// stops.  Any mode other than "SET" and "GET" reads the file and changes
// nothing.
void LRT_RHOFILES(const std::string& mode, const density::DataFileRun& file, density::DensityArrays& memory,
                  int hub_scheme, ResponseFileSet& files);

}  // namespace lrt_chi
