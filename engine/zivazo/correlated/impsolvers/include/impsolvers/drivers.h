#pragma once
// The impurity-solver drivers among which the impurity step chooses by the
// shell's solver code: Hartree-Fock (11), Hubbard-I (21 SU(N), 22
// crystal-field), rational Hubbard-I (31, 32), self-energy from data (41)
// and slave-boson mean field (61, 62).  Each solves every solver run of the
// shell on the run's own spin-orbitals and writes the run's block of the
// results back into the shell problem; orbitals in no run keep their values.
//
// A failure that leaves no usable result (a slave-boson solution that did
// not converge, a failed zero or pole search of the rational self-energy)
// stops the run naming the shell; configuration and record checks stop it
// with their own texts.

#include "impurity/shell_problem.h"

#include <complex>
#include <filesystem>
#include <functional>
#include <span>

namespace zivazo::hub {
struct CorrTables;
}

namespace impsolvers {

using cplx = std::complex<double>;

// The engine-wide data every driver reads.
struct DriverSettings {
    int nspin = 1;                      // spins of the calculation
    int scheme = 3;                     // correlation scheme: 3 ima, 4 rat, 5 rea
    int grid = 2;                       // 1 real axis, 2 Matsubara axis
    double temp = 0.0;                  // temperature (Ry)
    double obnd = 1.0;                  // effective bandwidth of the grid
    double chem = 0.0;                  // Fermi energy mu (Ry)
    int nmsc = -1;                      // last mesh point
    std::span<const cplx> z;            // mesh points 0..nmsc
    std::span<const double> w;          // weights of the Matsubara sums
    int nw0 = 0;                        // the mesh point of smallest modulus
    std::filesystem::path sbm_history;  // the slave-boson mixer's history file
    std::function<void()> check_abort;  // polled once when a driver is entered
};

using zivazo::hub::CorrTables;

// The atomic drivers (Hubbard-I, its rational form, slave bosons) also add
// every run's energy terms to `e`.
void IMP_IMPHUB1(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr);
void IMP_IMPIRAT(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr);
void IMP_IMPSBMF(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 CorrTables& corr);
void IMP_IMPFSIG(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, const CorrTables& corr);
void IMP_IMPFOCK(int l, int atom, impurity::ShellProblem& p, impurity::ImpurityEnergies& e, const DriverSettings& s,
                 const CorrTables& corr);

}  // namespace impsolvers
