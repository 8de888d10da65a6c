// TOPFILE as a whole: the control echo, the surface and point sections in
// the task file's representation, the parity list of the trims scheme, the
// cell arithmetic of a single plaquette, a Z2 torus whose time-reversed
// links disagree, and Weyl cells whose faces have the Berry phase pi.

#include "topology/topfile_writer.h"

#include "honeycomb_models.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>

namespace topology {
namespace {

using testing::lines_of;

struct Writer : ::testing::Test {
    testing::KeptBands dir;
    TopologyTask t;
    TopfileInputs in;
    void SetUp() override {
        in.path = dir.file("case.top");
        in.requested = true;
        in.to_task = [](const Vec3& v) { return Vec3{v[0], 2.0 * v[1], v[2]}; };  // b/a = 2
        t.nspin = 1;
    }
};

TEST_F(Writer, FrameEchoAndParities) {
    t.set.scheme = SCHEME_TRIMS;
    t.set.kgrid = KGRID_TRIM;
    t.set.ndivtor = 8;
    t.set.ndivpla = 8;
    t.set.ndiv = {4, 4, 2};
    t.set.ndiw = {4, 4, 2};
    t.set.trim = {Vec3{0, 0, 0}, Vec3{0.5, 0.25, 0}};
    t.set.area = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    in.chempot = 0.25;
    in.kpt = {Vec3{0, 0, 0}};
    in.eband = [](int state, int) { return 0.1 * state; };
    in.parity = [](int state, int) { return cplx(state % 2 ? 1.0 : -1.0, 0.3); };
    double centre = 0, half = 0;
    in.band_window = [&](double c, double lo, double hi) {
        centre = c;
        half = hi;
        EXPECT_EQ(lo, -hi);
        return std::pair{1, 7};
    };
    TOP_SETOP(t, in);
    const auto l = lines_of(in.path);
    ASSERT_EQ(l.size(), 29u);
    EXPECT_EQ(l[0], " <FILE=TOPFILE,INPUT=MODERN>");
    EXPECT_EQ(l[1], std::string(52, '*'));
    EXPECT_EQ(l[3], " Scheme = Trims               ! Z2inv/Chern/Trims/Weyls               ");
    EXPECT_EQ(l[4], " K-grid = Trim                ! GBas/Tori/Plaq/Trim/Area for k-grid   ");
    EXPECT_EQ(l[5], " KeyTRS = Auto                ! Auto/LMTO/FTB for time reversal key   ");
    // The echo shows bndtop before the trims section replaced it.
    EXPECT_EQ(l[7], " BndTop =-0.1000000E+08       ! Upper threshold for band window       ");
    EXPECT_EQ(l[12], " nDiv(:)=   4    4    2       ! Tetrahedron mesh                      ");
    EXPECT_EQ(l[14], " <SECTION=TRIM>               ! TRIM POINTS:");
    EXPECT_EQ(l[15], "          2                !# of trim points");
    EXPECT_EQ(l[17], "  0.50000000000000E+00, 0.50000000000000E+00, 0.00000000000000E+00");
    EXPECT_EQ(l[18], " <SECTION=AREA>               ! AREA:");
    EXPECT_EQ(l[23], " <SECTION=DATA>               ! PARITY DATA:");
    // The default window: from -10^7 Ry up to the Fermi level.
    EXPECT_EQ(t.set.bndtop, 0.25);
    EXPECT_NEAR(centre, 0.5 * (0.25 - 10000000.0), 1e-6);
    EXPECT_NEAR(half, 0.5 * (10000000.0 + 0.25), 1e-6);
    // Seven bands: lines of five and two values, energies then parities.
    EXPECT_EQ(l[24], "  0.0000000E+00  0.0000000E+00  0.0000000E+00");
    EXPECT_EQ(l[25], "  0.1000000E+00  0.2000000E+00  0.3000000E+00  0.4000000E+00  0.5000000E+00");
    EXPECT_EQ(l[26], "  0.6000000E+00  0.7000000E+00");
    EXPECT_EQ(l[27], "  0.1000000E+01 -0.1000000E+01  0.1000000E+01 -0.1000000E+01  0.1000000E+01");
    EXPECT_EQ(l[28], " -0.1000000E+01  0.1000000E+01");
}

TEST_F(Writer, SwitchOffLeavesTheFileAlone) {
    {
        std::ofstream(in.path) << "kept\n";
    }
    in.requested = false;
    TOP_SETOP(t, in);
    EXPECT_EQ(lines_of(in.path), std::vector<std::string>{"kept"});
}

TEST_F(Writer, OneCellOfThePlaquetteArithmetic) {
    t.set.scheme = SCHEME_CHERN;
    t.set.kgrid = KGRID_PLAQ;
    t.set.ndivpla = 1;
    t.set.plaq = {Surface{"! my plaquette", {}}};
    std::vector<Vec3> q;
    TOP_ALLOCATE(t, 'A', q);
    const double pi = std::numbers::pi;
    t.L1(0, 0, 1) = t.L2(1, 0, 1) = std::polar(1.0, 0.3 * pi);
    t.L2(0, 0, 1) = t.L1(0, 1, 1) = std::polar(1.0, -0.3 * pi);
    TOP_SETOP(t, in);
    const auto l = lines_of(in.path);
    std::size_t i = 0;
    while (l[i] != "! List of Chern numbers:") ++i;
    // F = -0.8 pi, D = -1.2 pi: X = -0.2 and -1.0, K = 0 and -1.
    EXPECT_EQ(l[i + 1], "   0   -0.2000000  -1   -1.0000000   ! my plaquette");
    EXPECT_EQ(l[i + 4], "   0.5   0.5      0    -0.2000000     -1    -1.0000000");
    TOP_ALLOCATE(t, 'D', q);
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(t.ovlk.empty());
}

TEST_F(Writer, Z2OfATorusWithDisagreeingPartnersIsUndetermined) {
    t.set.scheme = SCHEME_Z2INV;
    t.set.kgrid = KGRID_TORI;
    t.set.ndivtor = 2;
    t.set.tori = {Surface{"! Torus z1", {}}};
    std::vector<Vec3> q{Vec3{1, 2, 3}};
    TOP_ALLOCATE(t, 'A', q);
    // The partner of LINK1(0, 0) is LINK1(1, 2).
    t.L1(0, 0, 1) = cplx(0.0, 1.0);
    std::ostringstream log;
    in.log = &log;
    TOP_SETOP(t, in);
    EXPECT_NE(log.str().find(" WARNING: Link fields do not match for grid points:\n    0    0    1    0 ("),
              std::string::npos)
        << log.str();
    const auto l = lines_of(in.path);
    std::size_t i = 0;
    while (l[i] != "! List of Z2 invariants:") ++i;
    EXPECT_NE(l[i + 1].find("! undetermined: time-reversed links differ"), std::string::npos) << l[i + 1];
    // The links are compared, not overwritten.
    EXPECT_EQ(t.L1(1, 2, 1), cplx(1.0));
    TOP_ALLOCATE(t, 'D', q);
    ASSERT_EQ(q.size(), 1u);  // the run's q-point list comes back
    EXPECT_EQ(q[0], (Vec3{1, 2, 3}));
}

// One cell of the Weyl mesh whose two x-links on the edges (0,0,0) and
// (0,0,1) carry the phases a and -a; every other link is 1.  The faces
// through these edges have the phases +-a and 2a (mod 2 pi), and the
// cell's flux sum is -2 for any a in (pi/2, pi).  With a = pi - 1e-9 the
// links are -1 up to noise of opposite sign, as real states give them
// around a touching of bands: the face phases are pi, +pi or -pi alike,
// and the sum means nothing (oracle: py/weyl_pi_cell.py beside this test,
// which finds this configuration and its sums).
TEST_F(Writer, WeylCellWithFacesOfPhasePiIsNotCounted) {
    const double pi = std::numbers::pi;
    struct Case {
        const char* what;
        double a;
        const char* count;
        bool warned;
    };
    const Case cases[] = {
        {"links 1", 0.0, "      0", false},
        {"faces of phase 0.99 pi: a monopole of the links", 0.99 * pi, "      1", false},
        {"faces of phase pi", pi - 1e-9, "      0", true},
        {"faces of phase pi, the other sign", -(pi - 1e-9), "      0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TopologyTask w;
        w.nspin = 1;
        w.set.scheme = SCHEME_WEYLS;
        w.set.kgrid = KGRID_GBAS;
        w.set.ndiv = {1, 1, 1};
        std::vector<Vec3> q;
        TOP_ALLOCATE(w, 'A', q);
        w.L3(0, 0, 0, 1) = std::polar(1.0, c.a);
        w.L3(0, 0, 1, 1) = std::polar(1.0, -c.a);
        std::ostringstream log;
        in.log = &log;
        TOP_SETOP(w, in);
        const auto l = lines_of(in.path);
        std::size_t i = 0;
        while (i < l.size() && l[i].rfind("! # of Weyl points", 0) != 0) ++i;
        ASSERT_LT(i, l.size());
        EXPECT_EQ(l[i], std::string("! # of Weyl points and their locations :") + c.count);
        // The flux data still show the cell's sums as the links give them.
        const std::string& cell = l.back();
        EXPECT_EQ(cell.rfind("   0.5   0.5   0.5", 0), 0u) << cell;
        EXPECT_EQ(cell.find("! <- Weyl Point") != std::string::npos, std::string(c.count) == "      1") << cell;
        EXPECT_EQ(log.str().find(" WARNING: Weyl mesh of   1   1   1 divisions: 1 cells have a face of Berry phase pi (1 of them"
                                 " with a non-zero flux sum),\n          the first at microcube   0.5  0.5  0.5") != std::string::npos,
                  c.warned)
            << log.str();
        TOP_ALLOCATE(w, 'D', q);
    }
}

}  // namespace
}  // namespace topology
