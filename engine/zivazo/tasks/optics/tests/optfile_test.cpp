// OPTFILE as the band workbench and the compute dialog read it: the control
// echo's keys, the weights-file names (a label up to 20 characters, none
// beyond), the sections of the k-point sets, the Cartesian form of the
// tensors, and the Hall and Berry sections.

#include "optics/optfile_writer.h"

#include "honeycomb_models.h"

#include <gtest/gtest.h>

#include <fstream>

namespace optics {
namespace {

using topology::testing::lines_of;

struct Writer : ::testing::Test {
    topology::testing::KeptBands dir;
    OpticsTask t;
    OptfileInputs in;
    void SetUp() override {
        t.requested = true;
        t.nomg = 2;
        t.omg = {0.0, 0.5, 1.0};
        t.nspin = 1;
        t.nbnd = 2;
        t.nkpt = 1;
        t.cellvol = 100.0;
        OPT_ALLOCATE(t, 'A');
        in.path = dir.file("case.opt");
        in.echo.to_task = [](const Vec3& v) { return v; };
        in.ndiv = {8, 8, 8};
        in.ndiw = {8, 8, 8};
        in.alat = 6.8;
    }
};

TEST_F(Writer, EchoAndOpticalData) {
    in.echo.enrfile = std::string(20, 'a');
    in.echo.qupfile = std::string(21, 'b');
    in.echo.dirs = {{Vec3{0, 0, 0}, Vec3{0.5, 0, 0}, 'G', 'X'}};
    in.velocity_tensor = [](double) { return std::array<double, 9>{1.0, 0, 0, 0, 1.0, 0, 0, 0, -1e-20}; };
    // A Drude sum of -V V with V_0 = i: zz = 1; and an interband tensor
    // S(0, 0) = 2 at the second frequency.
    t.drude[t2(0, 0)] = 1.0;
    t.I(1, 0, 0) = 2.0;
    t.I(2, -1, 1) = -1e-8;
    OPT_SETOPT(t, in);
    const auto l = lines_of(in.path);
    EXPECT_EQ(l[0], " <FILE=OPTFILE,INPUT=MODERN>");
    EXPECT_EQ(l[3], " Scheme = Optics              ! Optics/Hall/Berry Curvature           ");
    EXPECT_EQ(l[4], " nOmgOPT=    2                ! Frequency mesh for optics             ");
    EXPECT_EQ(l[5], " WminOPT= 0.0000000E+00       ! Min.Frequency (Ry)  for optics        ");
    EXPECT_EQ(l[10], " nDiv(:)=   8    8    8       ! Tetrahedron mesh                      ");
    EXPECT_EQ(l[14], " EnrFile=aaaaaaaaaaaaaaaaaaaa ! Energy Bands for weights              ");
    EXPECT_EQ(l[15], " QupFile=" + std::string(109, ' ') + std::string(21, 'b'));
    EXPECT_EQ(l[18], "  0.1000000E+01 ,  0.0000000E+00 ,  0.0000000E+00");
    EXPECT_EQ(l[22], " <SECTION=DIRS>               ! HIGH-SYMMETRY LINES:");
    EXPECT_EQ(l[23], "          1                ! # of directions in BZ");
    EXPECT_EQ(l[24], " G-X");
    EXPECT_EQ(l[25], "  0.00000E+00, 0.00000E+00, 0.00000E+00, 0.50000E+00, 0.00000E+00, 0.00000E+00");
    // The data header stands on line 25 + 2 x (directions), counted from 1.
    EXPECT_EQ(l[26], " <SECTION=DATA>               ! OPTICAL DATA:");
    EXPECT_EQ(l[27], "     2  0.0000000E+00  0.1000000E+01  0.6800000E+01  0.1000000E+03");
    // sqrt(8 pi M / V), a tiny value written as zero; then the Cartesian zz
    // of the Drude tensor.
    auto field = [](const std::string& line, int k) { return line.substr(static_cast<std::size_t>(14 + 13 * k), 12); };
    EXPECT_EQ(field(l[28], 0), " 0.50133E+00");
    EXPECT_EQ(field(l[28], 8), " 0.00000E+00");
    EXPECT_EQ(field(l[29], 8), " 0.50133E+00");
    EXPECT_EQ(field(l[29], 0), " 0.00000E+00");
    EXPECT_EQ(l[31].substr(0, 13), "  0.50000E+00");
    EXPECT_EQ(l[31].substr(118, 12), " 0.20000E+01");
    EXPECT_EQ(l[32], "  0.10000E+01  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00 ");
    EXPECT_EQ(l.size(), 33u);
}

TEST_F(Writer, CartesianFormOfASphericalTensor) {
    // v (x) v with v = (1, 2, 3) in spherical components.
    const double r = 0.7071067811865475;
    const std::array<cplx, 3> v{cplx(1.0 * r, -2.0 * r), cplx(3.0), cplx(-1.0 * r, -2.0 * r)};  // -1, 0, +1
    std::array<cplx, 9> S{};
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu) S[t2(mu, nu)] = v[static_cast<std::size_t>(mu + 1)] * v[static_cast<std::size_t>(nu + 1)];
    const auto Q = cartesian(S);
    const double x[3] = {1, 2, 3};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) EXPECT_LT(std::abs(Q[static_cast<std::size_t>(a + 3 * b)] - x[a] * x[b]), 1e-14);
}

