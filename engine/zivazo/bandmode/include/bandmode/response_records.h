#pragma once
// The band records of a band pass as the response kernels read them: the
// coefficients of the window bands of panel 1 (the kernels' unit 15) and of
// every band of panel 1 (their unit 11) at an irreducible point, split into
// the basis group (the head coefficients, l up to the basis's lmax) and the
// wave-function group (the tail coefficients, l up to lmaxt + 1), with the
// bands numbered as in the pass.

#include "lrt_kernel/band_coefficients.h"

namespace potpar {
class RecordFile;
}

namespace bandmode {

class BandPassWork;

// `all_bands`: the records of every band of the pass (keep_all_bands), which
// the pass hands over (null: the kernels read the window records only).
// The reader opens the pass's panel-1 arrays on its first use; a record or
// a band the pass did not write stops the run.
lrt_kernel::BandRecordReader band_record_reader(BandPassWork& pass, potpar::RecordFile* all_bands);

}  // namespace bandmode
