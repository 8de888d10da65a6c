/*
 * Runs MAKETTR on fcc meshes with the full cubic group and checks point lists, weights, printed
 * lines, links and stops. The tests that build a mesh start from the valid request of cubic_input
 * and change its divisions, panels or fields to reach the other modes and the errors. Each run
 * goes through run_until_stop, which captures the printed text and reports a stop, while the mesh
 * comes out by reference capture. A stopped run leaves that mesh as constructed, so the stop flag
 * or links_ok is asserted before the lists are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "engine/testing/run_until_stop.h"
#include "kmesh/makettr.h"
#include "kmesh_fixture.h"

namespace {

using namespace kmesh;
using engine::testing::run_until_stop;

// BZVEC starts equal to B, the setting a standard mesh needs; Failures doubles one vector to
// provoke the stop. NBNDWIN is sized by npan to hold one entry per panel.
KMeshInput cubic_input(Divisions ndiv, Divisions ndic, Divisions ndiw, int npan = 1) {
    KMeshInput in;
    in.NDIV = ndiv;
    in.NDIC = ndic;
    in.NDIW = ndiw;
    in.B = lattice::reciprocal(fixture::fcc());
    in.BZVEC = in.B;
    in.NPAN = npan;
    in.NBNDWIN.assign(static_cast<std::size_t>(npan), 0);
    in.ops = fixture::cubic_group();
    return in;
}

TEST(MakeTtr, AutomaticDivisions) {
    struct Case {
        Vec3 lengths;
        int nbnd;
        Divisions want;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0, {4, 4, 4}},
        {{1, 1, 1}, 5, {6, 6, 6}},
        {{1, 0.5, 0.5}, 5, {8, 4, 4}},   // 6 3 3, odd minimum 3: 8 4 4
        {{1, 1, 0.05}, 0, {4, 4, 1}},    // a very short vector gets one division
    };
    for (const auto& c : cases) {
        // The diagonal matrix gives each vector exactly the listed length. With equal lengths,
        // raising nbnd from 0 to 5 lifts the divisions from 4 4 4 to 6 6 6.
        const Mat3 v{Vec3{c.lengths[0], 0, 0}, Vec3{0, c.lengths[1], 0}, Vec3{0, 0, c.lengths[2]}};
        EXPECT_EQ(automatic_divisions(v, c.nbnd), c.want);
    }
}

TEST(MakeTtr, PanelsWeightsMeshAndLines) {
    KMesh mesh;
    const auto run = run_until_stop([&] { mesh = MAKETTR(cubic_input({8, 8, 8}, {4, 4, 4}, {12, 12, 12}, 2)); });
    ASSERT_FALSE(run.stopped) << run.printed;
    // The counts are those of the fcc lattice under 48 operations: 29 points for 8 divisions, 8
    // for 4 and 72 for 12. Panel 2 has 8 in both lists, the count of the semicore divisions.
    EXPECT_EQ(mesh.NKP(1), 29);
    EXPECT_EQ(mesh.NKP(2), 8);
    EXPECT_EQ(mesh.NKW(1), 72);
    EXPECT_EQ(mesh.NKW(2), 8);
    // Each list must sum to 2 whatever its divisions, since a point weighs 2 times its star size
    // over N^3; Gamma alone has 2/512 on the 8-division mesh.
    for (const auto& w : {mesh.WKP[0], mesh.WKP[1], mesh.WKW[0]})
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 2.0, 1e-12);
    EXPECT_EQ(run.lines(), (std::vector<std::string>{" Start preparing mesh of k-points:", "",
                                                     " K-points generated  for main valence panel:       29",
                                                     " K-points generated  for semicore    panels:        8", "",
                                                     " K-points generated  for weights           :       72", ""}));
    EXPECT_EQ(mesh.XKP[0][0], (Vec3{0, 0, 0}));
}

// The lines mode of the older engine: the points of the lines alone, in
// both lists (a shared end twice), no maps and no weights; the semicore
// panels empty, their count line 0; no mesh is reduced.
TEST(MakeTtr, LinesWithoutMeshHoldTheLinePointsAlone) {
    KMeshInput in = cubic_input({8, 8, 8}, {4, 4, 4}, {12, 12, 12}, 2);
    in.KGRID = kDirs;
    in.lines_without_mesh = true;
    in.older_count_lines = true;
    // Two steps per line with both ends kept give 3 points, so two lines give 6. Indices 2 and 3
    // are the shared end (1, 0, 0), and index 1 is the midpoint of the first line.
    in.task.NDIVDIR = 2;
    in.task.DIRK = {{Vec3{0, 0, 0}, Vec3{1, 0, 0}}, {Vec3{1, 0, 0}, Vec3{0.5, 0.5, 0.5}}};
    KMesh mesh;
    const auto run = run_until_stop([&] { mesh = MAKETTR(in); });
    ASSERT_FALSE(run.stopped) << run.printed;
    ASSERT_EQ(mesh.NKP(1), 6);
    EXPECT_EQ(mesh.XKW[0], mesh.XKP[0]);
    EXPECT_EQ(mesh.XKP[0][1], (Vec3{0.5, 0, 0}));
    EXPECT_EQ(mesh.XKP[0][2], mesh.XKP[0][3]);
    EXPECT_EQ(mesh.XKP[0][5], (Vec3{0.5, 0.5, 0.5}));
    EXPECT_EQ(mesh.NKP(2), 0);
    EXPECT_TRUE(mesh.IKV.v.empty());
    EXPECT_FALSE(mesh.has_weights);
    // The numbers stand in a narrower field than in the mesh run above, and no weights line
    // follows although XKW is filled.
    EXPECT_EQ(run.lines(), (std::vector<std::string>{" Start preparing mesh of k-points:", "",
                                                     " K-points generated  for main valence panel:    6",
                                                     " K-points generated  for semicore    panels:    0"}));
}

TEST(MakeTtr, LinksFormASpanningForest) {
    // One division leaves a single point and therefore no links; 4 divisions give 8 points and 7
    // links, 8 give 29 and 28.
    for (int n : {1, 4, 8}) {
        KMesh mesh;
        run_until_stop([&] { mesh = MAKETTR(cubic_input({n, n, n}, {n, n, n}, {n, n, n})); });
        ASSERT_TRUE(mesh.links_ok) << n;
        const int nkp = mesh.NKP(1);
        ASSERT_EQ(static_cast<int>(mesh.LINKS.size()), nkp - 1);
        // No point is the target of more than one link.
        std::vector<int> incoming(static_cast<std::size_t>(nkp) + 1, 0);
        for (const auto& l : mesh.LINKS)
            if (l[1] > 0) ++incoming[static_cast<std::size_t>(l[1])];
        for (int i = 1; i <= nkp; ++i) EXPECT_LE(incoming[static_cast<std::size_t>(i)], 1);
        EXPECT_EQ(incoming[1], 0);  // Gamma, the first point, is a root
    }
}

TEST(MakeTtr, Failures) {
    struct Case {
        KMeshInput in;
        const char* first;
        const char* second;
    };
    KMeshInput nonstandard = cubic_input({4, 4, 4}, {4, 4, 4}, {4, 4, 4});
    // Doubling one vector makes the box differ from the cell of B while the divisions stay valid,
    // so only the box check can stop this run.
    nonstandard.BZVEC[0] = 2.0 * nonstandard.BZVEC[0];
    // The first row has 8 main points against 29 semicore points, the second 29 main points
    // against 8 for the weights.
    const Case cases[] = {
        {cubic_input({4, 4, 4}, {8, 8, 8}, {4, 4, 4}), "Terminated in <MAKETTR>:", "# of k-points for semicore panels"},
        {cubic_input({8, 8, 8}, {4, 4, 4}, {4, 4, 4}), "Terminated in <MAKETTR>:", "# of k-points for weights"},
    };
    for (const auto& c : cases) {
        const auto s = run_until_stop([&] { MAKETTR(c.in); });
        ASSERT_TRUE(s.stopped);
        // Entries 0 and 1 are the start line and a blank one, so the stop text begins at index 2.
        EXPECT_EQ(s.lines()[2], c.first);
        EXPECT_EQ(s.lines()[3], c.second);
    }
    const auto bz = run_until_stop([&] { MAKETTR(nonstandard); });
    EXPECT_EQ(bz.message, "<MAKETTR> :: BZ SETTING IS NOT CORRECT!");
}

TEST(MakeTtr, ShiftedMeshCannotBeIntegrated) {
    KMeshInput in = cubic_input({4, 4, 4}, {4, 4, 4}, {4, 4, 4});
    in.KGRID = kCube;
    // The halved vector leaves a box that is no longer the cell of B, and such a mesh must come
    // out without weights.
    in.BZVEC[2] = 0.5 * in.BZVEC[2];
    KMesh mesh;
    run_until_stop([&] { mesh = MAKETTR(in); });
    EXPECT_FALSE(mesh.has_weights);
    const auto s = run_until_stop([&] { require_weights(mesh, "TETRA"); });
    EXPECT_TRUE(s.stopped);
    // The name passed to require_weights appears in the stop text, so the message points to the
    // calling routine.
    EXPECT_EQ(s.lines()[0], "Terminated in <TETRA>:");
}

}  // namespace
