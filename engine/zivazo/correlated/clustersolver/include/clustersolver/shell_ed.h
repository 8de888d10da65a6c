#pragma once
// Exact diagonalisation of an isolated correlated shell in one electron
// sector: local levels, spin-orbit coupling, spin and orbital fields along a
// common axis and the Coulomb interaction from Slater integrals.

#include "clustersolver/fock.h"

#include <array>
#include <string>
#include <vector>

namespace clustersolver {

struct ShellHamiltonian {
    int l = 0;
    std::array<double, 4> slater{};   // F0, F2, F4, F6 (Ry); those beyond F^(2l) are ignored
    std::vector<cplx> level;          // norb2 x norb2, column-major: <i|h|j> at i + norb2 j, the
                                      // one-body term sum h(i, j) c+_i c_j
    double hmag = 0.0, horb = 0.0, alsc = 0.0;
    std::array<double, 3> axis{0.0, 0.0, 1.0};
    double epsdeg = 1.0e-6;
    int orbmom = 1;                   // 1: levels, quantum numbers and occupancies printed
    int norb2() const { return 4 * l + 2; }
};

struct ShellSector {
    FockSector sector;
    std::vector<double> e;            // ascending (diagonalised) or <z|H|z> (given vectors)
    SectorMatrix z;                   // eigenvectors as columns
    std::vector<std::array<std::string, 6>> texts;  // ML MS MJ L S J, "%5.2f" (orbmom 1)
};

// The sector Hamiltonian H1 + W/2 + ZSPIN + ZORB of n electrons.
SectorMatrix shell_hamiltonian(const ShellHamiltonian& h, const FockSector& sector);

// Solves the sector of n electrons.  fileMode 0 or 1 diagonalises; fileMode 2
// keeps the eigenvectors given in zin and takes the energies as <z|H|z>.
// With orbmom 1 the levels and quantum numbers go to the run output.  A
// failed eigensolve stops the run naming the sector.
ShellSector RAT_SHLHAMDIAG(const ShellHamiltonian& h, int n, int fileMode = 0, const SectorMatrix* zin = nullptr);

// <a'|c_k|a> between the eigenstates of two neighbouring sectors (rows: the
// n-1 states of lower, columns: the n states of upper).
SectorMatrix shell_annihilation(const ShellSector& lower, const ShellSector& upper, int k);

// The quantum-number texts: "%5.2f" when |x| >= 0.001, else " 0.00".
std::string quantum_text(double x);

}  // namespace clustersolver
