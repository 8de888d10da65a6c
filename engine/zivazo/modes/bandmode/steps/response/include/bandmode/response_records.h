#pragma once
// The band records of a band pass as the response kernels read them: the
// coefficients of the window bands of panel 1 (the kernels' unit 15) and of
// every band of every panel (their unit 11) at an irreducible point, split into
// the basis group (the head coefficients, l up to the basis's lmax) and the
// wave-function group (the tail coefficients, l up to lmaxt + 1), with the
// bands numbered as in the pass.

#include "kmesh/makettr.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_kernel/band_coefficients.h"

#include <functional>

namespace potpar {
class RecordFile;
}
namespace scfsetup {
struct GroupSetup;
}

namespace bandmode {

class BandPassWork;

// `all_bands`: the records of every band of the pass (keep_all_bands), which
// the pass hands over (null: the kernels read the window records only).
// The reader opens the pass's panel-1 arrays on its first use; a record or
// a band the pass did not write stops the run.
lrt_kernel::BandRecordReader band_record_reader(BandPassWork& pass, potpar::RecordFile* all_bands);

// LRT_GETCOEF's tables over the pass and the tables of one wave vector:
// the shape of the coefficients (the pass's basis, its spins and channels),
// panel 1's irreducible points and band counts with its window, the first
// operation of each star member of q and the k + q partners with their
// operations, the images of every element of the space group, and the
// records through band_record_reader.  `runtask_state` 5 reads the window
// records, any other value those of every band.  A response window
// first_band..last_band (the bands the weights of q were made for) takes
// the place of the pass's own; 0 or an empty one keeps the pass's.  The
// tables cover every panel of the pass (the later panels' bands all below
// the Fermi level, on panel 1's mesh); `limits_panel` is the panel whose
// tail energies and basis the coefficients' limits describe.
lrt_kernel::CoefficientTables coefficient_tables(BandPassWork& pass, potpar::RecordFile* all_bands,
                                                 const kmesh::KMesh& mesh, const kmesh::QTables& q,
                                                 const scfsetup::GroupSetup& group, int runtask_state,
                                                 int first_band = 0, int last_band = 0, int limits_panel = 1);

// The LrtBnd pass of the band-mode response (LRT_LRTBND) over the pass's
// records: one perturbation (2, 1), panel 1's irreducible points ik against
// every star member icls of q, pairs the tables flag below zero skipped.
// The coefficients of each visited pair (LRT_GETCOEF) are made into `pair`
// before the kernel steps of the pair run; every other step is the
// caller's (an empty step is skipped).
struct BandResponsePassSteps {
    std::function<void(int my, int iptb)> clear_densities;
    std::function<void()> allocate;
    std::function<void(int ipan)> panel_parameters;
    std::function<void(int my, int iptb)> read_potentials;
    std::function<void(int my, int iptb, int ipan)> setup;
    std::function<void(int ik, int icls, int ipan)> coefficients;  // set by the pass
    std::function<void(int my, int iptb)> read_interstitial_potential;
    std::function<void(int my, int iptb, int ik, int icls, int ipan)> kernel, band_pair_weights;
    std::function<void(int my, int iptb, int ipan)> accumulate_density, delete_records, delete_bloch_records;
    std::function<void(int ipan)> close_panel_files;
    std::function<void()> symmetrise, free;
    std::function<void(bool keep)> close_constants;
};

// `runtask_state` 5 (the matrix-element tasks) neither clears nor
// accumulates the densities; any other value does.
void band_response_pass(const lrt_kernel::CoefficientTables& tables, const kmesh::QTables& q, int runtask_state,
                        BandResponsePassSteps steps, lrt_kernel::CoefficientPair& pair);

}  // namespace bandmode
