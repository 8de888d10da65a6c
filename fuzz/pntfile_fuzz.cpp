// The newer engine's PNTFILE: the form line, the fine and coarse q-mesh
// divisions, the cell of section qcub and the listed points of a simple
// cubic cell, then the aligned rewrite.  A count past the memory stops
// before anything is sized.
#include "fuzz_support.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "settings/pntfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fuzzing::write_input("case.pnt", data, size);
    fuzzing::run_reader([&] {
        static const kmesh::GroupOps ops = [] {
            harmonics::RotationData rot;
            rot.lrotg = 1;
            harmonics::WIGMAT(rot, 1, 'C');
            return kmesh::group_ops(rot);
        }();
        zivazo::StructureRecord str;
        str.rbas = str.rlat = str.kbas = {zivazo::Vec3{1, 0, 0}, zivazo::Vec3{0, 1, 0}, zivazo::Vec3{0, 0, 1}};
        zivazo::PntContext ctx;
        ctx.inpinfo = "ini str pnt";
        ctx.project = (fuzzing::work_dir() / "case").string();
        ctx.str = &str;
        ctx.ndiv = {4, 4, 4};
        ctx.ksteps = kmesh::mesh_steps({str.rlat[0], str.rlat[1], str.rlat[2]}, ctx.ndiv);
        ctx.kdual = kmesh::mesh_dual(ctx.ksteps);
        ctx.ops = &ops;
        zivazo::QPointRecord rec;
        zivazo::READPNT(rec, ctx);
    });
    return 0;
}
