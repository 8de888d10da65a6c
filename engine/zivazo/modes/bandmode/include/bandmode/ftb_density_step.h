#pragma once
// What the tight-binding loop carries from one iteration to the next for
// the schemes without a DMFT step (lda, lda+c, lda+u): the output density
// matrix of the band step's occupied states at the Fermi level, its
// Broyden mixing (MIXDEN) and the band energy of the same weights.  The
// mixed on-site blocks are the occupations the next iteration's Hubbard
// potential is built from.

#include "bandmode/zivazo_mode.h"
#include "scfsetup/density_matrix_mixer.h"
#include "tbmodel/model_density.h"
#include "tetrahedra/band_pass.h"

#include <memory>

namespace tbmodel {
struct FtbRun;
struct FtbSteps;
}

namespace bandmode {

// Whether the loop forms and mixes the density matrix: run level scf and a
// scheme without a DMFT step.
bool ftb_static_density(const zivazo::RunState& run, const BandModeRun& d);

class FtbDensityLoop {
public:
    // The mixer's settings from INIFILE and its history file (unit 22 of
    // the run's scratch files, deleted by the orderly stop).
    FtbDensityLoop(zivazo::RunState& run, BandModeRun& d);
    FtbDensityLoop(const FtbDensityLoop&) = delete;
    FtbDensityLoop& operator=(const FtbDensityLoop&) = delete;

    // The band step's hooks at run level scf (tbmodel::FtbSteps): the
    // density matrix cleared before the bands (correlated_indices); the
    // Fermi level of the run's electron count on the tetrahedron mesh, with
    // the velocity sums and the band window printed (fermi_level); each
    // band-mesh point's occupied states into the real-space density matrix
    // (k_sums, second pass); the group's average, the listing of the charges
    // (FTB_PREPARE) and, for lda+c and lda+u, the on-site blocks as the
    // shells' occupations (summary).
    void bind(tbmodel::FtbRun& ftb, tbmodel::FtbSteps& steps);
    // FTB_WRIDMAT on the run output: the density matrix at the hopping
    // file's irreducible elements (nothing before the first one).
    void write_density_matrix() const;
    // MIXDEN(iteration, mode), then the mixed on-site blocks as the shells'
    // occupations; nothing before the first density matrix.
    void mix(int iteration, int mode);
    // The band energy of the last Fermi level's weights.
    double band_energy(const tbmodel::FtbRun& ftb) const;

    double fermi_level() const { return ef_; }
    const tbmodel::ModelDensity* density() const { return density_.get(); }
    const scfsetup::DensityMatrixMixer& mixer() const { return mixer_; }

private:
    void clear(const tbmodel::FtbRun& ftb);
    void find_fermi_level(tbmodel::FtbRun& ftb);
    void add_point(const tbmodel::FtbRun& ftb, int k);
    void complete();

    zivazo::RunState& run_;
    BandModeRun& d_;
    std::unique_ptr<tbmodel::ModelDensity> density_;
    scfsetup::DensityMatrixMixer mixer_;
    scfsetup::MixdenSettings mixing_;
    tetrahedra::BandWeights weights_;
    bool weights_ready_ = false;
    double ef_ = 0.0;
};

}  // namespace bandmode
