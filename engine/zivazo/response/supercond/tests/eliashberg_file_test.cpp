#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "spring_models.h"
#include "supercond/eliashberg_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace supercond;
using supercond::testing::CubicSprings;

// Coupling c times the unit matrix in channels 0 and 1 on every point of
// the mesh; the k-point weights sum to 2.
CouplingInput coupling(const CubicSprings& m, double c) {
    CouplingInput in;
    in.L = 0;
    in.mass = {50.0};
    in.sort = {1};
    in.sort_names = {"X"};
    const int np = m.n * m.n * m.n;
    in.weight.assign(static_cast<std::size_t>(np), 2.0 / np);
    in.qpoint.assign(static_cast<std::size_t>(np), Vec3d{0, 0, 0});
    in.harmnorm = {1.0, 1.0};
    for (int q = 0; q < np; ++q)
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) in.W.push_back(a == b ? c : 0.0);
    return in;
}

class EliashbergFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("eliashberg_file_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = {(dir / "case.eli").string(), 2};
        zivazo::EngineFileTable t;
        zivazo::INIT_FILE_GROUPS(t);
        units = t.output_units;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    SupraResultFile file;
    std::vector<zivazo::OutputUnit> units;
};

// lambda = 2 int a2F(w)/w dw: the Eliashberg function integrates back to the
// total coupling constant of the linewidth step.
TEST_F(EliashbergFile, IntegratesBackToTheCouplingConstant) {
    // A gapped spectrum (0.020 to 0.041 eV) in which every branch disperses
    // in every direction: no mode comes near the 1/omega of the integrand.
    CubicSprings model(8, 0.1, 0.02);
    const CouplingInput in = coupling(model, 0.02);
    SuperconductivitySettings sup;
    sup.dos = 3.0;
    const CouplingResult width = SUP_WIDTH(model.spectrum, in, sup, units, 4, [](const std::string&) {});
    std::ofstream(file.path) << " <FILE=ELIFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =eV\n nEnrELI=600\n EminELI=0.019\n EmaxELI=0.043\n";
    EliashbergFileState state;
    const auto rows = SUP_WRIELI(model.spectrum, model.mesh, width, in, sup.dos, file, units, state);
    ASSERT_EQ(rows.size(), 601u);
    double integral = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double de = rows[i].E - rows[i - 1].E;
        const double f0 = rows[i - 1].a2F[1] / rows[i - 1].E, f1 = rows[i].a2F[1] / rows[i].E;
        integral += 0.5 * (f0 + f1) * de;
    }
    // The tetrahedra integrate 1/omega^2 over each cell where the point sum
    // takes it at the points: on this 8^3 mesh the two differ by 0.7 %.
    EXPECT_NEAR(2 * integral, width.lam, 1e-2 * width.lam) << width.lam;
    // channel 0 and channel 1 carry the same coupling here
    EXPECT_NEAR(rows[300].a2F[0], rows[300].a2F[1], 1e-12);
    // two sections of header + 601 records
    std::istringstream text(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 7u + 2u * 602u);
    EXPECT_EQ(lines[7], " <SECTION=DATA>                               ! a2F(w): Symmetry      s(e) ");
    EXPECT_EQ(lines[7].find('!'), 46u);  // column 47
    EXPECT_NE(lines[8].find(" ! OMG[eV ],ALF2[eV ],EPI"), std::string::npos) << lines[8];
    EXPECT_EQ(lines[609], " <SECTION=DATA>                               ! a2F(w): Symmetry      s    ");
}

TEST_F(EliashbergFile, NotAskedForUnitsAndZeroDensity) {
    CubicSprings model;
    const CouplingInput in = coupling(model, 0.02);
    SuperconductivitySettings sup;
    const CouplingResult width = SUP_WIDTH(model.spectrum, in, sup, units, 4, [](const std::string&) {});
    EliashbergFileState state;
    SupraResultFile off{(dir / "off.eli").string(), 0};
    EXPECT_TRUE(SUP_WRIELI(model.spectrum, model.mesh, width, in, 1.0, off, units, state).empty());
    EXPECT_FALSE(fs::exists(off.path));
    std::ofstream(file.path) << " <FILE=ELIFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =Kelvin\n";
    auto s = engine::testing::run_until_stop([&] { SUP_WRIELI(model.spectrum, model.mesh, width, in, 1.0, file, units, state); });
    EXPECT_NE(s.message.find("<ELIFILE> Units not recognized"), std::string::npos);
    fs::remove(file.path);
    s = engine::testing::run_until_stop([&] { SUP_WRIELI(model.spectrum, model.mesh, width, in, 0.0, file, units, state); });
    EXPECT_TRUE(s.stopped);
    EXPECT_NE(s.message.find("density of states at the Fermi level is zero"), std::string::npos);
}

}  // namespace
