#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "supercond/resistivity_file.h"
#include "supercond/spectral_sums.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace supercond;
using engine::testing::run_until_stop;

// One atom, three modes at two q-points (weights 1), transport couplings
// 0.3, 0.2, 0.1 and tr 0.3 on every mode.
struct Model {
    PhononSpectrum s;
    TransportInput in;
    TransportResult tr;
    Model() {
        s.natom = 1;
        s.omega = {0.02, 0.025, 0.03, 0.02, 0.025, 0.03};
        in.weight = {1.0, 1.0};
        for (int k = 0; k < 6; ++k)
            for (double x : {0.3, 0.2, 0.1, 0.3}) tr.trlambda.push_back(x);
    }
};

TEST(Resistivity, IdentitiesAndLimits) {
    Model m;
    const double V = 0.7, volume = 110.0;
    for (double T : {0.001, 0.01, 0.1}) {
        const Resistivity r = resistivity_at(m.s, m.in, m.tr, V, volume, T);
        EXPECT_NEAR(r.kappa * r.W, 1.0, 1e-14) << T;
    }
    // Far above every frequency each mode's weight x^2/sinh^2 x tends to 1:
    // the resistivity grows linearly with the temperature.
    const double hi = 100 * 0.03;
    const double ratio = resistivity_at(m.s, m.in, m.tr, V, volume, 2 * hi).rho / resistivity_at(m.s, m.in, m.tr, V, volume, hi).rho;
    EXPECT_NEAR(ratio, 2.0, 1e-4);
    // and there C1 = sum w X4 / 4: rho = T/R 6 pi volume / V C1 / 0.02302
    const double T = 10.0;
    const double limit = T / 13.6058 * 18.84955592153876 * volume / V * (6 * 0.3 / 4) / 0.02302;
    EXPECT_NEAR(resistivity_at(m.s, m.in, m.tr, V, volume, T).rho, limit, 1e-5 * limit);
    // Unstable and near-zero modes scatter nothing.
    Model skipped = m;
    skipped.s.omega[0] = -0.02;
    skipped.s.omega[3] = 5e-6;
    Model fewer = m;
    fewer.tr.trlambda[0] = fewer.tr.trlambda[3] = 0;    // out1, tr of mode 1, q 1
    fewer.tr.trlambda[1] = fewer.tr.trlambda[2] = 0;
    for (int c = 0; c < 4; ++c) fewer.tr.trlambda[static_cast<std::size_t>(12 + c)] = 0;  // mode 1, q 2
    EXPECT_NEAR(resistivity_at(skipped.s, skipped.in, skipped.tr, V, volume, 0.01).rho,
                resistivity_at(fewer.s, fewer.in, fewer.tr, V, volume, 0.01).rho, 1e-12);
    // Open divisions stop, naming the quantity.
    auto s = run_until_stop([&] { resistivity_at(m.s, m.in, m.tr, 0.0, volume, 0.01); });
    EXPECT_NE(s.message.find("Fermi velocities V"), std::string::npos);
    Model none = m;
    for (auto& x : none.tr.trlambda) x = 0;
    s = run_until_stop([&] { resistivity_at(none.s, none.in, none.tr, V, volume, 0.01); });
    EXPECT_NE(s.message.find("thermal conductivity"), std::string::npos);
}

TEST(Resistivity, FileGridAndReport) {
    Model m;
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    const fs::path dir = fs::temp_directory_path() / ("resistivity_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SupraResultFile file{(dir / "case.res").string(), 2};
    ResistivityFileState state;
    std::vector<std::string> log;
    SUP_WRIRES(m.s, m.in, m.tr, 0.7, 110.0, file, t.output_units, state, [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 34), " ELECTRICAL RESISTIVITY AT 273K = ");
    std::istringstream text(engine::testing::read_file(file.path));
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 8u + 101u);
    EXPECT_EQ(lines[7], " <SECTION=DATA>               ! Resistivity:");
    double T = 0;
    std::istringstream(lines[8]) >> T;
    EXPECT_NEAR(T, 11.605, 1e-9);  // 0.001 eV in place of 0 K
    std::istringstream(lines[9]) >> T;
    EXPECT_NEAR(T, 10.0, 1e-9);
    EXPECT_NE(lines[9].find("   ! T,Rho[mOm*sm],W[cm*K/W]"), std::string::npos);
    fs::remove_all(dir);
}

// A RESFILE task file sets the grid in its own unit: the rows run tmin,
// tmin + step, ..., tmax in that unit, and each row's sums are those at the
// printed temperature.
TEST(Resistivity, TaskFileGridInItsUnit) {
    Model m;
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    const double V = 0.7, volume = 110.0;
    struct Case {
        const char* unit;
        double factor;  // per eV
        int ntmp;
        double tmin, tmax;
    };
    const Case cases[] = {{"K", 11605.0, 10, 5.0, 105.0},
                          {"THz", 241.807, 4, 1.0, 3.0},
                          {"eV", 1.0, 3, 0.01, 0.04},
                          {"K", 11605.0, 2, 300.0, 100.0},   // a descending grid stays as given
                          {"K", 11605.0, 0, 50.0, 300.0}};   // no steps: one row at tmin
    const fs::path dir = fs::temp_directory_path() / ("resistivity_grid_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SupraResultFile file{(dir / "case.res").string(), 2};
        std::ofstream(file.path) << " <FILE=RESFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =" << c.unit
                                 << "\n nTmpRES=" << c.ntmp << "\n TminRES=" << c.tmin << "\n TmaxRES=" << c.tmax
                                 << "\n <SECTION=DATA>\n 1 2 3 4\n";
        ResistivityFileState state;
        SUP_WRIRES(m.s, m.in, m.tr, V, volume, file, t.output_units, state, [](const std::string&) {});
        std::istringstream text(engine::testing::read_file(file.path));
        std::vector<std::string> lines;
        for (std::string l; std::getline(text, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), 8u + static_cast<std::size_t>(c.ntmp) + 1u) << c.unit;
        double echoed = 0;
        std::istringstream(lines[5].substr(9)) >> echoed;
        EXPECT_NEAR(echoed, c.tmin, 1e-6 * std::abs(c.tmin)) << lines[5];
        for (int i = 0; i <= c.ntmp; ++i) {
            double T = 0, rho = 0;
            std::istringstream(lines[8 + static_cast<std::size_t>(i)]) >> T >> rho;
            const double expected = c.ntmp == 0 ? c.tmin : c.tmin + i * (c.tmax - c.tmin) / c.ntmp;
            EXPECT_NEAR(T, expected, 1e-4 * expected) << c.unit << " row " << i;
            const double at = resistivity_at(m.s, m.in, m.tr, V, volume, expected / c.factor).rho;
            EXPECT_NEAR(rho, at, 1e-4 * at) << c.unit << " row " << i;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