TEST_F(Writer, HallAndBerrySections) {
    t.scheme = SCHEME_HALL;
    t.hall[t2(-1, 1)] = cplx(0.0, 1.0);
    OPT_SETOPT(t, in);
    auto l = lines_of(in.path);
    std::size_t i = 0;
    while (l[i] != " <SECTION=HALL>               ! HALL CONDUCTIVITY:") ++i;
    EXPECT_EQ(l[i + 1], std::string(14, ' ') + "X" + std::string(23, ' ') + "Y" + std::string(23, ' ') + "Z");
    EXPECT_EQ(l[i + 5], " Spin Hall Conductivity for Sigma_X");
    EXPECT_EQ(l.size(), i + 1 + 4 + 3 * 5);

    // Berry: one band in the window on a plane mesh of 2 x 2 x 0 points.
    OPT_ALLOCATE(t, 'D');
    t.scheme = SCHEME_BERRY;
    t.nkpt = 1;
    t.nomg = 0;
    t.omg = {0.0};
    OPT_ALLOCATE(t, 'A');
    t.B(-1, 1, 1, 1) = 2.0;
    in.ndiv = {2, 2, 0};
    in.kirr = [](int, int, int) { return 1; };
    in.eband = [](int state, int) { return 0.1 * state; };
    in.band_window = [](double, double, double) { return std::pair{1, 1}; };
    OPT_SETOPT(t, in);
    l = lines_of(in.path);
    i = 0;
    while (l[i] != " <SECTION=BERY>               ! BERRY CURVATURE DATA:") ++i;
    EXPECT_EQ(l[i + 1], " 9 3");
    EXPECT_EQ(l[i + 5], "  0.00000E+00  0.00000E+00");  // i1/2, i2/2 of the first point
    EXPECT_EQ(l[i + 6], "  0.10000E+00");
    // B(-1, +1) = 2: T = U(a,-1) U(b,+1) 2, T(x,y) = i, T(y,x) = -i;
    // Omega_z = (T(x,y) - T(y,x)) / 2 = i.
    EXPECT_EQ(l[i + 7], "  0.00000E+00  0.00000E+00  0.10000E+01");
    EXPECT_EQ(l[i + 5 + 3 * 8], "  0.10000E+01  0.10000E+01");  // the last point (2, 2)
    EXPECT_NE(std::find(l.begin(), l.end(), " <SECTION=BERS>               ! SPIN-Z BERRY:"), l.end());

    // A mesh point carried by a quarter turn about x takes the curvature
    // turned with it (z to y); one carried by the inversion keeps it (an
    // axial vector).
    for (const bool inversion : {false, true}) {
        in.kop = [](int i1, int, int) { return i1 == 0 ? 1 : 2; };
        in.carry = [inversion](int op, const Vec3& v) {
            if (op == 1) return v;
            return inversion ? Vec3{-v[0], -v[1], -v[2]} : Vec3{v[0], -v[2], v[1]};
        };
        OPT_SETOPT(t, in);
        l = lines_of(in.path);
        i = 0;
        while (l[i] != " <SECTION=BERY>               ! BERRY CURVATURE DATA:") ++i;
        EXPECT_EQ(l[i + 7], "  0.00000E+00  0.00000E+00  0.10000E+01");  // point (0, 0): op 1
        EXPECT_EQ(l[i + 10], inversion ? "  0.00000E+00  0.00000E+00  0.10000E+01" : "  0.00000E+00 -0.10000E+01  0.00000E+00")
            << inversion;
    }
}

}  // namespace
}  // namespace optics
