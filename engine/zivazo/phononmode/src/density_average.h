#pragma once
// The first-order densities of the pairs still iterating, averaged over the
// group of q (PHN_SYMDRO, SYMDPS) in their working files: once after the
// band pass, against the files' part T, and once after the mixing, alone.
//
// The mixing treats every displacement by itself.  Where an operation of
// the group of q turns one displacement into a combination of others (on
// the Sigma line the twofold axis along q carries z into x and
// y: one task m z p), such a step is no longer a set of densities the group
// carries into each other, and the band pass's average of the next output
// cannot bring the input back: the loop stops far from the fixed point, or
// never (aluminium at (1/4, 0, 1/4) 2 pi / a, 8^3 k: 4.97 against 5.16 THz
// longitudinal after 27 iterations; at (0, 1/4, 1/4) no convergence in 60,
// against 13 iterations with the mixed input averaged).  The average of a
// set the group already carries into each other is that set: where the
// tasks do not mix (X, (1/4, 1/4, 0)) nothing changes, and at L, whose
// task mixes too, the frequencies keep their printed digits (16^3).

#include "phononmode/phonon_setup.h"

#include "bandmode/response_work.h"
#include "kmesh/qpoint_tables.h"

#include <vector>

namespace phononmode {

// The closing step of the band pass: every computed pair's part D of its
// working files replaced by its average over the group of q plus the part
// T of its main files (mode: the pass's run-task state).
void symmetrise_pass_density(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                             int mode, bandmode::ResponseWork& work);

// After the mixing: the next input (part D of the working files) of every
// pair still iterating replaced by its average over the group of q alone.
void symmetrise_mixed_input(const PhononModeRun& p, const kmesh::QTables& q, const std::vector<double>& symcpl,
                            bandmode::ResponseWork& work);

}  // namespace phononmode
