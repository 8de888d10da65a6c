// GRFFILE of the qmc mode from small work arrays: the control echo, the
// spectral records by (wspin, worbs), the sections, the replacement of an
// old file, and the refused combination.

#include "qmc_fits/grid_output.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace qmc_fits {
namespace {

// Gives each test its own directory, a captured log and a two-orbital s shell on two frequencies,
// with small diagonal inputs whose sums can be checked by hand.
class GridOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() /
              ("qmc_grid_output_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        path = (dir / "case.grf").string();
        engine::set_output(&log);
        f.shel.Lorb = 0;
        f.shel.npol = 1;
        f.shel.Nrat = 2;
        f.shel.cstate = "El@0::1s";
        f.shel.ImpLev = {-0.5, 0.0, 0.0, -0.5};
        f.mesh.grid = 2;
        // The last mesh index is 1, which matches the two points of zfrq below.
        f.mesh.Nmsm = 1;
        meshes.zfrq = {cplx(0.0, 0.5), cplx(0.0, 1.5)};
        // The array sizes are read from f, so the shell and mesh settings must be filled in before
        // this call, and the elements set after it, since it zeroes them.
        QMC_ALLOCATE('A', f, w);
        // G(1,1) = -0.4 i pi, G(2,2) = -0.2 i pi at both points: -Im G/pi = 0.4, 0.2.
        for (int j = 0; j < 2; ++j) {
            w.ImpMsb1[w.at(0, 0, j)] = cplx(0.0, -0.4 * std::numbers::pi);
            w.ImpMsb1[w.at(1, 1, j)] = cplx(0.0, -0.2 * std::numbers::pi);
        }
        w.ImpMom2[w.mom(0, 0, 0)] = 0.7;
        w.ImpMom2[w.mom(1, 1, 0)] = 0.3;
    }
    void TearDown() override {
        // The log is a member of the fixture, so the engine must drop its pointer before the
        // fixture is destroyed.
        engine::set_output(nullptr);
        std::filesystem::remove_all(dir);
    }
    // A missing file reads as an empty string, so a comparison with the old contents also fails if
    // the file was deleted.
    std::string written() {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir;
    std::string path;
    std::ostringstream log;
    QmcFile f;
    dmftmesh::FrequencyMeshes meshes;
    ImpurityWorkArrays w;
};

TEST_F(GridOutput, SpinsAsTheSettingsAsk) {
    std::ofstream(path) << "old contents\n";
    struct Case {
        int wspin, worbs;
        std::string first_point;
    };
    // The spectral values 0.4 and 0.2 appear as their sum 0.6 for one spin, separately for two
    // spins, and as 0.3 each, half the sum, when both orbits are asked for as well.
    for (const Case& c : {Case{1, 1, " 0.5 0 0.6\n 0.6\n"}, Case{2, 1, " 0.5 0 0 0.4 0.2\n 0.4\n 0.2\n"},
                          Case{2, 2, " 0.5 0 0 0.3 0.3\n 0.3\n 0.3\n"}}) {
        taskfiles::GreenOutputSettings out;
        out.yharm = 2;
        out.wspin = c.wspin;
        out.worbs = c.worbs;
        QMC_SETGRF(path, out, 0, 0.0, f, meshes, w);
        const std::string text = written();
        EXPECT_EQ(text.find("old contents"), std::string::npos);
        EXPECT_EQ(text.find("WminGrf"), std::string::npos);  // nomggrf 0: no frequency lines
        EXPECT_NE(text.find("El        \n 1\n 1\n" + c.first_point), std::string::npos) << text;
        // iMsb is the last mesh index, 1, and wMsb the imaginary part of the frequency there, 1.5.
        for (const char* s : {" <SECTION=SIGW>", " cState=El@0::1s   ; iMsb =       1 ; wMsb =  0.1500000E+01",
                              " <SECTION=SRAT>", " ; nPoles =   1", "!!! P poles positions", " <SECTION=DHUB>",
                              " <SECTION=CSYS>", " <SECTION=ELOC>"})
            EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
    taskfiles::GreenOutputSettings out;
    // A nonzero third argument brings in the frequency limits; the upper one is again the last
    // mesh point, 1.5.
    QMC_SETGRF(path, out, 10, 0.0, f, meshes, w);
    EXPECT_NE(written().find(" WmaxGrf= 0.1500000E+01"), std::string::npos) << written();
}

TEST_F(GridOutput, OneSpinWithBothOrbitsIsRefusedBeforeTheFile) {
    // The old file acts as a marker: finding it unchanged at the end shows that the refusal came
    // before any replacement.
    std::ofstream(path) << "old contents\n";
    taskfiles::GreenOutputSettings out;
    out.wspin = 1;
    out.worbs = 2;
    try {
        QMC_SETGRF(path, out, 0, 0.0, f, meshes, w);
        // Reached only if no stop was raised; FAIL records the failure and returns from the test
        // without throwing, so the handler below cannot hide it.
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_NE(stop.message().find("wspin = One with worbs = Both"), std::string::npos) << stop.message();
    }
    EXPECT_EQ(written(), "old contents\n");
}

// A stop after the file was begun (here the density matrix is NaN and its
// diagonalisation fails) leaves the old file as it was and no temporary.
TEST_F(GridOutput, AStopWhileWritingLeavesNoTemporary) {
    std::ofstream(path) << "old contents\n";
    // Only this element is spoiled, after SetUp has filled the arrays, so the settings themselves
    // remain acceptable and the stop comes from the diagonalisation.
    w.ImpMom2[w.mom(0, 0, 0)] = std::nan("");
    taskfiles::GreenOutputSettings out;
    try {
        QMC_SETGRF(path, out, 0, 0.0, f, meshes, w);
        FAIL();
    } catch (const engine::RunStop& stop) {
        EXPECT_NE(stop.message().find("Error in diagonalization"), std::string::npos) << stop.message();
    }
    EXPECT_EQ(written(), "old contents\n");
    // Checked apart from the old contents, because the target could be intact while a partly
    // written temporary stayed beside it.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
}  // namespace qmc_fits
