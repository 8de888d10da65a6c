// The older engine's HOPFILE: ctrl, tbas and the hopping lines, the
// symmetry analysis and completion of the blocks, and the rewrite, for one
// atom with s, p and d shells on a simple cubic lattice and its six nearest
// neighbours, polarised with spin-orbit coupling.
#include "fuzz_support.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"
#include "tbinput/older_hopfile.h"

namespace {

struct Crystal {
    zivazo::IniSettings ini;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    devuzu6::OlderHopContext ctx;
    Crystal() {
        ini.natom = 1;
        ini.nsort = 1;
        ini.is = {1};
        ini.sorts.resize(1);
        ini.sorts[0].lmaxb = 2;
        ini.sorts[0].name = "X";
        ini.sizes.lmaxb_max = 2;
        ini.nspin = 2;
        ini.norbs = 2;
        rot.lrotg = 2;
        harmonics::WIGMAT(rot, 2, 'C');
        numkernels::SpaceGroup g;
        std::vector<double> tau = {0, 0, 0};
        numkernels::GROUPS(rot, g, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, tau, std::vector<int>{1}, 1, 1, 1,
                           std::vector<double>(3, 0.0), std::vector<double>(3, 0.0), 1e-5);
        lattice::ClusterInput ci;
        ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
        ci.TAU = {{0, 0, 0}};
        ci.IS = {1};
        ci.labels = {"for X     "};
        ci.RLOC = {1.05};
        ci.rotl1 = kmesh::group_ops(rot, g).rotl1;
        for (int e = 1; e <= g.NGRP; ++e) {
            ci.IGATOM.push_back({g.ipatom(1, e)});
            ctx.igatom.push_back({g.ipatom(1, e)});
            ctx.rotation.push_back(g.irgrp(e));
        }
        fuzzing::run_reader([&] { clusters = lattice::MAKEENV(ci); });
        ctx.in_use = true;
        ctx.clusters = &clusters;
        ctx.rotations = &rot;
        ctx.print = [](std::string_view) {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Crystal crystal;
    crystal.ctx.path = fuzzing::write_input("case.hop", data, size);
    fuzzing::run_reader([&] {
        devuzu6::OlderHopModel model;
        devuzu6::older_READHOP(model, crystal.ini, crystal.ctx);
    });
    return 0;
}
