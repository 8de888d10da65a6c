/*
 * Checks how output units are matched by name and what SUP_WRIFRE leaves on disk and in its log.
 * Each fixture test gets its own folder; it may plant an old result file with write(), then calls
 * run() and reads the outcome through file_lines(), log and state. Expected energies and specific
 * heats come from the closed form of an Einstein solid, not from stored output. The state outlives
 * a run() within one test, so a unit taken from a file in one call carries over to the next.
 */
#include <gtest/gtest.h>

#include "engine/testing/read_file.h"
#include "engine/testing/run_until_stop.h"
#include "runcontrol/file_table.h"
#include "supercond/free_energy_file.h"
#include "supercond/result_frame.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::testing::run_until_stop;
using namespace supercond;

// The tests count on these numbers: 1 for eV, 2 for K, 3 for rsm, 4 for THz.
std::vector<zivazo::OutputUnit> unit_table() {
    zivazo::EngineFileTable t;
    zivazo::INIT_FILE_GROUPS(t);
    return t.output_units;
}

TEST(ResultFrame, UnitNames) {
    const auto units = unit_table();
    struct Case {
        const char* text;
        int whole, first;
    };
    // The whole-name match ignores case and blanks but needs the full name; the looser one goes by
    // the first letter. So "terahertz" gives 0 and 4, "Ry" reaches rsm through its r, and "meV"
    // fails both ways because no unit starts with m.
    const Case cases[] = {{"THz", 4, 4}, {"thz", 4, 4}, {"T Hz", 4, 4}, {"K", 2, 2},   {"EV", 1, 1},
                          {"rsm", 3, 3}, {"terahertz", 0, 4}, {"meV", 0, 0}, {"kelvin", 0, 2}, {"Ry", 0, 3},
                          {"", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(unit_named(c.text, units, false), c.whole) << c.text;
        EXPECT_EQ(unit_named(c.text, units, true), c.first) << c.text;
    }
}

class FreeEnergyFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("result_frame_test_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file.path = (dir / "case.fre").string();
        file.flag = 2;
    }
    void TearDown() override { fs::remove_all(dir); }
    engine::testing::Stopped run() {
        // Only the log starts afresh; state and the file on disk stay, which the repeated-call
        // checks rely on.
        log.clear();
        return run_until_stop([&] {
            SUP_WRIFRE(modes, 3, file, units, state, [&](const std::string& l) { log.push_back(l); });
        });
    }
    std::vector<std::string> file_lines() const {
        std::istringstream in(engine::testing::read_file(file.path));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before run()
    // reads it.
    void write(const std::string& text) { std::ofstream(file.path) << text; }

    fs::path dir;
    SupraResultFile file;
    std::vector<zivazo::OutputUnit> units = unit_table();
    FreeEnergyFileState state;
    // Three stable modes of an Einstein solid at 300 K, on two q-points.
    const double omega = 300.0 / EV_TO_K;
    // Must be declared after omega, which its initializer reads. Six modes of weight 1 count as
    // three in the sums, since each weight enters halved.
    std::vector<PhononMode> modes{{1.0, omega}, {1.0, omega}, {1.0, omega}, {1.0, omega}, {1.0, omega}, {1.0, omega}};
    std::vector<std::string> log;
};

TEST_F(FreeEnergyFile, DefaultGridInKelvin) {
    ASSERT_FALSE(run().stopped);
    const auto l = file_lines();
    // Eight header lines, then nTmpFRE + 1 rows: 100 steps have 101 end points.
    ASSERT_EQ(l.size(), 8u + 101u);
    EXPECT_EQ(l[0], " <FILE=FREFILE,INPUT=MODERN>");
    EXPECT_EQ(l[1], std::string(52, '*'));
    EXPECT_EQ(l[2], " <SECTION=CTRL>               ! Controls:");
    EXPECT_EQ(l[3], " Units  =K                    ! Output Units: eV,K,rsm,THz            ");
    EXPECT_EQ(l[4].substr(0, 30), " nTmpFRE=  100                ");
    EXPECT_EQ(l[4].substr(30, 1), "!");
    EXPECT_EQ(l[6].substr(30, 1), "!");
    EXPECT_EQ(l[7], " <SECTION=DATA>               ! FREE ENERGY:");
    // Rows: T, Z + F, Z + G, Cv.  First at 1e-4 eV (1.1605 K), then every 10 K.
    double T = 0, zf = 0, zg = 0, cv = 0;
    std::istringstream(l[8]) >> T >> zf >> zg >> cv;
    EXPECT_NEAR(T, 1.1605, 1e-6);
    const double Z = 0.5 * 3 * 300.0;  // 3 modes, 150 K each, in K
    EXPECT_NEAR(zf, Z, 1e-4);
    EXPECT_NEAR(zg, Z, 1e-4);
    std::istringstream(l[9]) >> T;
    EXPECT_NEAR(T, 10.0, 1e-6);
    // Einstein solid at 1000 K: F = 3 T ln(1 - e^(-300/1000)) (K), and
    // Cv = 3 R x^2 e^x/(e^x - 1)^2 with x = 0.3.
    std::istringstream(l.back()) >> T >> zf >> zg >> cv;
    EXPECT_NEAR(T, 1000.0, 1e-3);
    const double x = 0.3;
    // About 450 - 4051 = -3601 K: the thermal term far outweighs the zero-point part here, so a
    // wrong sign in either shows.
    EXPECT_NEAR(zf, Z + 3 * 1000.0 * std::log(1 - std::exp(-x)), 1e-3);
    EXPECT_NEAR(zg, zf, 1e-3);  // a single frequency: the mean estimate is exact
    EXPECT_NEAR(cv, 3 * 8.314000129699707 * x * x * std::exp(x) / std::pow(std::expm1(x), 2), 1e-5);
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], " ESTIMATES FOR FREE ENERGY AT T=273.15 K  ");
    EXPECT_EQ(log[1].substr(0, 28), " Estimated <omega>        = ");
    EXPECT_EQ(log[7].substr(log[7].size() - 11), "  J/[mol*K]");
}

