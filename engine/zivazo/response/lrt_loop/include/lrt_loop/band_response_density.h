#pragma once
// LRT_RHOFILES: the density-file pass of the band-mode response.  "SET"
// makes the density the iteration holds minus the density on file (its
// input) the source term (part T) and the starting first-order density
// (part D) of the one perturbation (2, 1): in the DROFILE and DPSFILE proper
// and in their working files.  "GET" puts the density on file plus the
// converged first-order density (part D) back into the iteration's density
// and deletes the perturbation's six files.  Components the site does not
// keep are neither taken nor changed.  With lda+c or lda+u the occupation
// matrices of the correlated shells go the same way: the new matrices minus
// those the iteration's potential was made of become parts D and T of the
// sphere files' local matrices, and "GET" gives the input matrices plus the
// converged part D back as the iteration's new ones.

#include "lrt_loop/response_file_set.h"

#include "hubfile/hub_state.h"

#include "density/data_files.h"

#include <string>
#include <vector>

namespace lrt_chi {

// The correlated shells of lda+c and lda+u whose occupation matrices the
// band-mode response carries: shells[atom][l] (atoms from 0) non-zero for a
// correlated shell; the matrices l-blocked, element from 0, atoms, spins and
// blocks from 1, in the shape of HUBFILE's section dhub.
struct CorrelatedOccupations {
    std::vector<std::vector<char>> shells;
    zivazo::hub::LocalSet* occupations = nullptr;  // the iteration's new matrices
    const zivazo::hub::LocalSet* input = nullptr;  // those its potential was made of
};

// occ: null without correlated shells (every other scheme); then the local
// matrices of the files are zero.  Any mode other than "SET" and "GET" reads
// the file and changes nothing.
void LRT_RHOFILES(const std::string& mode, const density::DataFileRun& file, density::DensityArrays& memory,
                  const CorrelatedOccupations* occ, ResponseFileSet& files);

// LRTFRM, after the Fermi-level pass: the Fermi-level density of the ground
// state (the states at the Fermi level, each with its density-of-states
// weight; its cell charge is the density of states at the Fermi level),
// given in the layout of the density arrays, becomes part G of the sphere
// and interstitial first-order densities of every active pair and is
// written into the DROFILE and DPSFILE proper (units 32 and 34); parts D and
// T stay as they are.  Components the site does not keep are zero in part
// G.  With correlated shells (occ not null) the Fermi-level occupation
// matrices `fermi_local` of those shells become part G of the local
// matrices; every other element is zero.
void LRTFRM(const density::Layout& layout, const density::SiteComponents& comps, const density::DensityArrays& fermi,
            const std::vector<PairKey>& active, const CorrelatedOccupations* occ,
            const zivazo::hub::LocalSet* fermi_local, ResponseFileSet& files);

}  // namespace lrt_chi
