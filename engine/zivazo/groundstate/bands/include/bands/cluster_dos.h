#pragma once
// The Dos(E) file of a correlated shell's cluster model: the shell's 2L+1
// orbitals coupled to the basis orbitals of the sites around its atom by
// the tight-binding matrices (the overlaps as the metric), solved, and the
// Lorentzian-broadened spectral matrices of every site and orbital shell
// written on the Dos(E) mesh in the layout of the density-of-states task.
// The cluster's sites stand for the atoms and the sorts of that layout.

#include "bands/task_settings.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zivazo {
struct IniSettings;
}
namespace lattice {
struct ClusterTables;
}
namespace hopping {
struct HoppingArrays;
}

namespace bands {

// What SETDOS reads of the run.
struct ClusterDosInputs {
    int method = 2;                    // the INIFILE method; only imp (3) writes the file
    bandmode::BandTaskSettings* task = nullptr;  // the DOS task's switch and mesh (a degenerate mesh is replaced)
    std::filesystem::path dosfile;     // the DOSFILE of the file table
    // Spins, spin-orbit coupling, atoms, sorts (lmaxb, names), their main
    // quantum numbers and the basis flags of panel 1, tail energy 1 (the
    // tight-binding basis while the exact-diagonalisation step runs).
    const zivazo::IniSettings* ini = nullptr;
    const lattice::ClusterTables* env = nullptr;    // every atom's environment
    const hopping::HoppingArrays* tables = nullptr;  // hoppings and overlaps
    int ncrl = 0;                                    // correlated shells of HUBFILE
    std::function<bool(int atom)> correlated_atom;
    std::function<bool(int l, int atom)> correlated_shell;
    double mu = 0.0;                                 // the DMFT chemical potential
    std::string damp_source;                         // where the broadening comes from, for messages
};

// The shell number ICRL of shell l of `atom`: the correlated shells counted
// over the atoms in order (an atom only when it is correlated and its sort
// has orbitals), within an atom over l; 0 when the shell is not correlated.
int cluster_shell_number(const ClusterDosInputs& in, int l, int atom);

// The name of the file: the DOSFILE itself when HUBFILE has one correlated
// shell, else the DOSFILE name followed by ICRL.  ICRL above 99 ends the run
// with "<SETDOS> :: ICRL > 99 NOT READY".
std::filesystem::path cluster_dos_file(const std::filesystem::path& dosfile, int ncrl, int icrl);

// SETDOS: returns at once unless the method is imp and RUNMODE asks for the
// DOS task.  The spectral weight of state k at E is
// damp / (pi |E - mu - e_k + i damp|^2).  Before each energy's blocks the
// energy record holds E, the Lorentzian-broadened number of states of each
// spin below E and the total spectral weight of each spin.  A broadening
// that is not above 0 or a failed eigensolve stops the run naming the shell.
void SETDOS(ClusterDosInputs& in, int l, int atom, double damp);

}  // namespace bands
