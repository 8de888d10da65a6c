// LAMFILE: lambda(q) or TrEta(q) of every harmonic on a grid over a
// reciprocal cell, each node taking the values of its irreducible point
// turned by the node's operation.

#include "supercond/coupling_cell_file.h"

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace supercond {
namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;

// A simple-cubic 2x2x2 mesh (cell = the unit cube, units 2 pi / a) with two
// "irreducible" points: the nodes with all coordinates even belong to point
// 1 (operation 1), the others to point 2 through operation 2, which swaps
// the first and last harmonic of the l = 1 block.  One atom, L = 1: lambda
// is 0.1 per mode at point 1 and 0.2 at point 2 in every channel, except
// that block l = 1 carries 1, 2, 3 times that on its diagonal; the Hopfield
// trace is 3 times W(x, x), W = 0.05 (point 1) and 0.07 (point 2).
struct Fixture {
    fs::path dir = engine::testing::unique_temp_path("lamfile");
    SupraResultFile file;
    CouplingInput in;
    CouplingResult r;
    CouplingCellMesh mesh;
    std::vector<int> point, operation;

    Fixture() {
        fs::create_directories(dir);
        file.path = (dir / "case.lam").string();
        file.flag = 2;
        const int K = 10;  // channels 0..10 for L = 1
        in.L = 1;
        in.mass = {30.0};
        in.weight = {0.25, 1.75};
        in.harmnorm = {1.0, 2.0, 1.0, 1.0, 1.0};
        std::vector<cplx> id(11, 0.0), swap(11, 0.0);
        id[0] = id[1] = swap[0] = swap[1] = 1.0;
        for (int m = 0; m < 3; ++m) {
            id[static_cast<std::size_t>(2 + m + 3 * m)] = 1.0;
            swap[static_cast<std::size_t>(2 + (2 - m) + 3 * m)] = 1.0;
        }
        in.ct = {id, swap};
        r.K = K;
        r.lambda.assign(static_cast<std::size_t>(3 * 2 * (K + 1)), 0.0);
        for (int c = 0; c <= K; ++c)
            for (int q = 0; q < 2; ++q)
                for (int l = 0; l < 3; ++l) {
                    double f = 1.0;
                    if (c == 2 + 0 + 3 * 0) f = 1.0;
                    if (c == 2 + 1 + 3 * 1) f = 2.0;
                    if (c == 2 + 2 + 3 * 2) f = 3.0;
                    r.lambda[static_cast<std::size_t>(l + 3 * (q + 2 * c))] = f * (q == 0 ? 0.1 : 0.2);
                }
        in.W.assign(static_cast<std::size_t>(9 * (K + 1) * 2), 0.0);
        for (int q = 0; q < 2; ++q)
            for (int c = 0; c <= K; ++c)
                for (int a = 0; a < 3; ++a) in.W[static_cast<std::size_t>(a + 3 * a + 9 * (c + (K + 1) * q))] = q == 0 ? 0.05 : 0.07;
        mesh.div = {2, 2, 2};
        mesh.dual = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
        for (int i3 = 0; i3 <= 2; ++i3)
            for (int i2 = 0; i2 <= 2; ++i2)
                for (int i1 = 0; i1 <= 2; ++i1) {
                    const bool even = i1 % 2 == 0 && i2 % 2 == 0 && i3 % 2 == 0;
                    point.push_back(even ? 1 : 2);
                    operation.push_back(even ? 1 : 2);
                }
        mesh.point = point;
        mesh.operation = operation;
        mesh.cell = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        mesh.transform = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    }
    ~Fixture() { fs::remove_all(dir); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream s(engine::testing::read_file(file.path));
        for (std::string l; std::getline(s, l);) out.push_back(l);
        return out;
    }
};

TEST(CouplingCellFile, WithoutTaskFileEveryNodeOfTheDefaultCell) {
    Fixture f;
    write_coupling_cell_file(f.in, f.r, f.mesh, f.file);
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 3u + 27u);
    EXPECT_EQ(lines[0], "<FILE=LAMFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[1], std::string(50, '*'));
    EXPECT_EQ(lines[2], "<SECTION=DATA>               ! Lambda(q)");
    // node (0, 0, 0): point 1, harmonics s(e), s (over P = 2) and the l = 1 block as it is
    // three 1X, G12.5 coordinates, then 1X, A10 per harmonic
    EXPECT_EQ(lines[3], "   0.0000       0.0000       0.0000    "
                        "  0.3000000  0.1500000  0.3000000  0.6000000  0.9000000");
    // node (1/2, 0, 0): point 2 through the swap: the l = 1 diagonal reversed
    EXPECT_EQ(lines[4], "  0.50000       0.0000       0.0000    "
                        "  0.6000000  0.3000000  1.8000000  1.2000000  0.6000000");
    // node (1, 0, 0) is (0, 0, 0) again
    EXPECT_EQ(lines[5].substr(39), lines[3].substr(39));
}

TEST(CouplingCellFile, TaskFileChoosesGridQuantityAndCell) {
    Fixture f;
    {
        std::ofstream t(f.file.path);
        t << "<FILE=LAMFILE,INPUT=MODERN>\n<section=ctrl> old words\n nrdiv(:)= 1 1 1\n output=TrEtaQ\n"
             "<section=rcub>\n 1, 0, 0\n 0, 1, 0\n 0, 0, 1\n -1/2, 0, 0\n<section=data>\n 1 2 3\n";
    }
    write_coupling_cell_file(f.in, f.r, f.mesh, f.file);
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 9u + 1u + 8u);
    EXPECT_EQ(lines[0], "<FILE=LAMFILE,INPUT=MODERN>");
    EXPECT_EQ(lines[1], "<section=ctrl>! CONTROL PARAMETERS:");
    EXPECT_EQ(lines[2], " nrdiv(:)= 1 1 1");
    EXPECT_EQ(lines[3], " output=TrEtaQ");
    EXPECT_EQ(lines[4], "<section=rcub>! RECIPROCAL CUBIC CELL:");
    EXPECT_EQ(lines[8], " -1/2, 0, 0");
    EXPECT_EQ(lines[9], "<SECTION=DATA>               ! TrEta(q) ");
    // the cell starts at -O = (1/2, 0, 0): point 2, trace 3 x 0.07 (over P = 2 for h = 1)
    EXPECT_EQ(lines[10], "  0.50000       0.0000       0.0000    "
                         "  0.2100000  0.1050000  0.2100000  0.2100000  0.2100000");
    EXPECT_EQ(lines[11].substr(0, 13), "   1.5000    ");
}

