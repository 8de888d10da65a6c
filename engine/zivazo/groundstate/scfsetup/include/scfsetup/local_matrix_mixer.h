#pragma once
// Mixing of the local matrices of correlated shells together with the
// density: in the Broyden phase of the density mixer with its coefficients,
// so that the matrices follow the same combination of iterations as the
// density, otherwise linearly with the current density mixing factors.

#include "hubfile/gutzwiller_matrices.h"
#include "hubfile/hub_state.h"
#include "scfsetup/density_mixer.h"

#include <array>
#include <vector>

namespace scfsetup {

// What the mixers read besides the matrices.
struct LocalMixContext {
    const BroydenCycle* cycle = nullptr;     // MTER and the coefficients of the density mixer
    int lbroy = -1;                          // after MIXROB of the same call
    double amixrho = 0.0, amixmag = 0.0;     // current linear factors
    std::vector<int> lmaxb_of_atom;          // LMAXB of each atom's sort
    int nspin = 1, norbs = 1;
};

class LocalMatrixMixer {
public:
    // MIXHUB1: Dhub for lda+c and lda+u.  The density mixer of the same
    // mode must have run first (it advances MTER and leaves the
    // coefficients); a call in another order stops the run.
    void MIXHUB1(int mode, int scheme, zivazo::hub::LocalSet& dhub, const LocalMixContext& c);
    // MIXHUB2: the eight matrices and the Fermi-energy history of the
    // Gutzwiller scheme with one DMFT iteration per charge iteration.
    void MIXHUB2(int mode, int scheme, int ndit, std::array<zivazo::hub::LocalSet*, 8> matrices, double chem,
                 const LocalMixContext& c);
    // The Fermi energies of the Gutzwiller history (slot 0 first).
    const std::vector<double>& chem_history() const { return hist_e_; }

private:
    using History = std::vector<zivazo::hub::LocalSet>;  // slots 0..NTERMEM
    void mix(zivazo::hub::LocalSet& x, History& h, int mode, const LocalMixContext& c, bool split_spin);

    History hist_d_;
    std::array<History, 8> hist2_;
    std::vector<double> hist_e_;
};

// MIXHUB1 and MIXHUB2 acting on the run's HUBFILE state.
void MIXHUB1(LocalMatrixMixer& m, int mode, zivazo::hub::HubState& hub, const LocalMixContext& c);
void MIXHUB2(LocalMatrixMixer& m, int mode, zivazo::hub::HubState& hub, zivazo::hub::GutzwillerMatrices& x,
             double chem, const LocalMixContext& c);

// RHO_MIXDMF: the charge self-consistent DMFT schemes with one DMFT
// iteration per charge iteration cannot be mixed: the run stops.
void RHO_MIXDMF(int scheme, int ndit);

}  // namespace scfsetup
