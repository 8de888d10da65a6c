#pragma once
// The bath of a correlated shell taken from the tight-binding model: the
// basis orbitals of the sites around the shell's atom that the model's
// hoppings couple to the shell, their on-site levels and those hoppings,
// carried out of the hopping file's input frames into the shell's system.

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace zivazo {
struct HopModel;
struct IniSettings;
}  // namespace zivazo
namespace lattice {
struct ClusterTables;
}

namespace qmc_fits {

using cplx = std::complex<double>;

// The run's tight-binding model as the impurity step sees it: the hopping
// file's model, the main settings (spins, sorts, basis moments and names)
// and every atom's environment.  The band mode hands it down when INPINFO
// names the HOPFILE.
struct HoppingModelInputs {
    const zivazo::HopModel* hop = nullptr;
    const zivazo::IniSettings* ini = nullptr;
    const lattice::ClusterTables* env = nullptr;
    std::string path;  // the HOPFILE, for messages
    // The Dos(E) file of the cluster model of shell l of `atom` with the
    // broadening `damp` (SETDOS of the band mode, which writes it only for
    // the method imp); empty when the run has none.
    std::function<void(int l, int atom, double damp)> cluster_dos;
};

// Spin-orbitals of a shell of moment l are numbered (s - 1)(2l + 1) + m.
// Bath spin-orbitals run spin up first, then spin down; within a spin over
// the environment sites of the atom, their basis shells l' and m'.
struct HoppingBath {
    int nbath = 0;                  // retained bath spin-orbitals, twice those per spin
    int nhyb_up = 0, nhyb_dn = 0;   // retained per spin
    std::vector<cplx> implev;       // (4l+2) x (4l+2): the shell's on-site block
    std::vector<cplx> ebat;         // nbath x nbath: on-site blocks within one shell of one site
    std::vector<cplx> vhyb;         // (4l+2) x nbath: hoppings from the shell to the bath
    std::vector<std::string> blab;  // nbath names of the sites' sorts (10 characters)
    cplx& e(int i, int j) { return ebat[static_cast<std::size_t>(i - 1 + nbath * (j - 1))]; }
    const cplx& e(int i, int j) const { return ebat[static_cast<std::size_t>(i - 1 + nbath * (j - 1))]; }
};

// HYBLEV: the bath of shell l of `atom` in the model.  The shell side is
// taken to the shell's system `crdsys` (1 cubic .. 4 relcub), the bath side
// to the hopping file's harmonics.  A bath orbital is retained when the
// moduli of its hoppings to the shell's spin-orbitals sum to more than 1e-10.
HoppingBath HYBLEV(int l, int atom, int crdsys, const HoppingModelInputs& model, const std::function<void()>& check_abort = {});

}  // namespace qmc_fits
