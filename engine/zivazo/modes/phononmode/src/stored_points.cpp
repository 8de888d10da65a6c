#include "stored_points.h"

#include "engine/run_stop.h"
#include "lrt_kernel/band_coefficients.h"
#include "phononmode/qpoint_image.h"
#include "scfsetup/setup_inputs.h"
#include "supercond/file_plan.h"
#include "supercond/mesh_interpolation.h"

#include <string>
#include <vector>

namespace phononmode {

namespace {

std::string stem(const std::vector<std::string>& table, const char* fallback) {
    return supercond::base_of(table.empty() ? std::string(fallback) : table[0]);
}

}  // namespace

std::shared_ptr<const lrt_scf::StoredInputs> stored_points(const PhononModeRun& p) {
    const zivazo::QPointRecord& pnt = p.d.qpoints;
    const std::size_t nodes = static_cast<std::size_t>(pnt.ncdiv[0] + 1) * static_cast<std::size_t>(pnt.ncdiv[1] + 1) *
                              static_cast<std::size_t>(pnt.ncdiv[2] + 1);
    if (pnt.ncpnt < 1 || pnt.cmap.v.size() < nodes || pnt.cops.v.size() < nodes) return nullptr;
    auto in = std::make_shared<lrt_scf::StoredInputs>();
    // Each stored point's fstart worked at the shortest image of its q, and
    // wrote that q into its files' headers: the corner is read and turned
    // about the same image.
    const std::array<Vec3, 3> b = scfsetup::kmesh_input(p.d.ini, p.d.str, p.d.group).B;
    for (int i = 0; i < pnt.ncpnt; ++i) in->points.q.push_back(shortest_qpoint(pnt.cpnt[static_cast<std::size_t>(i)], b));
    in->points.dro_stem = stem(p.d.lrt.drofiles, "dro");
    in->points.dps_stem = stem(p.d.lrt.dpsfiles, "dps");
    in->points.ncdiv = pnt.ncdiv;

    const scfsetup::GroupSetup& group = p.d.group;
    auto ops = std::make_shared<std::vector<lrt_scf::MeshOperation>>();
    for (int g = 1; g <= group.group.NGRP; ++g) {
        const lrt_kernel::ImageOperation im = lrt_kernel::image_operation(group.group, group.rot, g);
        lrt_scf::MeshOperation op;
        op.rot = im.lmat;
        op.uspin = im.spin;
        op.image = im.atom;
        op.shift = im.shift;
        op.trans = group.group.taugrp(g);
        ops->push_back(std::move(op));
    }
    in->operation = [ops](int v) -> const lrt_scf::MeshOperation& {
        if (v < 1 || v > static_cast<int>(ops->size()))
            engine::stop_in("INTFILES", {"The q-mesh tables give operation " + std::to_string(v) + "; the space group has " +
                                         std::to_string(ops->size()) + " elements."});
        return (*ops)[static_cast<std::size_t>(v - 1)];
    };
    // The corner's operation carries the stored point's displacements onto
    // the run's: its l = 1 block alone says which polarisations feed which.
    // The coupling table of the run belongs to the group of the run's q and
    // would leave out the components a rotation off that group mixes in.
    in->coupling = [](int, int, int, int) { return 1.0; };
    // The stored points are interpolated over the cells of the coarse mesh,
    // which needs a division along every axis.
    if (pnt.ncdiv[0] < 1 || pnt.ncdiv[1] < 1 || pnt.ncdiv[2] < 1)
        engine::stop_in("INTFILES", {"PNTFILE " + p.d.files.path("pnt") + ": the coarse q-mesh ncdiv(:) = " +
                                         std::to_string(pnt.ncdiv[0]) + " " + std::to_string(pnt.ncdiv[1]) + " " +
                                         std::to_string(pnt.ncdiv[2]) + " has a zero division;",
                                     "the stored q-points are interpolated over its cells: give ncdiv(:) of at least 1 "
                                     "along every axis, dividing nqdiv(:)."});
    const tetrahedra::ReciprocalGrid grid = supercond::pnt_grid(pnt, supercond::PntMesh::coarse, p.d.str.rlat, p.d.str.kbas);
    in->locate = [grid](const lattice::Vec3& q) { return tetrahedra::TTR_INTPNT(q, grid); };
    return in;
}

}  // namespace phononmode
