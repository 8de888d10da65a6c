#pragma once
// IMWFILE and REWFILE, the spectral result files the correlated-electron
// workbench plots: a ctrl section with the mesh and a data section with the
// counts, the sub-degeneracies and, per mesh point, the frequency and the
// eight numbers Re/Im of Gff, Gcc, Del and Sig per level and spin (spin
// outer), nine G14.7 fields to a record.  Both are replaced atomically.

#include "model_stream/stream.h"

namespace devuzu6 {

// Each writes its file when RUNMODE asked for it.
void MDL_IMWGRID(const ModelStream& st);
void MDL_REWGRID(const ModelStream& st);

// An existing REWFILE's nmse, wmin and wmax (defaults 100, 0, 1) rebuild
// the real-axis mesh; without a file the mesh stays.  Only when rew is
// requested.
void MDL_READREW(ModelStream& st);

// The text of a result file (exposed for the tests).
std::string imw_text(const ModelStream& st);
std::string rew_text(const ModelStream& st);

}  // namespace devuzu6
