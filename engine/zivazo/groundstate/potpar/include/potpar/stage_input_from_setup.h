#pragma once
// The spheres of the parameter stage from the set-up's radial meshes and
// the spherical potential they carry (−r·V in Ry·bohr, 2Z at r = 0).

#include "potpar/stage_input.h"
#include "scfsetup/radial_meshes.h"

namespace potpar {

SphericalPotentialInput spherical_input_from(const scfsetup::RadialMeshes& meshes, int nspin);

}  // namespace potpar
