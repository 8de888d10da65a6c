#pragma once
// The direction of a plane wave as the sphere expansions need it: shared by
// the multipole moments and the auxiliary charge, which expand the same
// plane waves about the sphere centres.

#include "density/representation.h"
#include "lattice/vec3.h"

#include <span>

namespace density {

// |G| in 1/bohr for the reciprocal vector g (units of 2π/par) and, in y
// ((lmax+1)^2 long), the harmonics of its direction; G = 0 has only the
// l = 0 harmonic.
double plane_wave_harmonics(const lattice::Vec3& g, double par, int lmax, std::span<cplx> y);

}  // namespace density
