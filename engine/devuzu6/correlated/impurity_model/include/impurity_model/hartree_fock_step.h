#pragma once
// The Hartree-Fock impurity step of the older engine ("matfock"): for every
// solver run of a shell, the static Hartree-Fock potential of the run's
// averaged occupation,
//   W(a, b) = sum_cd [U4(a, c, b, d) - U4(a, c, d, b)] occ(c, d),
// becomes the self-energy at every Matsubara index, Sigma(inf) and Sigma(0);
// the bare levels are eimp - mu - W and the double counting follows the
// shell's code.  Diagonal elements of one class are averaged on the way in
// and on the way out.  Elements outside a run's block are not touched, nor
// is the extra mesh slot nmsb + 1.
//
// The problem's members in this step's terms: occupation occ, double_counting
// vdc, local_levels eimp, impurity_levels eloc, sigma sigw, sigma_inf sinf,
// sigma_zero sig0, sigma_poles p1..p4, umat U4, uavg Ubar, javg Jbar.

#include "impurity/shell_problem.h"
#include "impurity_model/shell_settings.h"

namespace devuzu6 {

// Returns the solver status: always 0.
int IMP_IMPFOCK(int l, impurity::ShellProblem& p, const ImpurityShellSettings& shell, const ImpurityRunValues& run);

}  // namespace devuzu6
