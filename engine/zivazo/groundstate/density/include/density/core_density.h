#pragma once
// The spherical core density of every sort for a new iteration: soft-core
// sorts solve their deep-core states in the current spherical potential,
// frozen-core sorts take the core density kept with the density file (a
// density built from free atoms keeps none: such a sort solves its core once,
// as a soft core does, and that core is kept from then on); the levels of a
// frozen core are still solved in the current potential.  The
// core density is renormalised to the sort's core charge and added to the
// spherical component of the sphere density; the levels go to the run log.

#include "density/representation.h"
#include "scfsetup/radial_meshes.h"
#include "settings/ini_settings.h"

#include <functional>
#include <vector>

namespace density {

struct CoreInputs {
    const Layout* layout = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    // Per sort: znuc, zcor, name, icor and the atomic-state table `conf`
    // (n, l, k = 2j, occupation, level, class); deep-core levels are
    // replaced by the levels found.
    std::vector<zivazo::SortSettings>* sorts = nullptr;
    const SphericalField* RHO_CORFRZ = nullptr;  // needed when a sort has a frozen core
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
};

// RENCOR.  A deep-core state that cannot be found, or a sort with core
// electrons whose core density holds no charge, stops the run naming the
// sort: neither can be renormalised into a meaningful density.
void RENCOR(const CoreInputs& in, const PotentialArrays& p, DensityArrays& d);

}  // namespace density
