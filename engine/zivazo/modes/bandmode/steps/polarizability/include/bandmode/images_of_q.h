#pragma once
// The elements of the little group of the run's wave vector q (the first
// star member's operations) with their image data: the rotation blocks up
// to the space group's rotation data, the spin rotation, and the atom and
// lattice shift each atom goes into.  The closing symmetrisations of the
// response passes at q read them.

#include "lrt_kernel/band_coefficients.h"

#include <vector>

namespace kmesh {
struct QTables;
}
namespace scfsetup {
struct GroupSetup;
}

namespace bandmode {

// `lmax` the highest l of the `rotated` quantity: the rotation data must
// reach it, else the run stops naming `piece`.  Stops when the tables of q
// hold no group.
std::vector<lrt_kernel::ImageOperation> images_of_q(const scfsetup::GroupSetup& group, const kmesh::QTables& q, int lmax,
                                                    const char* piece, const char* rotated);

}  // namespace bandmode
