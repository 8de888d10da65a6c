// The topology examples examples/tb-haldane and examples/tb-kanemele run
// through the band mode's FtbTop step: the Chern number of the Haldane
// model is +-1 with the mass inside the phase boundary 3 sqrt 3 t2 and 0
// beyond it; the Z2 invariant of the Kane-Mele model is 1 on the tori of
// the layer with spin-orbit coupling dominating, 0 on the tori that leave
// the layer's plane and 0 everywhere when the sublattice potential wins.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace zivazo_testing;

void copy_model(const Folder& run, const std::string& folder, const std::string& name, const Edits& hop_edits) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / folder;
    for (const char* ext : {"ini", "str", "top", "ctr"})
        run.write(name + "." + ext, read_file(example / (name + "." + ext)));
    run.write(name + ".hop", edited(read_file(example / (name + ".hop")), hop_edits));
}

// The second integer column of the invariants' list, one per surface.
std::vector<int> invariants(const std::string& topfile, const std::string& title) {
    std::istringstream in(topfile);
    std::vector<int> out;
    bool list = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("! ", 0) == 0 && list) break;
        if (list) {
            std::istringstream l(line);
            int s1 = 0, s2 = 0;
            double r = 0;
            l >> s1 >> r >> s2;
            out.push_back(s2);
        }
        if (line == title) list = true;
    }
    return out;
}

std::vector<int> haldane(const std::string& mass) {
    Folder run("tbhaldane");
    copy_model(run, "tb-haldane", "haldane", {{"( 0.10, 0.0)", "( " + mass + ", 0.0)"}, {"(-0.10, 0.0)", "(-" + mass + ", 0.0)"}});
    EngineRun zivazo(run, "haldane", "haldane.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    return invariants(read_file(run.path("haldane.top")), "! List of Chern numbers:");
}

// Plaquette grids without divisions, plaquette sections without
// plaquettes and grids beyond the memory once gave a Chern number of 0, an
// empty list or a crash: refused at the read with status 1, TOPFILE as it
// was.
TEST(TightBindingTopology, TopfilesThatCannotGiveAnInvariantAreRefused) {
    const std::string example = read_file(fs::path(SORVANE_EXAMPLES_DIR) / "tb-haldane" / "haldane.top");
    struct Case {
        Edits edits;
        std::string said;
    };
    const Case cases[] = {
        {{{"ndivpla = 12", "ndivpla = -4"}}, "ndivpla = -4 in haldane.top has no divisions"},
        {{{"FOR 3D BZ:\n 1\n", "FOR 3D BZ:\n 0\n"}}, "Section <plaq> of <TOPFILE> haldane.top gives 0 surfaces"},
        {{{"ndivpla = 12", "ndivpla = 2000000000"}}, "ndivpla = 2000000000 in haldane.top would need"},
    };
    for (const Case& c : cases) {
        Folder run("tbhaldanebad");
        copy_model(run, "tb-haldane", "haldane", {});
        const std::string top = edited(example, c.edits);
        run.write("haldane.top", top);
        EngineRun zivazo(run, "haldane", "haldane.ctr");
        EXPECT_EQ(zivazo.wait(), 1) << c.said << "\n" << zivazo.out();
        EXPECT_NE(zivazo.out().find(c.said), std::string::npos) << c.said << "\n" << zivazo.out();
        EXPECT_EQ(read_file(run.path("haldane.top")), top) << c.said;
    }
}

TEST(TightBindingTopology, HaldaneChernNumberThroughTopfile) {
    // 3 sqrt 3 t2 = 0.26 Ry.
    const std::vector<int> inside = haldane("0.10");
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(std::abs(inside[0]), 1);
    EXPECT_EQ(haldane("0.40"), std::vector<int>{0});
}

std::vector<int> kane_mele(const std::string& potential) {
    Folder run("tbkanemele");
    copy_model(run, "tb-kanemele", "kanemele",
               {{"( 0.05, 0.0)  | (1.0, 0.0)", "( " + potential + ", 0.0)  | (1.0, 0.0)"},
                {"(-0.05, 0.0)  | (1.0, 0.0)", "(-" + potential + ", 0.0)  | (1.0, 0.0)"}});
    EngineRun zivazo(run, "kanemele", "kanemele.ctr");
    EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
    // Time reversal made the partner links agree.
    EXPECT_EQ(zivazo.out().find("WARNING: Link fields do not match"), std::string::npos) << zivazo.out();
    std::vector<int> z = invariants(read_file(run.path("kanemele.top")), "! List of Z2 invariants:");
    for (int& v : z) v = std::abs(v);
    return z;
}

TEST(TightBindingTopology, KaneMeleZ2ThroughTopfile) {
    // The tori z1, z0 (the layer), x1, x0, y1, y0.
    EXPECT_EQ(kane_mele("0.05"), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(kane_mele("0.30"), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

}  // namespace
