#pragma once
// The Hubbard-I impurity step of the older engine.  A shell of SU(N) form
// ("sunhub1" 21): every solver run treats its selected spin-orbitals as
// equivalent, with one level, one hybridisation (the run's average of
// delw - dinf) and one self-energy, solved by the shared SU(N) Hubbard-I
// kernel.  Per run: the diagonal elements of each label class are averaged
// on the way in and out; N is the run's electron count; the double counting
// follows dcount (11, 12: (2U - J) N/2 - a (U - J); 21, 22:
// (2U - J) N/2 - (U - J) N/nDeg; 30, 40, 50, 60 keep the received value for
// the level, 0 gives 0); the level is the mean of Re[eimp - mu - Vdc - sinf +
// vdc], or with "fixlev" (40) the one the run's impurity record holds.  The
// solver's one-pole form takes the occupation choices kOcc and kAtm of the
// record: the pole's occupation per state is that of the solution (kAtm 0,
// the default) or N/nDeg (kAtm 1); its static part sees the electrons of
// that occupation (kOcc 0), the run's count N (1, the default) or none
// (other values).
//
// Outputs on the run's block (diagonal, zero elsewhere): sigw at 0..nmsb
// (the solver's self-energy under lda+ima, the one-pole form under lda+rat,
// aligned so that its last point is sinf), sinf, sig0 = Re Sigma(i w_0),
// eloc = the level, bmas = 0, the poles (pole 1 from the solver, the others
// empty) and vdc by dcount (40: e0 - mu - level, 50: the received sig0, 60:
// the new sinf; 0 and 30 unchanged).  With impinf "save" the runs' records
// replace the shell's impurity information; a call that writes no record
// keeps the lines it had.  The extra mesh slot nmsb + 1 is never written.
//
// A shell of crystal-field form ("crfhub1" 22): the run's label classes are
// its representations, in two spin channels when both halves carry the
// same classes (with one spin of the calculation, the labels over the whole
// shell, and J acting on the block as a whole); per representation and
// channel a level (even dcount codes: the channels' mean), the
// spin-resolved double counting and the hybridisation, solved by the shared
// crystal-field kernel; every spin-orbital takes the outputs of its
// representation and channel (lda+ima: the solver's self-energy, static
// value its real part at the last point; lda+rat: the kernel's one-pole
// form).
//
// The problem's members in this step's terms: occupation occ, double_counting
// vdc, local_levels eimp, impurity_levels eloc, sigma sigw, delta delw,
// sigma_inf sinf, sigma_zero sig0, delta_inf dinf, zroot bmas, sigma_poles
// p1..p4, uavg U, javg J.

#include "impurity/shell_problem.h"
#include "impurity_model/shell_settings.h"

#include <string>
#include <vector>

namespace devuzu6 {

// `info`: the shell's impurity information lines (their count is ninfo).
// Stops the run with "Eloc not set" (fixlev without lines), the record
// checks' "Error reading imp.data: ..." texts and the configuration checks
// of the crystal-field form ("Wrong KSTATES pointer for this solver", ...).
// Other codes of the 20s solve nothing: each run writes its averaged inputs
// back.
// Returns the status: 0.
int IMP_IMPHUB1(int solver, int l, impurity::ShellProblem& p, const ImpurityShellSettings& shell,
                const ImpurityRunValues& run, std::vector<std::string>& info);

}  // namespace devuzu6
