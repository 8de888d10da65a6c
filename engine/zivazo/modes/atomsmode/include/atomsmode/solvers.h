#pragma once
// The solvers of RATFILE's methods on a read RATFILE: the shells method (the
// isolated shell, every admitted filling) and cluster exact diagonalisation
// (clsdr1, clsdr2).  Both end with the thermal weights at the chemical
// potential of the mesh section (searched for fill unless kfrm keep) and the
// Green function and moments on a frequency mesh.

#include "atomsmode/cluster_ed.h"
#include "clustersolver/ratfile.h"
#include "qmc_fits/sigrat.h"
#include "qmc_fits/work_arrays.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace atoms_mode {

struct SolverResult {
    ClusterSolution states;
    std::vector<double> e, w;  // eigenstates of the admitted fillings, in storage order
    std::vector<int> n;
    double mu = 0.0, filling = 0.0, e0 = 0.0;
    clustersolver::SpectralSums g;  // over the shell's spin-orbitals, then the bath's
    clustersolver::SelfEnergy sigma;  // Dyson's equation on the same mesh
};

// The shell-state files of a run (ClusterProblem::shellFileMode).
struct StateFiles {
    int shellMode = 0;
    std::string shellBase;
    int clusterMode = 0;  // ClusterProblem::clusterFileMode (cluster methods only)
    std::string clusterBase;
    std::string shellMomentBase;  // scratch base of the shell moment files of the cluster-state table
};

// The shell of the RATFILE as the diagonalisation takes it.
clustersolver::ShellHamiltonian shell_of(const clustersolver::RatFile& f);

// Shells method: the shell alone, fillings of the shel section's mask.
SolverResult RAT_SHELLS(const clustersolver::RatFile& f, std::span<const cplx> zmesh, std::ostream& log,
                        const StateFiles& files = {});

// The line that frames a timed step ("started " or "finished"), made by the
// run that calls the solver.
using StepLines = std::function<std::string(std::string_view step, bool finished)>;

// Cluster methods: the shell and the blev levels, cluster fillings of the
// blev reader, shell counts of the shel mask; method 31 splits sub-blocks.
// The basis is truncated by the clus keys nexcpar, exctemp and wcutbas, with
// the extended space up to wextbas.  With steps, the steps of the pass and
// of the Green function are framed by its lines on log.
SolverResult RAT_CLUSTER(const clustersolver::RatFile& f, std::span<const cplx> zmesh, std::ostream& log,
                         const StateFiles& files = {}, const StepLines& steps = {},
                         engine::MemoryBook* memory = nullptr);

// The shell's part of a result (the leading N x N blocks of the extended
// space, shell first) in the work arrays the self-energy pole fit and the
// run loops take: G and Sigma at the points 0..NW (ImpMsb1, ImpMsb2),
// Sigma(oo) (ImpLoc5), Sigma at point 0 (ImpLoc4), no static shift
// (ImpLoc1), and the moments (ImpMom1, ImpMom2) up to the smaller of the two
// orders.
void copy_leading_blocks(const SolverResult& r, int N, int NW, qmc_fits::ImpurityWorkArrays& w);

// The bath levels of a cluster method's solve for the self-energy pole fit
// (qmc_fits::SIGRAT), at the chemical potential of the result; none for the
// other methods, whose Green function is the shell's alone.
qmc_fits::BathLevels cluster_bath(const clustersolver::RatFile& f, const SolverResult& r);

// Methods clsbn1 and clsbn2 (41, 42) produce no Green function, self-energy
// or moments, so whoever asks for them stops here, saying so; any other code
// stops with the driver's "mode not recognised" line.
[[noreturn]] void RAT_CLSDAR(int method);

// Methods clskt1 and clskt2 (51, 52) have no solver: the main step
// "ClsMain " opens (`step_started` prints its "started" line, on the
// caller's output) and the run stops with "<RAT_CLSBEV> is NOT AVAILABLE".
[[noreturn]] void RAT_CLSBEV(const std::function<void(std::string_view step)>& step_started);

}  // namespace atoms_mode