TEST(CouplingCellFile, RefusalsKeepTheTaskFile) {
    struct Case {
        std::string ctrl, says, terminal;
    };
    const Case cases[] = {
        {" nrdiv(:)= 3 3 3\n", "<SUP_WIDTH>:: K-POINT IS NOT ON GRID", " k-point and q-point grids incommensurate\n"},
        {" output=Gamma\n", "<LAMFILE> Output not recognized", ""},
        {" nrdiv(:)= 2 0 2\n", "nrdiv(:) must be positive", ""},
        {" nrdiv(:)= 2 2 2\n weird\n", "", ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        const std::string task = "<FILE=LAMFILE,INPUT=MODERN>\n<section=ctrl>\n" + c.ctrl;
        {
            std::ofstream t(f.file.path);
            t << task;
        }
        std::ostringstream terminal;
        auto* old = std::cout.rdbuf(terminal.rdbuf());
        const auto s = engine::testing::run_until_stop([&] { write_coupling_cell_file(f.in, f.r, f.mesh, f.file); });
        std::cout.rdbuf(old);
        EXPECT_TRUE(s.stopped) << c.ctrl;
        if (!c.says.empty()) {
            EXPECT_NE((s.message + s.printed).find(c.says), std::string::npos) << s.message << s.printed;
        }
        EXPECT_EQ(terminal.str(), c.terminal) << c.ctrl;
        EXPECT_EQ(engine::testing::read_file(f.file.path), task) << c.ctrl;
    }
}

}  // namespace
}  // namespace supercond
