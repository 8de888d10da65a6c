#pragma once
// The one-centre records of a panel: muffin-tin parameters on the diagonal,
// the correction for the spherical part of the full potential, the
// non-spherical terms coupled by Gaunt coefficients and, for atomic
// spheres, the shell between the mesh end and the atomic-sphere radius.

#include "potpar/one_centre_records.h"
#include "potpar/parameter_arrays.h"

#include "harmonics/gaunt.h"

namespace potpar {

// Layout of the records of panel ipan.
OneCentreLayout one_centre_layout(const OrbitalSetup& setup, int ipan);

// Writes every record of the panel.  The Gaunt table must cover
// l up to the largest lmaxt and lmaxv.
void NMTPAR(const StageContext& ctx, const harmonics::GauntTable& gnt, OneCentreRecords& records, int ipan);

}  // namespace potpar
