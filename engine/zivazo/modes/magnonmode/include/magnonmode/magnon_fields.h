#pragma once
// What the magnon run's response pieces read of its perturbations: the
// applied field of each (component, plane wave) pair, the names of the
// response files of the file plan, and the coupling of the pairs by the
// symmetry of q.

#include "magnonmode/magnon_setup.h"

#include "lrt_scf/applied_field.h"

#include <filesystem>

namespace magnonmode {

// The field of pair (my, iptb): the LRTFILE "pfield" code, the plane wave
// q + G of perturbation iptb (its vector and index), the polarisation of
// component my in the run's basis (spherical components e_m, e_0, e_p; the
// scalar component 2 has none) and the "scale" factors.
lrt_scf::AppliedField applied_field(const MagnonModeRun& m, int my, int iptb);

// The file of unit `unit` of pair (my, iptb): DROFILE, DPSFILE, DSVFILE and
// DPVFILE of the file plan on units 32, 34, 36 and 37, the run's scratch
// name with the pair's label on any other unit.  A pair the plan has no
// name for stops the run naming it.
std::filesystem::path magnon_file(const MagnonModeRun& m, int my, int iptb, int unit);

}  // namespace magnonmode
