#pragma once
// The cluster solver of the LDA+DMFT impurity step (solver ratfile): the
// shell's RATFILE, named on the first line of its information text, set
// against the cycle's shell; the levels and double counting of every solver
// run; the shell alone (method shells) or the shell with the RATFILE's bath
// levels (clsdr1, clsdr2) diagonalised exactly in the same process; the
// pole fit of the self-energy; the results and energy terms handed back;
// and with impinf save a copy of the RATFILE with the levels and the bath
// used (RSCFILE).

#include "qmc_fits/impurity_qmc.h"

namespace qmc_fits {

// The same arguments and results as IMP_IMPQMC; s.rat_id and s.rsc_id name
// the files.  Bath levels from the tight-binding model (clus bathlev fixhop:
// the hoppings of s.tight_binding, HYBLEV) or from the cycle's hybridisation
// poles (scfhyb: npld poles per spin-orbital of the shell problem's
// delta_poles) are taken in c; fixhop without a model is refused.
void IMP_IMPRATF(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const QmcfileCycle& s,
                 const zivazo::hub::CorrTables& corr);

}  // namespace qmc_fits
