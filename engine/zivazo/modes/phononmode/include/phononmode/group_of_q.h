#pragma once
// The little group of the run's wave vector q as the closing
// symmetrisations of the phonon band pass read it, and the average of the
// dynmat pass's band sums over it.

#include "lrt_kernel/band_coefficients.h"
#include "phonons/phonon_symmetry.h"

#include <vector>

namespace kmesh {
struct QTables;
}
namespace scfsetup {
struct GroupSetup;
}

namespace phononmode {

// The elements of the first star member of q with their image data; the
// symmetry's rotation blocks point into `images`, so the object is moved,
// never copied.
struct GroupOfQ {
    std::vector<lrt_kernel::ImageOperation> images;
    phonons::PhononSymmetry symmetry;

    GroupOfQ() = default;
    GroupOfQ(const GroupOfQ&) = delete;
    GroupOfQ& operator=(const GroupOfQ&) = delete;
    GroupOfQ(GroupOfQ&&) = default;
    GroupOfQ& operator=(GroupOfQ&&) = default;
};

// `mode` the pass's run-task state; `lmax` the highest l of the `rotated`
// quantity (the rotation data must reach it, else the run stops naming
// `piece`).  Stops when the tables of q hold no group.
GroupOfQ group_of_q(const scfsetup::GroupSetup& group, const kmesh::QTables& q, int mode, int lmax, const char* piece,
                    const char* rotated);

// PHN_SYMDYN on the band sums (DBAND of every panel) of a dynmat pass,
// before the DynMat step reads them: every block the average over the
// group of q of its image blocks, kind 10 the sum of kinds 1 to 6; blocks
// of perturbations the run does not compute become zero.
void symmetrise_band_sums(const scfsetup::GroupSetup& group, const kmesh::QTables& q,
                          const phonons::PerturbationTable& ptbtask, std::vector<responsesums::DynamicalSums>& dband);

}  // namespace phononmode
