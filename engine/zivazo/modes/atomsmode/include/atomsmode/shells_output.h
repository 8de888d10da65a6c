#pragma once
// The shells method's closing steps: the energies of the shell (one-body,
// interaction, total, dEtot/dn and the double-counting potentials) and the
// atomic density of states of every admitted filling (ADSFILE).

#include "atomsmode/solvers.h"
#include "taskfiles/task_settings.h"

#include <optional>
#include <ostream>
#include <string>

namespace atoms_mode {

struct ShellEnergies {
    double ekin = 0.0, epot = 0.0, etot = 0.0;
    std::optional<double> dedn;  // undefined when a neighbour filling is not admitted
    double dednSun = 0.0, vsun = 0.0;
    std::optional<double> vdc;
};

// RAT_SHELLS_ETOT: the seven energies, printed to log (dEtot/dn and the DC
// potential as "undefined" when filling N0 - 1 or N0 + 1 is not solved).
ShellEnergies RAT_SHELLS_ETOT(const clustersolver::RatFile& f, const SolverResult& r, std::ostream& log);

// RAT_SHELLS_GRID: ADSFILE at `path` with the mesh used (a mesh without
// extent is spread over the levels) and, per admitted filling N, the levels
// shifted by -N chem as Lorentzians of half-width damp.  damp <= 0, or an
// automatic mesh of 0 intervals, is refused naming the key.  The file is
// written complete and closed, replacing the old one through a temporary.
void RAT_SHELLS_GRID(const std::string& path, taskfiles::AdsSettings ads, const clustersolver::RatFile& f,
                     const SolverResult& r);

}  // namespace atoms_mode