TEST_F(FreeEnergyFile, ControlsOfTheOldFileAreTakenOver) {
    write(" <FILE=FREFILE,INPUT=MODERN>\n <SECTION=CTRL> ! Controls:\n Units  =eV\n nTmpFRE=0\n TminFRE=0.02\n"
          " <SECTION=DATA>\n 1 2 3 4\n");
    ASSERT_FALSE(run().stopped);
    auto l = file_lines();
    // nTmpFRE=0 leaves a single row, at TminFRE, below the eight header lines.
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[3].substr(0, 12), " Units  =eV ");
    double T = 0;
    std::istringstream(l[8]) >> T;
    EXPECT_NEAR(T, 0.02, 1e-12);
    EXPECT_EQ(state.unit, 1);
    // The unit stays for the next call, which finds the file it wrote.
    ASSERT_FALSE(run().stopped);
    EXPECT_EQ(file_lines(), l);
    // Not asked for: the log lines only, the file untouched.
    file.flag = 0;
    // With the old file gone, any write would show up as a new file.
    fs::remove(file.path);
    ASSERT_FALSE(run().stopped);
    EXPECT_FALSE(fs::exists(file.path));
    EXPECT_EQ(log.size(), 8u);
}

TEST_F(FreeEnergyFile, RefusedControlsKeepTheOldFile) {
    struct Case {
        std::string ctrl, says;
    };
    // "kelvin" would pass by its first letter, so this refusal shows that the file's unit needs
    // the whole name. The second case has a valid unit but a key that this section does not
    // accept.
    const Case cases[] = {{" Units  =kelvin\n", "<FREFILE> Units not recognized"},
                          {" Units  =K\n nEnrPDS=10\n", "<SECTION=CTRL>"}};
    for (const Case& c : cases) {
        const std::string old = " <FILE=FREFILE,INPUT=MODERN>\n <SECTION=CTRL>\n" + c.ctrl + " <SECTION=DATA>\n 1 2 3 4\n";
        write(old);
        const auto s = run();
        EXPECT_TRUE(s.stopped) << c.ctrl;
        EXPECT_NE((s.printed + s.message).find(c.says), std::string::npos) << s.printed << s.message;
        // The old text must survive unchanged, so the controls have to be checked before the file
        // is opened for writing.
        EXPECT_EQ(engine::testing::read_file(file.path), old);
    }
}

// A FREFILE task file sets the grid in its own unit: the rows run tmin,
// tmin + step, ..., tmax in that unit, and F of the Einstein solid is the
// closed form at the printed temperature.
TEST_F(FreeEnergyFile, TaskFileGridInItsUnit) {
    struct Case {
        const char* unit;
        double factor;  // per eV
        int ntmp;
        double tmin, tmax;
    };
    const Case cases[] = {{"K", 11605.0, 10, 50.0, 550.0}, {"THz", 241.807, 4, 2.0, 10.0}, {"eV", 1.0, 2, 0.01, 0.05},
                          {"K", 11605.0, 1, 3e4, 3e5}};  // far above Omega: Cv -> 3 NATOM R
    for (const Case& c : cases) {
        std::ostringstream text;
        text << " <FILE=FREFILE,INPUT=MODERN>\n <SECTION=CTRL>\n Units  =" << c.unit << "\n nTmpFRE=" << c.ntmp
             << "\n TminFRE=" << c.tmin << "\n TmaxFRE=" << c.tmax << "\n <SECTION=DATA>\n 1 2 3 4\n";
        write(text.str());
        ASSERT_FALSE(run().stopped) << c.unit;
        const auto l = file_lines();
        ASSERT_EQ(l.size(), 8u + static_cast<std::size_t>(c.ntmp) + 1u) << c.unit;
        for (int i = 0; i <= c.ntmp; ++i) {
            double T = 0, zf = 0, zg = 0, cv = 0;
            std::istringstream(l[8 + static_cast<std::size_t>(i)]) >> T >> zf >> zg >> cv;
            // For the first case the step is (550 - 50) / 10 = 50, so row 3 is at 200 K.
            const double expected = c.tmin + i * (c.tmax - c.tmin) / c.ntmp;
            EXPECT_NEAR(T, expected, 1e-6 * expected) << c.unit << " row " << i;
            const double t = expected / c.factor;  // eV
            // expm1 keeps the digits of 1 - e^(-x) when x is small; in the last case x falls to
            // 0.001.
            const double F = 1.5 * omega + 3 * t * std::log(-std::expm1(-omega / t));
            EXPECT_NEAR(zf, F * c.factor, 1e-6 * std::abs(F * c.factor)) << c.unit << " row " << i;
            const double x = omega / t;
            EXPECT_NEAR(cv, 3 * 8.314000129699707 * x * x * std::exp(x) / std::pow(std::expm1(x), 2), 1e-5) << c.unit << " row " << i;
            // True just for the last row of the last case, at 3e5 K. There Cv misses 3 R by about
            // x^2/12 of its value, some 2e-6; at 3e4 K the gap is already 2e-4 and would fail the
            // tolerance.
            if (c.tmax > 1e5 && i == c.ntmp) {
                EXPECT_NEAR(cv, 3 * 8.314000129699707, 1e-5);  // one atom: 3 R
            }
        }
    }
}

}  // namespace
