#pragma once
// What the correlated shells of the static schemes of HUBFILE (lda+u and
// lda+c) add to the LMTO loop: their occupation matrices mixed with the
// density, their Hubbard and double-counting potential after FullPOT with
// its listing, the occupation matrices of the new band sums after FullRHO,
// and the Hubbard term of the total energy.  Every piece does nothing for
// the other schemes.

#include "bandmode/band_pass_work.h"
#include "bandmode/density_readback.h"
#include "bandmode/mixing_step.h"
#include "bandmode/zivazo_mode.h"
#include "density/valence_density.h"
#include "hopping/hopping_arrays.h"
#include "potpar/hubbard_terms.h"
#include "potpar/parameter_arrays.h"
#include "scfsetup/local_matrix_mixer.h"
#include "tbmodel/model_basis.h"

#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace bandmode {

// True for the schemes whose correlated shells the band loop carries.
bool static_correlated_scheme(int scheme);

// HUBPOT_AUX on a tight-binding model: `aux` made anew in the layout of the
// hopping tables `t`; for lda+c and lda+u its on-site blocks of equal l hold
// VHUB - VDBC + VCNS of every orbital shell in the basis `b` (each block,
// indexed by the row spin: the spin-diagonal block and, with spin-orbit
// coupling, the spin-flip block); every other element is zero.  Other schemes
// leave `aux` as it is.
void HUBPOT_AUX(const zivazo::hub::HubState& hub, const hopping::HoppingArrays& t, const tbmodel::ModelBasis& b,
                std::vector<std::complex<double>>& aux);

// The HubPOT step of the tight-binding loops: for lda+c and lda+u the
// Hubbard potential with its three listings (as the LMTO loop's), then
// HUBPOT_AUX into the model's auxiliary hoppings (HOPFILE's hopaux1), which
// the band step adds to the Hamiltonian.  Nothing for the other schemes.
void tight_binding_hub_pot(zivazo::RunState& run, BandModeRun& d);

class CorrelatedShells {
public:
    CorrelatedShells(zivazo::RunState& run, BandModeRun& d);
    bool active() const { return active_; }

    // MIXHUB1 of a phase (1 after the density is read, 2 after the
    // Energy step) with the density mixer's state after its MIXROB of the
    // same phase.
    void mix(int mode, const MixingStep& m);
    // HUB_HUBPOT, then the Hubbard, double-counting and constraining
    // potentials on the run output.
    void potential();
    // The occupation matrices on the run output, after the potential file.
    void report_occupations();
    // FULLRHO_AUX2: the occupation matrices of the band pass's site density
    // matrices (valence panel), with the overlaps of the local projection.
    void occupations(BandSums& sums, const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p);
    // The matrices of section dhub before the last call of occupations():
    // those the iteration's potential was made of.
    const zivazo::hub::LocalSet& input_occupations() const { return input_occupations_; }
    // The same projection on the records of the Fermi-level pass (each state
    // with its density-of-states weight): the Fermi-level occupation
    // matrices, in the shape of section dhub (zero when inactive).
    zivazo::hub::LocalSet fermi_level_occupations(BandSums& sums, const potpar::OrbitalSetup& o,
                                                  const potpar::ParameterArrays& p) const;
    // FRC_HUBRENER.
    double energy() const;
    // The shells as the parameter stage adds their potential to the
    // one-centre records (null when inactive).
    const potpar::HubbardInput* hubbard_input() const { return active_ ? &input_ : nullptr; }

private:
    void band_occupations(const std::function<density::BandRecord(long long)>& records, BandSums& sums,
                          const potpar::OrbitalSetup& o, const potpar::ParameterArrays& p,
                          zivazo::hub::LocalSet& dhub) const;

    zivazo::RunState& run_;
    BandModeRun& d_;
    bool active_ = false;
    scfsetup::LocalMatrixMixer mixer_;
    potpar::HubbardInput input_;
    zivazo::hub::LocalSet input_occupations_;
};

}  // namespace bandmode
