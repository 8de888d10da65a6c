#pragma once
// Real-space hopping integrals from k-space Hamiltonian and overlap
// matrices: a zone sum per k-point (the reverse of the model's Bloch sum),
// then, at the last k-point, the average over the point group and the
// normalisation by the on-site overlaps, and the hopping file written.

#include "tbmodel/tight_binding_model.h"

#include <functional>
#include <span>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace hopping {
struct HoppingArrays;
}
namespace numkernels {
struct SpaceGroup;
}

namespace tbmodel {

struct HoppingInputs {
    int hppflag = 0;
    int method = 2;   // 1 asa, 2 plw, 3 imp, 4 ftb
    int lmtorep = 1;  // 1 bare, 2 screened, 3 rspace
    std::vector<Vec3> kpt;    // the zone mesh, units 2 pi / a
    std::vector<double> wkpt; // its weights (summing to 2)
    Vec3 kshift{};
    // The bonds and orbital pairs: an orbital outside the matrices' basis
    // (row -1) takes no k-space part but is still averaged and scaled.
    const TightBindingModel* model = nullptr;
    const lattice::ClusterTables* env = nullptr;   // IGENV: the image of each site
    std::vector<int> sort_of_atom;                 // from 1
    std::vector<int> natsort;                      // atoms of each sort
    const numkernels::SpaceGroup* group = nullptr;       // IPATOM, IRGRP
    const harmonics::RotationData* rotations = nullptr;  // the l-blocked rotations
    std::function<void()> write_hpp;                     // HOP_WRITEHOP into the hopping file
};

// GETHTB(IK, IPAN): adds k-point ik of the matrices H and O (order
// model->order(), by columns); the last k-point finishes and writes the
// hoppings.  An on-site overlap of zero stops the run naming the shell.
void GETHTB(int ik, int ipan, std::span<const cplx> H, std::span<const cplx> O, const HoppingInputs& in,
            hopping::HoppingArrays& hop);

}  // namespace tbmodel
