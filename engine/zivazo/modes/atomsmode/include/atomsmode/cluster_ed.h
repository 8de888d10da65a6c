#pragma once
// Exact diagonalisation of the correlated shell together with its bath
// orbitals.  A cluster state of N electrons is a product |a, b> of a shell
// level a with d electrons (the shell's own eigenstates) and a bath
// configuration b with N - d electrons; the hybridisation moves one electron
// between shell and bath.  Fermion order: shell spin-orbitals first, bath
// orbitals after them, so an operator on bath orbital j carries (-1)^d on top
// of the bath's own sign.
//
// Each sector splits into sub-blocks, the connected components of every
// coupling kept in it (elements with |H| <= epsmat are dropped before the
// components are formed, so no kept coupling crosses two sub-blocks):
// sub-block 0 holds the states coupled to nothing, 1 .. nblk the others.
// Method 2 keeps each sector whole as sub-block 1.

#include "atomsmode/bath_configs.h"
#include "clustersolver/shell_ed.h"
#include "clustersolver/spectral.h"
#include "engine/memory_book.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace atoms_mode {

using clustersolver::cplx;

struct ClusterProblem {
    clustersolver::ShellHamiltonian shell;
    std::vector<double> bathLevel;  // energy of each bath orbital
    std::vector<cplx> hyb;          // V(k, j) at k + nso j: shell spin-orbital k, bath orbital j
    int method = 1;                 // 1: sub-blocks; 2: whole sectors
    double epsmat = 1.0e-6;
    std::vector<int> allowed;       // per N = 0 .. nx: nonzero solves N (empty: every N)
    std::vector<int> shellAllowed;  // per shell count d = 0 .. nso: nonzero admits d (empty: every d)
    // Shell-state files of the admitted counts, base + "_" + d: 0 none, 1
    // written after each count is solved, 2 read (their eigenvectors kept,
    // the levels taken as expectation values) and written again.
    int shellFileMode = 0;
    std::string shellFileBase;
    // Cluster-state files of the solved fillings' sub-blocks, base + "_" + N
    // + "_" + j, in the same three modes.
    int clusterFileMode = 0;
    std::string clusterFileBase;
    double epszip = 1.0e-6;
    // The truncated basis: the bath configurations of each filling (the
    // selection of nexcpar and exctemp), then the energy windows above the
    // lowest state of each shell count and bath filling (NCutImp, NCutBath)
    // and above the lowest product state of each group (wcutbas).  Product
    // states above that window and within wextbas form the extended space:
    // kept with their diagonal energies, not diagonalised, reached by the
    // Green function as final states.
    BathSelection bathSel;
    double wcutbas = 1.0e10, wextbas = 1.0e10;
    // Degeneracies of the bath levels (blev ndeg), for the spin of each bath
    // orbital in the cluster-state table.
    std::vector<int> bathDeg;
    // The sector reports (dimensions of the truncated basis, sub-blocks, the
    // cluster-state table) and the timed steps of the pass, when set.
    std::ostream* log = nullptr;
    std::function<std::string(std::string_view step, bool finished)> stepLine;
    // The run's memory book: the sector matrices and eigenvectors are held
    // on it while the pass runs.
    engine::MemoryBook* memory = nullptr;
    // The cluster-state table of every solved filling (RATFILE orbmom find).
    bool stateTable = false;
    std::string shellMomentBase;  // scratch base of the shell moment files
    int nso() const { return shell.norb2(); }
    int nbath() const { return static_cast<int>(bathLevel.size()); }
    int nx() const { return nso() + nbath(); }
};

// A product state: shell level a of shell count d, bath configuration b of
// the filling n - d (both 0-based, b in the order of the bath list).
struct ProductState {
    int d = 0, a = 0, b = 0;
};

struct ClusterSector {
    int n = -1;                     // -1: not solved
    std::vector<int> groupStart;    // first basis index of shell count d (size nso + 2)
    int dim = 0;
    std::vector<ProductState> basis;  // the truncated basis, d, then a, then b ascending
    std::vector<ProductState> ext;    // the extended space, same order
    std::vector<double> extE;         // its diagonal energies
    // Per shell count d: index of (a, b) at a * NFocBath(n - d) + b; >= 0 a
    // basis state, <= -2 the extended state -2 - value, -1 neither.
    std::vector<std::vector<int>> where;
    std::vector<double> e;          // eigenstates: sub-block 0 first, then 1 .. nblk
    std::vector<int> block;         // sub-block of each eigenstate
    std::vector<int> blockSize;     // states per sub-block 0 .. nblk
    std::vector<std::vector<cplx>> vec;  // each eigenstate over the product basis
};

struct ClusterSolution {
    int nso = 0, nbath = 0;
    std::vector<clustersolver::ShellSector> shell;     // d = 0 .. nso
    std::vector<BathConfigs> bath;                     // m = 0 .. nbath, ascending energy
    std::vector<std::vector<double>> bathEnergy;       // per m, per configuration
    std::vector<int> ncutImp, ncutBath;                // per d, per m: how many enter the basis
    std::vector<std::vector<clustersolver::SectorMatrix>> shellC;  // [d][k]: <d-1|c_k|d>
    std::vector<ClusterSector> sector;                 // N = 0 .. nx

    // Shell levels admitted with d electrons (0 for a count left out).
    int levels(int d) const { return static_cast<int>(shell[static_cast<std::size_t>(d)].e.size()); }
    // The entry of (d, a, b) in sector n's table `where`.
    int where(int n, int d, int a, int b) const;
    // c_i (removal) or c+_i (addition) on a vector of sector n's basis: the
    // components on the basis of the final sector, then on its extended
    // space; components outside both are dropped.
    std::vector<cplx> apply(int n, int i, bool creation, const std::vector<cplx>& v) const;
};

// The one-body Hamiltonian of the extended space, nx x nx, column-major:
// the shell's levels, the hybridisation V(k, j) between shell spin-orbital k
// and bath orbital j (and its conjugate), the bath levels on the diagonal.
std::vector<cplx> cluster_h0(const ClusterProblem& p);

// Shell levels for every count, then every allowed sector: product basis,
// Hamiltonian, sub-blocks, eigenstates.  Stops the run when a count-then-fill
// size disagrees or a sub-block's eigensolve fails.
ClusterSolution RAT_CLSDIAG(const ClusterProblem& p);

// All eigenstates of the solved sectors in storage order, then the extended
// states of every sector, with their counts.
void cluster_states(const ClusterSolution& s, std::vector<double>& e, std::vector<int>& n);

// Green function and moments over the nx spin-orbitals of the extended space
// (shell first, bath after) from the eigenstates with weight > epshub to the
// eigenstates and the extended states of the neighbouring fillings; w holds
// the weights in the order of cluster_states.  Extended states with weight
// are warned of on log and take no part as initial states.
clustersolver::SpectralSums cluster_green(const ClusterSolution& s, const std::vector<double>& w, double mu,
                                          double damp, std::span<const cplx> zmesh, int mrat,
                                          double epshub = 1.0e-12, std::ostream* log = nullptr,
                                          const std::function<std::string(std::string_view, bool)>& stepLine = {});

}  // namespace atoms_mode
