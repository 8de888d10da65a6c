#pragma once
// The routines of the parameter stage, each for one energy panel (0-based,
// panel 0 the valence panel), in the order the band pass calls them.

#include "potpar/parameter_arrays.h"

namespace potpar {

// Linearisation energies of the valence panel (nothing for other panels),
// with the class rule: one energy per class, classes 0.1 Ry apart.
void SETENY(const StageContext& ctx, int ipan);
// Linearisation energies of a semicore panel (nothing for the valence panel).
void BND_ENYAUX(const StageContext& ctx, int ipan);
// Potential parameters: envelopes at the sphere, φ/φ̇ coefficients of the
// augmented functions, radial overlaps between tail energies.
void BND_POTPAR(const StageContext& ctx, int ipan);
// Band centre, width and the energy of logarithmic derivative l.
void KKRPAR(const StageContext& ctx, int ipan);
// One-centre overlap and Hamiltonian matrices of the augmented functions.
void BND_PARALLOC(const StageContext& ctx, int ipan);
// Sphere integrals, projection overlaps, envelope integrals and the total
// overlap parameters.
void BND_OVRPAR(const StageContext& ctx, int ipan);

}  // namespace potpar
