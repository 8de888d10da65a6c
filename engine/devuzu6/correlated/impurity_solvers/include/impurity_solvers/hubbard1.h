#pragma once
// The older engine's Hubbard-I solvers of the model stream: thin layers over
// the shared atomic kernels.  On the Matsubara mesh the self-energy is moved
// by SigHF - Sigma(nmsb), so that its last point is the static self-energy,
// and the impurity Green function and occupation follow from the moved
// values; at one real-axis frequency the atomic self-energy is used as it is.

#include "impsolvers/configuration_table.h"
#include "impsolvers/kernel_arrays.h"

#include <span>
#include <vector>

namespace devuzu6 {

using impsolvers::cplx;
using impsolvers::KernelMesh;
using impsolvers::PairTable;
using impsolvers::RepMesh;
using impsolvers::RepTable;

// The shell as the older engine's crystal-field solvers see it: with one
// spin block J acts on the block's electrons as a whole.  Every crystal-field
// solver of this layer applies it to the shell it is given.
inline impsolvers::CrfShell older_shell(impsolvers::CrfShell shell) {
    shell.whole_block_exchange = true;
    return shell;
}

// What a Matsubara solver leaves per level and spin; dimp and datm, the
// hybridisation terms of the impurity and of the atomic Green function, come
// from the crystal-field solvers.
struct Hub1Levels {
    RepTable<double> sighf, pole_t, pole_e, pole_w, occ_imp, occ, dimp, datm;
    Hub1Levels() = default;
    Hub1Levels(int nrep, int nspin);
};

// The SU(N) shell of ndeg equivalent spin-orbitals: level 1, spin 1 of the
// arrays.  prob(0..ndeg): probability of one state with n electrons.  Weights
// that fail their sum rule stop the run with "Wrong sum rule in <Xhub>".
void IMP_SUNHUB1(int ndeg, double tpar, double upar, double eloc, const KernelMesh& mesh, const RepMesh& delta,
                 RepMesh& gff, RepMesh& sigma, std::vector<double>& prob, std::vector<double>& prob_aux,
                 Hub1Levels& out);

// The crystal-field shell: every level and spin; the report ends with the
// polarisability lines of every level and spin.
void IMP_CRFHUB1(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                 const KernelMesh& mesh, const RepMesh& delta, RepMesh& gff, RepMesh& sigma, PairTable<double>& prob,
                 PairTable<double>& prob_aux, Hub1Levels& out);

// The ground-state form of the crystal-field shell: the probabilities are
// those of the ground multiplet whatever the mesh temperature (the values
// prob holds are not read), the self-energy is the one-pole form of the
// low-frequency parameters moved so that its last point is SigHF, and the
// report ends with the polarisability lines of every level and spin.
void IMP_CRFHUB1_GS(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                    const KernelMesh& mesh, const RepMesh& delta, RepMesh& gff, RepMesh& sigma,
                    PairTable<double>& prob, PairTable<double>& prob_aux, Hub1Levels& out);

// The Boltzmann probabilities of the self-consistent SU(N) atom: prob(n),
// n = 0..ndeg, of one state with n electrons, when the n-th electron costs
// mu0 + a(n) at temperature temp > 0; binom is the table of order ndeg.  A
// failed sum rule stops the run with "Wrong sum rule in <Xhub>".
void SUNATM_PROB(int ndeg, std::span<const double> a, double mu0, double temp, std::span<const double> binom,
                 std::vector<double>& prob);

// One complex frequency from the probabilities of the Matsubara solution.
void IMP_SUNHUB1_GRFZ(int ndeg, double upar, double eloc, cplx z, cplx hyb, cplx& green, cplx& sigma,
                      std::span<const double> prob);
void IMP_CRFHUB1_GRFZ(const impsolvers::CrfShell& shell, double upar, double jpar, const RepTable<double>& eloc,
                      cplx z, const RepTable<cplx>& hyb, RepTable<cplx>& green, RepTable<cplx>& sigma,
                      const PairTable<double>& prob);

}  // namespace devuzu6
