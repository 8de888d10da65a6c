// HOPFILE (HOP_READHOP) of a CsCl-like crystal, Fe with d states and O with
// p states in a cubic cell of edge 1, two spins, with its space group and
// the clusters of the 8 nearest neighbours, so that the hopp section is
// read and completed by symmetry.  The seeds are the examples' HOPFILEs and
// one of this crystal (written into SORVANE_FUZZ_SEEDS when that is set).
#include "fuzz_support.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "numkernels/space_group.h"
#include "settings/hop_model.h"

#include <cstdlib>

namespace {

using namespace zivazo;

// Builds the fixed crystal once and runs HOP_READHOP on each input against it. The constructor
// goes from the rotation matrices to the space group and then to the neighbour clusters, each step
// using results of the earlier ones, and ctx ends up pointing at the tables. Each input gets its
// own copies of ctx and ini and a new model, while the tables behind the pointers are shared.
struct Crystal {
    IniSettings ini;
    HopContext ctx;
    harmonics::RotationData rot;
    lattice::ClusterTables clusters;
    Crystal() {
        ini.natom = 2;
        ini.nsort = 2;
        ini.is = {1, 2};
        ini.sorts.resize(2);
        ini.sorts[0].lmaxb = 2;
        ini.sorts[0].tag = "for Fe    ";
        ini.sorts[0].name = "Fe        ";
        ini.sorts[1].lmaxb = 1;
        ini.sorts[1].tag = "for O     ";
        ini.sorts[1].name = "O         ";
        ini.sizes.lmaxb_max = 2;
        ini.nspin = 2;
        ini.norbs = 2;
        ini.fill = 7.0;
        ctx.in_use = true;
        rot.lrotg = 2;
        fuzzing::run_reader([&] {
            harmonics::WIGMAT(rot, 2, 'C');
            numkernels::SpaceGroup g;
            std::vector<double> tau = {0, 0, 0, 0.5, 0.5, 0.5};
            numkernels::GROUPS(rot, g, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}, tau, std::vector<int>{1, 2}, 2,
                               2, 1, std::vector<double>(6, 0.0), std::vector<double>(6, 0.0), 1e-5);
            lattice::ClusterInput ci;
            ci.A = {lattice::Vec3{1, 0, 0}, lattice::Vec3{0, 1, 0}, lattice::Vec3{0, 0, 1}};
            ci.TAU = {{0, 0, 0}, {0.5, 0.5, 0.5}};
            ci.IS = {1, 2};
            ci.labels = {"for Fe    ", "for O     "};
            // Fe and O lie sqrt(3)/2, about 0.866, apart and equal atoms 1.0, so a radius of 0.9
            // takes in the 8 unlike neighbours and leaves out the next shell.
            ci.RLOC = {0.9, 0.9};
            ci.rotl1 = kmesh::group_ops(rot, g).rotl1;
            // Operations count from 1 but are appended from index 0, so operation e lands in entry
            // e - 1 of all three lists, which have to stay in step.
            for (int e = 1; e <= g.NGRP; ++e) {
                ci.IGATOM.push_back({g.ipatom(1, e), g.ipatom(2, e)});
                ctx.igatom.push_back({g.ipatom(1, e), g.ipatom(2, e)});
                ctx.rotation.push_back(g.irgrp(e));
            }
            clusters = lattice::MAKEENV(ci);
        });
        // These point into this very object, so it must stay where it was built: a copied Crystal
        // would still refer to the tables of the old one.
        ctx.clusters = &clusters;
        ctx.rotations = &rot;
        ctx.nenvmax = clusters.NENVMAX;
    }
};

const Crystal& crystal() {
    static const Crystal c;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("SORVANE_FUZZ_SEEDS")) {
        const std::string head = "<FILE=HOPFILE,INPUT=MODERN>\n<section=ctrl>\n";
        const std::string states =
            "<section=tbas>\n hstate = Fe@1::0d\n outsys = local ; outaxis = 1,0,0 ; outangle = 0.5 ; outinv = y\n"
            "<section=tbas>\n hstate = O@2:\n";
        // The hop vector 0.5, 0.5, 0.5 is the step from Fe to O given in tau, so it ends on an
        // atom of the lattice.
        std::ofstream(std::filesystem::path(seeds) / "fe_o.hop")
            << head << " ntbs = 2 ; format = real\n" << states
            << "<section=hopp>\n nhop = 1\n\n Fe@1::0d{0} | O@2::0p{0} | 0.5, 0.5, 0.5 | -0.25 | 0.01\n";
        std::ofstream(std::filesystem::path(seeds) / "fe_o_funk.hop")
            << head << " ntbs = 2 ; hopmod = funk ; format = complex\n" << states
            << "<section=funk>\n nfun = 1\n\n Fe@1::0d{0} | O@2::0p{-1} | (t*cos(kx), 0) | (0,0)\n units = Real\n"
               "<subsection=cons>\n ncon = 2 ; context(:) = t, u2 ; convals(:) = -0.3, 1.5\n";
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Crystal& c = crystal();
    HopContext ctx = c.ctx;
    ctx.path = fuzzing::write_input("case.hop", data, size);
    IniSettings ini = c.ini;
    HopModel model;
    fuzzing::run_reader([&] { HOP_READHOP(model, ini, ctx); });
    return 0;
}
