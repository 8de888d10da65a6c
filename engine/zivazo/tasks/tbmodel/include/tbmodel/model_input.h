#pragma once
// The two ways HOPFILE gives hoppings other than by listing them: the
// q-resolved dynamical matrices of its dmat section, interpolated back to
// real space (hopping mode "kint"), and the multipole model of the bond
// directions (modes "sign" and "mult").

#include "tbmodel/ftb_run.h"

namespace tbmodel {

// FTB_READMAT: H and O of band-mesh point p from the q-point block p of
// HOPFILE's dmat section (phonons); the Gamma block also goes into G.  The
// file is read once per run.  Only the phonon model has matrices this
// build reads: the other models, a missing block or a block that cannot be
// read stop the run naming the file and the block, so that no zero
// matrices are ever folded into hoppings.
void FTB_READMAT(FtbRun& run, int p);

// FTB_MLTHOP: the hoppings of the multipole model, for the run that writes
// the hopping file with mode "sign" or "mult".
void FTB_MLTHOP(FtbRun& run);

}  // namespace tbmodel
