#pragma once
// The Hirsch-Fye QMC solver of the LDA+DMFT impurity step (solver qmcfile):
// the shell's QMCFILE, named on the first line of its information text, set
// against the cycle's shell, the levels and double counting of every solver
// run, the QMC run and the pole fit in the same process, the static part of
// the self-energy, the results and five energy terms handed back, and with
// impinf save a copy of the QMCFILE with the levels used (QMSFILE).

#include "dmftmesh/frequency_mesh.h"
#include "engine/memory_book.h"
#include "impurity/shell_problem.h"
#include "qmc_fits/qmc_settings.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zivazo::hub {
struct CorrTables;
}

namespace qmc_fits {

struct HoppingModelInputs;

// What the cycle hands the solver besides the shell problem.
struct QmcfileCycle {
    int nspin = 1;
    int scheme = 3;                            // 3 ima, 4 rat, 5 rea
    double chem = 0.0;                         // MU
    double damsig = 0.0;                       // gloc damsig
    FrequencyMeshSettings mesh;                // the cycle's mesh (Nmsm = last point)
    const dmftmesh::FrequencyMeshes* meshes = nullptr;  // zfrq/sfrq 0..Nmsm, wmsb, wmsl
    std::filesystem::path folder = ".";        // the working folder
    std::string qmc_id = "qmc", qms_id = "qms";
    std::string rat_id = "rat", rsc_id = "rsc";  // the cluster solver's files
    std::function<void()> check_abort;
    const engine::MemoryBook* memory = nullptr;         // the run's book, for the step lines
    const HoppingModelInputs* tight_binding = nullptr;  // the HOPFILE's model, when INPINFO names it
};

// The five energy terms are added to `e` (EsigS in eint_g).  Results go to
// p.sigma, p.sigma_inf (SIGSTAT), p.sigma_zero, p.zroot (zero),
// p.impurity_levels (ELOUT), p.double_counting and p.sigma_poles.
void IMP_IMPQMC(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const QmcfileCycle& s,
                const zivazo::hub::CorrTables& corr);

}  // namespace qmc_fits
