#pragma once
// The cut-off energy of every correlated shell: the energy E_l at which the
// band states below it fill the shell with 2(2l+1) electrons per atom,
// found by false position on the sort's electron excess, and the smooth
// cut-off weight 0.5 (1 - erf((e - E_l)/0.1)) of a band state.
//
// The search runs once per (l, sort): every atom of a sort shares its
// shell's energy, and the excess is the sort's sum over its atoms divided by
// their number, so a sort of many atoms takes one step per pass like a sort
// of one.

#include <functional>
#include <string>
#include <vector>

namespace devuzu6 {

struct CutoffShell {
    int l = 0;
    int sort = 1;
    int atoms = 1;  // correlated atoms of the sort
};

// Fills electrons[i] with the electrons that shell i holds, summed over the
// atoms of its sort, when the band states below energy[i] are counted; only
// the shells whose active flag is set are asked for.
using ShellElectrons =
    std::function<void(const std::vector<double>& energy, const std::vector<char>& active, std::vector<double>& electrons)>;

struct CutoffSearch {
    std::vector<double> energy;  // the search's last estimate per shell
    std::vector<char> full;      // 0: not full even at the top of the window
};

// VUR_SHLCUT's search over the band window [emin, emax] at temperature temp:
// brackets widened by 1e-4 + 10 temp, tolerance 1e-4, at most 100 passes.  A
// shell still moving after the last pass is reported in a warning and keeps
// its last estimate; a bracket with equal excesses at both ends ends its
// shell's search.
CutoffSearch search_shell_cutoffs(const std::vector<CutoffShell>& shells, double emin, double emax, double temp,
                                  const ShellElectrons& electrons);

// The cut-off of a shell from its search: at least mu + 0.5, and the top of
// the window plus 0.5 (every band state counts) for a shell found at the top,
// as a shell not full in the window is.
double shell_cutoff_energy(double searched, double mu, double emax, double temp);

// The weight of a band state of energy e below the cut-off.
double shell_cutoff_weight(double e, double cutoff);

}  // namespace devuzu6
