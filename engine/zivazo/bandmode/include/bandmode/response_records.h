#pragma once
// The band records of a band pass as the response kernels read them: the
// coefficients of the window bands of panel 1 (the kernels' unit 15) and of
// every band of panel 1 (their unit 11) at an irreducible point, split into
// the basis group (the head coefficients, l up to the basis's lmax) and the
// wave-function group (the tail coefficients, l up to lmaxt + 1), with the
// bands numbered as in the pass.

#include "kmesh/makettr.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_kernel/band_coefficients.h"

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
// records, any other value those of every band.
lrt_kernel::CoefficientTables coefficient_tables(BandPassWork& pass, potpar::RecordFile* all_bands,
                                                 const kmesh::KMesh& mesh, const kmesh::QTables& q,
                                                 const scfsetup::GroupSetup& group, int runtask_state);

}  // namespace bandmode
