/*
 * Turns the star tables of a q-point into the symmetry description that the phonon symmetrisation
 * takes, and applies it to the band sums of the dynamical matrix. The operations are those of star
 * member 1, the group of q itself, and the sums are changed in place.
 */
#include "phononmode/group_of_q.h"

#include "bandmode/images_of_q.h"
#include "engine/run_stop.h"
#include "kmesh/qpoint_tables.h"
#include "scfsetup/space_group_setup.h"

#include <string>

namespace phononmode {

GroupOfQ group_of_q(const scfsetup::GroupSetup& group, const kmesh::QTables& q, int mode, int lmax, const char* piece,
                    const char* rotated) {
    GroupOfQ out;
    out.images = bandmode::images_of_q(group, q, lmax, piece, rotated);
    phonons::PhononSymmetry& g = out.symmetry;
    g.mode = mode;
    g.q = {q.q[0], q.q[1], q.q[2]};
    for (std::size_t k = 0; k < out.images.size(); ++k) {
        // Entry k of ISTAR[0] and image k have to describe the same operation: the rotation number
        // and the fractional translation are looked up by e, while the matrices, spins and atom
        // map come from the image.
        const int e = q.ISTAR[0][k];
        const lrt_kernel::ImageOperation& im = out.images[k];
        phonons::PhononGroupElement el;
        el.irot = group.group.irgrp(e);
        el.rot = im.lmat;
        el.uspin = im.spin;
        el.iatr = im.atom;
        for (const auto& t : im.shift) el.tau.push_back({t[0], t[1], t[2]});
        el.tfrac = group.group.taugrp(e);
        g.elements.push_back(std::move(el));
    }
    return out;
}

void symmetrise_band_sums(const scfsetup::GroupSetup& group, const kmesh::QTables& q,
                          const phonons::PerturbationTable& ptbtask, std::vector<responsesums::DynamicalSums>& dband) {
    // Checked before the group is built; an empty dband passes.
    for (const responsesums::DynamicalSums& d : dband)
        if (d.natom != ptbtask.natom)
            engine::TERMINATE("<PHN_SYMDYN>:: the band sums hold " + std::to_string(d.natom) + " atoms; the run has " +
                              std::to_string(ptbtask.natom) + ".");
    const GroupOfQ g = group_of_q(group, q, 4, 1, "PHN_SYMDYN", "dynamical matrix");
    phonons::PHN_SYMDYN(ptbtask, g.symmetry, dband);
}

}  // namespace phononmode
