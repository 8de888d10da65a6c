#pragma once
// The orbital moments of a spin-orbit run, inside the density step: the
// orbital-moment density of every sphere from the band pass's site density
// matrices, the local magnetisation frames, and the report of orbital
// moments, magnetisation and torques on the run's print unit.

#include "density/valence_density.h"
#include "lattice/vec3.h"
#include "scfsetup/step_function.h"

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace bandmode {

struct OrbitalMomentStep {
    // The layout, the radial meshes with the iteration's spherical
    // potential, the orbital data of the pass, the record reader, the memory
    // book and the abort poll of the valence density.
    const density::ValenceInputs* valence = nullptr;
    std::vector<std::string> sort_names;            // per sort, 10 characters
    std::vector<std::array<double, 3>> axmag;       // per sort
    const density::DensityArrays* rho = nullptr;    // the valence density of the band sums
    const density::PotentialArrays* potential = nullptr;
    const scfsetup::SphereSet* spheres = nullptr;   // for the interstitial step function
    std::vector<lattice::Vec3> GPLW;                // plane waves 0..NPLW of the layout
    std::ostream* log = nullptr;
};

// ORBMAG: nothing without spin-orbit coupling.  The radial functions are
// held for the tail energies of the first panel, so a later panel with more
// of them stops the run before anything is computed.
void ORBMAG(const OrbitalMomentStep& in);

}  // namespace bandmode
