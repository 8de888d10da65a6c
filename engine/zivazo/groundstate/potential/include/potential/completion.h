#pragma once
// The last steps of the potential of an iteration: the Coulomb potential of
// the nuclei and the Zeeman terms, the zero of the potential (the average
// spherical potential on the sphere boundaries becomes 0), the spherical
// potentials −r V(r) for the radial equations, and the interstitial
// potential multiplied by the step function.

#include "density/representation.h"
#include "density/valence_renorm.h"
#include "lattice/vec3.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/radial_meshes.h"
#include "scfsetup/step_function.h"
#include "potential/step_product.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace potential {

using density::cplx;
using Axis = std::array<double, 3>;

// Per-sort magnetic settings.
struct SortFields {
    std::vector<Axis> axmag, axext;
    std::vector<double> split;   // SORT_SPLIT, Ry; cleared after use unless ispl is 1 (always)
    std::vector<int> ispl;       // 0 none, 1 always, 2 kickup
    std::vector<double> bext;    // Ry
};

struct CompletionInputs {
    const density::Layout* layout = nullptr;
    scfsetup::RadialMeshes* meshes = nullptr;   // VSPH is rebuilt here
    std::vector<double> ZNUC, SMT;              // per sort
    double VCELL = 1.0;
    int LRWF = 1;                               // 0 frozen, 1 spin-averaged, 2 per spin
    SortFields* fields = nullptr;
    const scfsetup::PlaneWaves* plane_waves = nullptr;  // with plane waves
    const scfsetup::SphereSet* spheres = nullptr;       // for the interstitial integrals
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
    // Keeps the step-function table of FULLPOT_AUX2 between calls (may be
    // empty: the table is then built for each call).
    std::shared_ptr<StepProductCache> step_product;
    // The step function's integrals at the plane waves, kept by the run for
    // the interstitial mean and the renormalisation alike (may be null: they
    // are then made for each call).
    density::StepPhases* step_phases = nullptr;
    // Where the space group takes the plane waves, once a band pass has made
    // it (may be empty or give null): the product is then summed for one
    // wave of each star when the potential keeps the symmetry.
    std::function<const WaveImages*()> wave_images;
};

struct PotentialZero {
    double VAVSPH = 0.0;  // average spherical potential on the sphere boundaries, before the shift
    double VAVINT = 0.0;  // average interstitial potential, before the shift
};

// FULLPOT_AUX3.
PotentialZero FULLPOT_AUX3(const CompletionInputs& in, density::PotentialArrays& p, density::DensityArrays& d);

// FULLPOT_AUX2: VTH_PW(G) = Σ_H Θ(H − G) V_PW(H), the integral over the
// interstitial of V e^(−iG·r).  Θ is taken at every difference vector of the
// plane-wave set, in an array of that length.
void FULLPOT_AUX2(const CompletionInputs& in, density::PotentialArrays& p);

}  // namespace potential
