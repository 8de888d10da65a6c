#pragma once
// The chi(q, w) task of the band mode on the bands of a band step: the
// Fermi level, the band window around it, the four result arrays booked
// in the run's memory, and per q-point and frequency the tetrahedron
// weights (CHITET), their k-mesh sums (HIQ_INTHIQ) and their group average
// (HIQ_SUMHIQ); HIQFILE is written at the end (HIQ_WRITEHIQ).

#include "bandmode/optics_run.h"
#include "bandmode/zivazo_mode.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_chi/chitet.h"
#include "lrt_chi/printq.h"

namespace tbmodel {
struct FtbRun;
}
namespace bands {
class BandPassArrays;
}

namespace bandmode {

// The tables of CHITET for one q: the band mesh with the star member that
// claims each point, the weights mesh with the partner points at k + q.
lrt_chi::ChiMeshes chi_meshes(const BandModeRun& d, const tetrahedra::BandPassMeshes& m, const kmesh::QTables& t);

// The report of a q-point's weight file (PRINTQ): its tables against the
// band pass; `first_op` is the element of every star member, `ground` the
// weights of the Fermi search.  The file and its expected header are the
// caller's.
lrt_chi::PrintqInput printq_input(const BandModeRun& d, const kmesh::QTables& t, const std::vector<int>& first_op,
                                  int lwave, const OpticsBands& b, const tetrahedra::BandWeights& ground);

// `routine` names the step in the memory book and in the messages.
// Returns the Fermi level the task found.
double run_chi_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b);

// CHI_FTBHIQ: the task on the tight-binding bands; true when it ran.
bool ftb_chi_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb);

// CHI_LMTHIQ: the task on the band pass's LMTO bands; `ef` is the run's
// Fermi level, the start of the search and the level found, which stays in
// force for the iteration.  True when it ran.
bool lmto_chi_step(zivazo::RunState& run, BandModeRun& d, const bands::BandPassArrays* bands, double* ef);

}  // namespace bandmode
