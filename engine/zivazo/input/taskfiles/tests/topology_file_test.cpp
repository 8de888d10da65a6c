// TOPFILE: the scheme and its k-grid, the torus divisions, and the tori,
// plaquettes, TRIM and area points with their checks, on an fcc lattice.

#include "taskfiles/task_readers.h"
#include "task_file_fixture.h"

#include "keyinput/records.h"

namespace taskfiles {
namespace {

using testing::expect_vec;
using testing::stop_text;

// Each test gets a fresh fixture, so top, shared and ctx start anew; within one test they carry
// over from one read to the next.
class Topology : public testing::TaskFileTest {
protected:
    void SetUp() override {
        // fcc: G1 = (-1, 1, 1), G2 = (1, -1, 1), G3 = (1, 1, -1) in 2 pi / a.
        ctx.rlat = {Vec3{-1, 1, 1}, Vec3{1, -1, 1}, Vec3{1, 1, -1}};
        shared.ndiv = {8, 8, 8};
    }
    void read(const std::string& body) {
        write(body, "TOPFILE");
        GET_GETTOP(path, ctx, shared, top);
    }
    // For bodies that must be refused: returns the text of the stop, which the tests compare with
    // its closing newline.
    std::string stops(const std::string& body) {
        write(body, "TOPFILE");
        return stop_text([&] { GET_GETTOP(path, ctx, shared, top); });
    }
    TopologyTaskSettings top;
};

TEST_F(Topology, DefaultsGiveZ2OnTheBuiltInTori) {
    GET_GETTOP(path, ctx, shared, top);  // no file
    EXPECT_EQ(top.topmode, TOP_Z2INV);
    EXPECT_EQ(shared.kgrid, KGRID_TORI);
    EXPECT_EQ(top.trskey, 0);
    EXPECT_EQ(top.ndivtor, 8);
    EXPECT_EQ(top.ndivpla, 8);
    EXPECT_EQ(top.bndlow, -10000000.0);
    EXPECT_EQ(top.bndtop, -10000000.0);
    ASSERT_EQ(top.tori.size(), 6u);
    // The second torus pairs G1 and G2 at the offset G3/2 = (1, 1, -1)/2 = (0.5, 0.5, -0.5).
    EXPECT_EQ(top.tori[1].label, "! Torus z0:mu=G1,nu=G2,C=G3/2");
    expect_vec(top.tori[1].v[2], {0.5, 0.5, -0.5}, "offset G3/2");
    EXPECT_TRUE(top.plaq.empty());
    // The TRIM point (1, 1, 0) is (G1 + G2) / 2.
    expect_vec(top.trim[4], {0, 0, 1}, "TRIM (1,1,0)");
    // This is (G1 + G2 + G3)/2, as the three vectors add up to (1, 1, 1).
    expect_vec(top.area[3], {0.5, 0.5, 0.5}, "fourth area point");
}

TEST_F(Topology, AnOddMeshGivesEvenTorusDivisionsByDefault) {
    shared.ndiv = {7, 5, 3};
    GET_GETTOP(path, ctx, shared, top);
    EXPECT_EQ(top.ndivtor, 8);
    EXPECT_EQ(top.ndivpla, 8);
    // Given odd, they stop a z2inv run but not a Chern run.
    EXPECT_EQ(stops("<section=ctrl>\n ndivtor = 7\n"), "<GET_GETTOP> :: NDIVTOR MUST BE EVEN\n");
    // Only ndivtor is in the file, and ndivpla is expected to be 7 as well; with no k-grid line
    // the chern scheme settles on PLAQ.
    read("<section=ctrl>\n scheme = chern\n ndivtor = 7\n");
    EXPECT_EQ(top.ndivtor, 7);
    EXPECT_EQ(top.ndivpla, 7);
    EXPECT_EQ(shared.kgrid, KGRID_PLAQ);
}

TEST_F(Topology, SchemeAndKGridMustAgree) {
    struct Case {
        const char* body;
        const char* stop;  // nullptr: accepted with `kind`
        int kind;
    };
    // Bodies without a scheme line run under the default z2inv, which is why gbas alone is told to
    // be TORI. The kind of a stopping case is not looked at.
    const Case cases[] = {
        {" scheme = weyls\n k-grid = area\n", nullptr, KGRID_AREA},
        {" scheme = weyls\n", nullptr, KGRID_GBAS},
        {" scheme = trims\n", nullptr, KGRID_TRIM},
        {" scheme = weyls\n k-grid = cube\n", "Keyword KGRID is not recognized in <TOPFILE>", 0},
        {" scheme = chern\n k-grid = tori\n", "KGRID should be PLAQ in <TOPFILE>", 0},
        {" k-grid = gbas\n", "KGRID should be TORI in <TOPFILE>", 0},
        {" scheme = trims\n k-grid = tori\n", "KGRID should be TRIM in <TOPFILE>", 0},
        {" scheme = weyls\n k-grid = plaq\n", "KGRID should be GBAS or AREA in <TOPFILE>", 0},
        {" scheme = berry\n", "Keyword SCHEME is not recognized in <TOPFILE>", 0},
        {" trskey = tight\n", "TRSKEY not recognized in <TOPFILE>", 0},
        {" trskey = ftb\n", "TRSKEY should be LMTO in <TOPFILE>", 0},
    };
    for (const Case& c : cases) {
        const std::string body = std::string("<section=ctrl>\n") + c.body;
        if (c.stop) {
            EXPECT_EQ(stops(body), std::string(c.stop) + "\n") << c.body;
        } else {
            read(body);
            // shared outlives each case, but the accepted ones expect three different grids, so a
            // value left by the case before would not pass.
            EXPECT_EQ(shared.kgrid, c.kind) << c.body;
        }
    }
    ctx.lmto = 3;  // real-space representation: the tight-binding key is allowed
    // The key matches in either case: lower-case ftb got as far as the LMTO check above. With
    // bndlow alone given, bndtop takes the same -1.
    read("<section=ctrl>\n trskey = FTB\n bndlow = -1\n numtop = 4\n");
    EXPECT_EQ(top.trskey, 2);
    EXPECT_EQ(top.bndtop, -1.0);
    EXPECT_EQ(top.numtop, 4);
}

TEST_F(Topology, ToriReadForZ2MustBeBuiltInOnes) {
    // G1 plus a small error, G2 and 0: taken as torus 1, exactly.
    read("<section=tori>\n 1\n my torus\n -0.99995 1.00005 1.00005\n 1 -1 1\n 0 0 0\n");
    ASSERT_EQ(top.tori.size(), 1u);
    // Compared exactly, not within a tolerance: the errors of 0.00005 in the file must be gone,
    // while the label stays the file's own.
    EXPECT_EQ(top.tori[0].v[0], (Vec3{-1, 1, 1}));
    EXPECT_EQ(zivazo::trimmed(top.tori[0].label), "my torus");
    // (0, 0, 2) is G1 + G2 and spans the same plane with G2, yet it is refused: the vectors
    // themselves must match a built-in torus, not just the plane.
    EXPECT_EQ(stops("<section=tori>\n 1\n bad\n 0 0 2\n 1 -1 1\n 0 0 0\n"), "<GET_GETTOP>:: Wrong Torus in TOPFILE!\n");
    // Any shape for Chern; a count alone leaves none.
    read("<section=ctrl>\n scheme = chern\n<section=tori>\n 1\n any\n 0 0 2\n 1 -1 1\n 0 0 0\n"
         "<section=plaq>\n 1\n square\n 0.1 0 0\n 0 0.1 0\n 0 0 0\n");
    EXPECT_EQ(top.tori[0].v[0], (Vec3{0, 0, 2}));
    ASSERT_EQ(top.plaq.size(), 1u);
    read("<section=ctrl>\n scheme = chern\n<section=tori>\n 0\n");
    // top still held the torus of the previous read, so an empty list shows that a count of 0
    // clears it and brings no built-in tori back.
    EXPECT_TRUE(top.tori.empty());
}

// The eight points are 0, the halves of G1, G2 and G3, the halves of their pair sums, and half of
// the full sum; commas separate numbers as well as blanks do.
TEST_F(Topology, TrimPointsAreOnlyChecked) {
    const std::string eight =
        "<section=trim>\n 8\n 0 0 0\n -0.5 0.5 0.5\n 0.5,-0.5,0.5\n 0.5 0.5 -0.5\n 0 0 1\n 0 1 0\n 1 0 0\n 0.5 0.5 0.5\n";
    read("<section=ctrl>\n scheme = trims\n" + eight);
    expect_vec(top.trim[7], {0.5, 0.5, 0.5}, "built-in TRIM point (1,1,1)");
    EXPECT_EQ(stops("<section=trim>\n 4\n 0 0 0\n"), "<GET_GETTOP>:: # of TRIM points should be 8\n");
    // (G1 + G2 + G3) / 4 is no TRIM point.
    std::string wrong = eight;
    // The 12 characters replaced are the whole last point with its leading blank; the count stays
    // 8, so the read gets past the count check to the point itself.
    wrong.replace(wrong.rfind(" 0.5 0.5 0.5"), 12, " 0.25 0.25 0.25");
    EXPECT_EQ(stops(wrong), "<GET_GETTOP>:: K-point read is not a TRIM point!\n");
}

TEST_F(Topology, AreaPointsAreConverted) {
    // Must be set before the read, which divides the second component by it: 2 becomes 1.
    ctx.btoa = 2.0;
    read("<section=ctrl>\n scheme = weyls\n k-grid = area\n<section=area>\n 1 0 0\n 0 2 0\n 0 0 1\n 0 0 0\n");
    expect_vec(top.area[1], {0, 1, 0}, "second area point over b/a");
    // One point where four are needed has to stop; the wording of the message is left open.
    EXPECT_NE(stops("<section=area>\n 1 0 0\n"), "(no stop)");
}

}  // namespace
}  // namespace taskfiles
