#pragma once
// Slave-boson mean-field solutions of one correlated shell at low
// frequencies.  Real amplitudes of the atomic states (per electron number in
// the SU(N) form, per configuration pair in the crystal-field form) are
// iterated to self-consistency: from them the renormalisation r and the
// boson occupation, then the effective level at which the quasiparticle
// Green function carries that occupation, then the boson matrix whose lowest
// eigenvector gives the next amplitudes, mixed by the Broyden mixer with its
// history on a scratch file.  The quasiparticle weight is r^2 and the
// self-energy Sigma(z) = z - Eloc - Delta - 1/G_imp with G_imp = r^2 G_qp,
// that is z (1 - 1/Z) + lambda / Z - Eloc.
//
// Mode: 0 starts from equal amplitudes (fixed ones kept), 1 evaluates the
// given amplitudes once without updating them, any other value iterates
// from the given amplitudes.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <filesystem>
#include <span>
#include <vector>

namespace impsolvers {

// What an effective-level search that finds no root in [-wsearch, wsearch]
// does: go on from the end of the search, or stop the run naming the level.
enum class NoLevelRoot { keep_end, stop };

// Status of a slave-boson solution.
inline constexpr int kSlaveBosonConverged = 0;
inline constexpr int kSlaveBosonNotConverged = 1;  // 300 passes without convergence

struct SunSlaveBosonOut {
    std::vector<cplx> gimp, sigma;  // 0..nmsc
    double mass = 0.0;              // Z = r^2
    double dgg = 0.0;               // hybridisation energy S2
    double zsum = 0.0;              // total occupation
    double lambda = 0.0;            // effective level
    int status = kSlaveBosonConverged;
};

// IMP_SUNSBMF_PSIK.  en(0..N), binom of order N, delta(0..nmsc); psi(0..N)
// in and out.  `history` names the mixer's scratch file.
// eigen_check: CMPEIG1A's icheck for the boson eigenproblem (residuals of
// 1e-5 or more listed; 0 none).
void IMP_SUNSBMF_PSIK(int ndeg, double wsearch, std::span<const double> en, double eloc, std::span<const double> binom,
                      std::span<const cplx> delta, std::vector<double>& psi, std::span<const int> fixed, int mode,
                      const KernelMesh& mesh, const std::filesystem::path& history, SunSlaveBosonOut& out,
                      NoLevelRoot no_root = NoLevelRoot::keep_end, int eigen_check = 0);

struct CrfSlaveBosonOut {
    RepMesh gimp, sigma;
    RepTable<double> zmas, dgg, zimp, zrep, lam;
    int status = kSlaveBosonConverged;
};

// IMP_CRFSBMF_PSIK on a built table with its pair energies; psi(p1, p2) in
// and out.
void IMP_CRFSBMF_PSIK(const ConfigurationTable& table, double wsearch, const PairTable<double>& ecnf,
                      const RepTable<double>& eloc, const RepMesh& delta, PairTable<double>& psi,
                      const PairTable<int>& fixed, int mode, const KernelMesh& mesh,
                      const std::filesystem::path& history, CrfSlaveBosonOut& out,
                      NoLevelRoot no_root = NoLevelRoot::keep_end, int eigen_check = 0);

// IMP_SUNSBMF: energies, model print, the solution, the probability table and
// the summary lines.
struct SunSlaveBosonStep {
    std::vector<double> en;
    SunSlaveBosonOut solution;
    double zpsi = 0.0;
};
void IMP_SUNSBMF(int ndeg, double wsearch, double upar, double eloc, std::span<const cplx> delta,
                 std::vector<double>& psi, std::span<const int> fixed, int mode, const KernelMesh& mesh,
                 const std::filesystem::path& history, SunSlaveBosonStep& out,
                 NoLevelRoot no_root = NoLevelRoot::keep_end, int eigen_check = 0);

// IMP_CRFSBMF: the table with its summary and checks, the pair energies, the
// model print, the solution, the pair table and the results.
struct CrfSlaveBosonStep {
    PairTable<double> ecnf;
    CrfSlaveBosonOut solution;
};
void IMP_CRFSBMF(const CrfShell& shell, double wsearch, double upar, double jpar, const RepTable<double>& eloc,
                 const RepMesh& delta, PairTable<double>& psi, const PairTable<int>& fixed, int mode,
                 const KernelMesh& mesh, const std::filesystem::path& history, CrfSlaveBosonStep& out,
                 NoLevelRoot no_root = NoLevelRoot::keep_end, int eigen_check = 0);

}  // namespace impsolvers
