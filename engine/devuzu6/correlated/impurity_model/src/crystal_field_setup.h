#pragma once
// The atomic problem of one crystal-field solver run of the older Hubbard-I
// steps: representations and spin channels from the run's labels (with one
// spin of the calculation the labels over the whole shell), the
// configuration table with its checks, the run's impurity record, and per
// representation and channel the hybridisation delw - dinf, the levels
// Re[eimp - mu - Vdc - sinf + vdc] (fixlev: the record's), the old levels
// Re[eimp - sinf + vdc] and, per spin-orbital, the double counting of its
// channel.  Even dcount codes make the two channels' occupations, levels and
// old levels equal.

#include "run_averages.h"

#include "impsolvers/configuration_table.h"
#include "impsolvers/impurity_records.h"
#include "impsolvers/kernel_arrays.h"
#include "impsolvers/run_configuration.h"
#include "impurity/solver_runs.h"
#include "impurity_model/shell_settings.h"

#include <vector>

namespace devuzu6::detail {

// The working copies of one run (run indices 1..nDeg).
struct RunCopies {
    impurity::ShellMatrix occ, vdc, eimp, eloc, sinf, sig0, dinf, bmas;
    impurity::MeshMatrix sigw, delw;
};

struct CrystalFieldRun {
    // `has_info`: the shell has impurity information lines, read from
    // `records` in dialect `d`.  kFix 0 clears the record's probabilities
    // and amplitudes.  Stops with the table's and the record's checks and
    // "Eloc not set".
    CrystalFieldRun(int irun, const std::vector<int>& labels, const impurity::RunOrbitals& sel,
                    const ImpurityShellSettings& shell, const ImpurityRunValues& run, bool has_info,
                    impsolvers::RecordReader& records, impsolvers::Dialect d, int nw, const RunCopies& w, double u,
                    double j);

    impsolvers::RunSublevels sub;
    impsolvers::CrfShell cshell;
    impsolvers::ConfigurationTable table;
    impsolvers::CrfBlock block;
    impsolvers::RepMesh hyb;
    impsolvers::RepTable<double> level, e0;
    std::vector<double> dc;  // per run orbital (from 1; [0] unused)
    std::vector<double> occ_tot;  // per channel (from 1; [0] unused), after the even codes' mean
    int nrep = 0, ns = 1;
    int rep(int a) const { return sub.irep[static_cast<std::size_t>(a - 1)]; }
    int chan(int a) const { return sub.sigma[static_cast<std::size_t>(a - 1)]; }
};

}  // namespace devuzu6::detail
