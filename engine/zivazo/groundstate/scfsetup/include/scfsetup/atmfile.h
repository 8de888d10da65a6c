#pragma once
// ATMFILE: a text summary of the structure and of the atomic set-up (cell,
// positions, sorts, radii, magnetisation axes, labels, and which orbital
// moments each atom's basis holds with their principal quantum numbers),
// read back by the band workbench to draw atoms and orbitals.

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace scfsetup {

struct AtmFileInput {
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> is;                                 // from 1
    std::array<double, 9> tran{}, gbas{};                // column by column
    double par = 0.0, btoa = 1.0, ctoa = 1.0;
    std::array<double, 9> strain{}, strain_inv{};
    std::vector<double> tau0, tau;                       // 3 per atom
    std::vector<double> znuc, smts, axmag;               // per sort (axmag 3 per sort)
    std::vector<std::string> namein;                     // per sort, up to 10 characters
    std::vector<int> lmaxb;                              // per sort
    int nkap = 1;                                        // tail energies of panel 1
    std::function<bool(int l, int atom, int k)> basat;   // panel 1
    std::function<int(int l, int sort, int k)> mqn;      // panel 1
};

// The file text.
std::string atmfile_text(const AtmFileInput& in);

// MAKEATM: writes the file when atmmode is 2 (through a temporary file and a
// rename); does nothing otherwise.
void MAKEATM(int atmmode, const std::string& path, const AtmFileInput& in);

}  // namespace scfsetup
