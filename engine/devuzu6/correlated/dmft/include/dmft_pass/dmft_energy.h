#pragma once
// The energy terms of one DMFT iteration of the older engine:
//   Eband  the Matsubara sum of the band-Hamiltonian expectation values with
//          the k-sum's weights (Esumk the same with the complex poles),
//   EintW  the frequency part of the interaction, T sum c_i Re Tr[G (Sigma -
//          Sigma_inf)] over the correlated shells,
//   EintS  the static part: the Hartree-Fock energy (solver "matfock") or
//          1/2 Tr[Sigma_inf n] (the other solvers),
//   Edbc1  the double-counting energy of the shell's dcount code,
// Eint = EintW + EintS + Edbc1 and Etot = Eband + Eint, printed as the
// energy block of the listing and kept as the DMFT total energy.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/pass_layout.h"
#include "impurity/dmft_energy.h"
#include "impurity/shell_frames.h"
#include "numkernels/symmetrise.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace devuzu6 {

// HUB_UMATPOT of one atom: direct and exchange Coulomb elements between
// element pairs of the l-blocked layout (ns x ns, first index fastest) and
// the shell averages Uav(l, l'), Jav(l, l') ((L + 1)^2, l fastest).
struct AtomCoulomb {
    int ns = 0, lmax = 0;
    std::vector<double> udir, uexc, uav, jav;
    double direct(int r, int s) const { return udir[static_cast<std::size_t>(r + ns * s)]; }
    double exchange(int r, int s) const { return uexc[static_cast<std::size_t>(r + ns * s)]; }
    double u(int l) const { return uav[static_cast<std::size_t>(l + (lmax + 1) * l)]; }
    double j(int l) const { return jav[static_cast<std::size_t>(l + (lmax + 1) * l)]; }
};

struct DmftEnergyInput {
    const PassSettings* settings = nullptr;  // atoms, spins, sorts, correlated flags
    double temp = 0.0;
    int nmsb = 0;
    const dmftmesh::FrequencyMeshes* mesh = nullptr;  // smsb: c_i
    const LatticePoles* poles = nullptr;              // EIGG
    const impurity::BandSlots* bham = nullptr;        // BHAM (n, k, 0..nmsb+1)
    const GreenWeights* weights = nullptr;
    const numkernels::LocalMatrixShape* shape = nullptr;
    std::span<const cplx> dhub, vdbc, sinf;           // sets of the shape
    std::function<int(int l, int atom)> solver, dcount;
    std::function<double(int l, int atom)> aconst;
    std::function<AtomCoulomb(int atom)> coulomb;
    // The self-energy record of energy index i of a correlated atom: the
    // working self-energy and local Green function (the hybridisation is
    // not needed here).
    std::function<std::array<impurity::AtomSlice, 2>(int i, int atom)> record;
    std::function<void()> check_abort;
};

struct DmftEnergyTerms {
    double eband = 0, esumk = 0, eintw = 0, eints = 0, edbc1 = 0, eint = 0, etot = 0;
};

// VUR_ENERGY: the terms, the listing block, and Etot kept through
// VUR_KEEPVAL.  A total that is not a number stops the run.
DmftEnergyTerms VUR_ENERGY(const DmftEnergyInput& in, impurity::KeptValues& kept);

}  // namespace devuzu6
