#pragma once
// The rational Hubbard-I impurity step of the older engine, for a shell of
// SU(N) form ("sunirat" 31) or of crystal-field form ("crfirat" 32).  In
// every solver run the run's orbitals are gathered, the diagonal elements of each
// label class averaged (a label outside 1..4l+2 joins no class), the run
// solved and its results averaged again and handed back through the run's
// orbital numbers; elements between orbitals of different runs are left
// alone.
//
// SU(N) run: its spin-orbitals are equivalent.  The hybridisation is the
// run's average of delw - dinf, N the run's
// electron count; the double counting of the level follows dcount (11, 12:
// (2U - J) N/2 - a (U - J); 21, 22: (2U - J) N/2 - (U - J) N/nDeg; 30, 40, 50,
// 60 the received value; 0 "none": none) and the level is the mean of
// Re[eimp - mu - Vdc - sinf + vdc], or with "fixlev" (40) the one of the run's
// record.  The slave-boson step gives the quasiparticle weight Z and
// Sigma0 = Re Sigma(i w_0), the Hubbard-I step the probabilities and, with the
// record's occupation choices kOcc and kAtm, the static self-energy SigInf;
// with Z <= 1e-5 the pole expansion takes the square roots of the atomic
// probabilities as amplitudes, otherwise the slave-boson ones.  The
// expansion Sigma(z) = SigInf + sum_p A_p / (z - B_p) gives nPol poles
// (none without interaction, U = 0: Sigma is SigInf alone).
//
// Outputs on the run's block (diagonal, zero elsewhere): sigw at 0..nmsb
// (lda+ima: every pole; lda+rat: the first min(nPol, npol) poles at s z),
// aligned so that its last point is sinf (lda+ima: Re sigw(nmsb); lda+rat:
// SigInf); sig0 = Re sigw(i w_0) of the same poles, before the alignment;
// bmas = sqrt(Z); eloc = the level; the poles p <= min(nPol, npol):
// sqrt(A_p) left and right, B_p, weight s, the others amplitude and energy 0
// and weight 1; vdc by dcount (11, 12, 21, 22: the level's double counting,
// 40: e0 - mu - level, 50: the received sig0, 60: the new sinf; 0 and 30
// unchanged).  With impinf "save" the runs' records replace the shell's
// impurity information; a call that writes no record keeps the lines it had.
//
// Crystal-field run: representations, spin channels, levels and double
// counting as the older Hubbard-I step forms them (with one spin of the
// calculation the labels over the whole shell); per representation and
// channel the slave-boson step gives Zqp and Sig0, the crystal-field
// Hubbard-I step the probabilities, SigHF and the pole weight, the expansion
// the poles; the outputs of each spin-orbital are those of its
// representation and channel, in the same forms as above, with vdc 21, 22
// leaving the elements off the diagonal unchanged.
//
// Both forms need `run.sbm_history`, the scratch file of the slave-boson
// mixer.  Other codes of the 30s solve nothing: each run hands back its
// averaged inputs.

#include "impurity/shell_problem.h"
#include "impurity_model/shell_settings.h"

#include <string>
#include <vector>

namespace devuzu6 {

// `info`: the shell's impurity information lines.  Stops the run with
// "Eloc not set" (fixlev without lines), the record checks' "Error reading
// imp.data: ..." texts (a level record of a channel the run does not have:
// "...:ISPINR"), the configuration checks of the crystal-field form and, for
// codes 31 and 32, when `run.sbm_history` names no scratch file.  Returns the status: 0, 1 when the
// slave-boson solution did not converge, 2 when the pole expansion failed
// (the caller stops naming the shell).
int IMP_IMPIRAT(int solver, int l, impurity::ShellProblem& p, const ImpurityShellSettings& shell,
                const ImpurityRunValues& run, std::vector<std::string>& info);

}  // namespace devuzu6
