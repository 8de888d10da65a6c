#pragma once
// The older engine's slave-boson solvers of the model stream: thin layers
// over the shared slave-boson kernels.  Each call starts from equal
// amplitudes and leaves the self-energy and the impurity Green function on
// the Matsubara mesh, the quasiparticle weight and the occupation of the
// amplitudes of every level solved.  An effective level that the search
// cannot find stops the run naming the level.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <filesystem>
#include <vector>

namespace devuzu6 {

// The SU(N) shell: level 1, spin 1.  psi(0..ndeg) the amplitude per
// electron number; wsearch the half-width of the level search.
void IMP_SUNSBMF(int ndeg, double wsearch, double upar, double eloc, const impsolvers::KernelMesh& mesh,
                 const impsolvers::RepMesh& delta, impsolvers::RepMesh& gff, impsolvers::RepMesh& sigma,
                 std::vector<double>& psi, const std::filesystem::path& history, impsolvers::RepTable<double>& zqp,
                 impsolvers::RepTable<double>& occ);

// The crystal-field shell: every level and spin.
void IMP_CRFSBMF(const impsolvers::CrfShell& shell, double wsearch, double upar, double jpar,
                 const impsolvers::RepTable<double>& eloc, const impsolvers::KernelMesh& mesh,
                 const impsolvers::RepMesh& delta, impsolvers::RepMesh& gff, impsolvers::RepMesh& sigma,
                 impsolvers::PairTable<double>& psik, const std::filesystem::path& history,
                 impsolvers::RepTable<double>& zqp, impsolvers::RepTable<double>& occ);

}  // namespace devuzu6
