// The older engine's PNTFILE: the form line, the q-mesh divisions and the
// listed points of a simple cubic cell, then the aligned rewrite.
#include "fuzz_support.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "tbinput/older_pntfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzing::write_input("case.pnt", data, size);
    fuzzing::run_reader([&] {
        static const kmesh::GroupOps ops = [] {
            harmonics::RotationData rot;
            rot.lrotg = 1;
            harmonics::WIGMAT(rot, 1, 'C');
            return kmesh::group_ops(rot);
        }();
        zivazo::StructureRecord str;
        str.rbas = str.rlat = str.kbas = {zivazo::Vec3{1, 0, 0}, zivazo::Vec3{0, 1, 0}, zivazo::Vec3{0, 0, 1}};
        devuzu6::OlderPntContext ctx;
        ctx.inpinfo = "ini str pnt";
        ctx.path = path;
        ctx.str = &str;
        ctx.ndiv = {4, 4, 4};
        ctx.ops = &ops;
        zivazo::QPointRecord rec;
        devuzu6::older_READPNT(rec, ctx);
    });
    return 0;
}
