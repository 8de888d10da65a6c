#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lorvex/expression.h"
#include "nalbora/path_tasks.h"
#include "platform/prompt.h"
#include "run_fixture.h"

namespace nalbora {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string head(const char* id) {
    return std::string("<FILE=") + id + ",INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') + "\n<SECTION=CTRL>\n";
}

TEST(FatTask, ThePathRoundTripsWithWholeLabels) {
    ScratchDir dir;
    const fs::path file = dir.path() / "Cu.fat";
    FatTask fat;
    fat.points = {{"Gamma", "0,0,0"}, {"X", "0, 1, 0"}, {"W", "0.5,1,0"}};
    fat.WriteTaskFile(file);
    EXPECT_EQ(read_all(file), head("FATFILE") + " nDivDir = 10\n<SECTION=DIRS>\n2\n Gamma-X\n0,0,0  ,  0, 1, 0\n X-W\n"
                                                 "0, 1, 0  ,  0.5,1,0\n");
    FatTask back;
    back.divisions = "3";
    ASSERT_EQ(back.ReadTaskFile(file), 1);
    EXPECT_EQ(back.divisions, "10");
    ASSERT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.points[0].label, "Gamma");
    EXPECT_EQ(back.points[1].label, "X");
    EXPECT_EQ(back.points[2].label, "W");
    EXPECT_EQ(back.points[1].coordinates, "0.0,1.0,0.0");
    EXPECT_EQ(back.points[2].coordinates, "0.5,1.0,0.0");

    // One point: a DIRS section with no segment; no point: no DIRS section.
    fat.points = {{"G", "0,0,0"}};
    fat.WriteTaskFile(file);
    EXPECT_EQ(read_all(file), head("FATFILE") + " nDivDir = 10\n<SECTION=DIRS>\n0\n");
    fat.points.clear();
    fat.divisions = "";
    fat.WriteTaskFile(file);
    EXPECT_EQ(read_all(file), head("FATFILE"));
    // Divisions that do not fit are refused by name; the file stays.
    for (const char* divisions : {"ten", "-5", "2.5"}) {
        fat.divisions = divisions;
        EXPECT_THROW(fat.WriteTaskFile(file), std::runtime_error) << divisions;
        EXPECT_EQ(read_all(file), head("FATFILE"));
    }
    FrsTask frs;
    frs.divisions = "x,y";
    EXPECT_THROW(frs.WriteTaskFile(dir.path() / "Cu.frs"), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.path() / "Cu.frs"));
}

// Coordinates that do not evaluate are refused before anything is written,
// naming the point's row and label; a file cut after a label line (as an
// older workbench left it) does not read back.
TEST(FatTask, BadCoordinatesAreRefusedByRowAndACutFileIsNotRead) {
    ScratchDir dir;
    const fs::path file = dir.path() / "Cu.fat";
    platform::ScriptedPrompt prompt(std::vector<platform::PromptAnswer>(3, platform::PromptAnswer::ok));
    platform::ScopedPrompt scoped(prompt);
    FatTask fat;
    fat.points = {{"G", "0,0,0"}, {"X", "abc"}};
    EXPECT_EQ(fat.Problem(), "Coordinates of the point X (row 2): \"abc\" is not three numbers or expressions.");
    EXPECT_THROW(fat.WriteTaskFile(file), std::runtime_error);
    EXPECT_FALSE(fs::exists(file));
    fat.points = {{"G", "0,0,0"}};
    EXPECT_EQ(fat.Problem(), "");  // one point: no segment to compute
    std::ofstream(file, std::ios::binary) << head("FATFILE") + " nDivDir = 10\n<SECTION=DIRS>\n1\n G-X\n";
    FatTask back;
    back.points = {{"K", "1,1,1"}};
    EXPECT_EQ(back.ReadTaskFile(file), 0);
    EXPECT_EQ(prompt.texts().back(), "Cannot set high symmetry points.");
    EXPECT_EQ(back.points[0].label, "K");
}

// The usual path of each cubic lattice and of the hexagonal one from the
// translations, whatever their order, signs and form (numbers or
// expressions); nothing for another lattice, a stretched cubic cell or texts
// that do not evaluate.
// The face-centred path's segments have the lengths the band view measures
// on copper: 1, 1/2, sqrt(1/2), sqrt(3/4), sqrt(9/8).
TEST(FatTask, TheUsualPathOfACubicLattice) {
    using T = std::array<std::array<std::string, 3>, 3>;
    const T fcc{{{"0", "1/2", "1/2"}, {"0.5", "0", "0.5"}, {"0.5", "0.5", "0.0"}}};
    const T bcc{{{"-0.5", "0.5", "0.5"}, {"0.5", "-0.5", "0.5"}, {"0.5", "0.5", "-0.5"}}};
    const T sc{{{"0", "0", "1"}, {"1", "0", "0"}, {"0", "1", "0"}}};
    const T hcp{{{"1", "0", "0"}, {"-1/2", "sqrt(3)/2", "0"}, {"0", "0", "1"}}};
    const T broken{{{"x", "0", "0"}, {"0", "1", "0"}, {"0", "0", "1"}}};
    const auto labels = [](const std::vector<PathPoint>& path) {
        std::string text;
        for (const PathPoint& p : path) text += p.label;
        return text;
    };
    EXPECT_EQ(labels(DefaultPath(fcc, "1.0", "1.0")), "GXWLGK");
    EXPECT_EQ(labels(DefaultPath(bcc, "1.00000", "1")), "GHNGPH");
    EXPECT_EQ(labels(DefaultPath(sc, "1", "1")), "GXMGRX");
    EXPECT_EQ(labels(DefaultPath(hcp, "1", "1.623")), "GMKGALH");
    const T rotated{{{"sqrt(3)/2", "1/2", "0"}, {"0", "1", "0"}, {"0", "0", "1"}}};
    EXPECT_TRUE(DefaultPath(rotated, "1", "1.623").empty()) << "a hexagonal cell turned in the plane";
    EXPECT_TRUE(DefaultPath(sc, "1", "1.2").empty());
    EXPECT_TRUE(DefaultPath(broken, "1", "1").empty());

    const std::vector<PathPoint> path = DefaultPath(fcc, "1.0", "1.0");
    const double expected[5] = {1.0, 0.5, std::sqrt(0.5), std::sqrt(0.75), std::sqrt(9.0 / 8.0)};
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        std::array<double, 3> a{}, b{};
        int error = 0;
        std::string message;
        lorvex::UseCalc(path[i].coordinates, a, {}, {}, error, message);
        lorvex::UseCalc(path[i + 1].coordinates, b, {}, {}, error, message);
        ASSERT_EQ(error, 0);
        EXPECT_NEAR(std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]), expected[i], 1e-12) << i;
    }
}

TEST(FrsTask, DefaultsForEmptyRowsAndPartialReadBack) {
    ScratchDir dir;
    const fs::path file = dir.path() / "Cu.frs";
    FrsTask frs;
    frs.SetDefaults();
    frs.rows[0] = {"0.5", "0.5", ""};
    frs.rows[2] = {"0", "0", "2"};
    frs.WriteTaskFile(file);
    EXPECT_EQ(read_all(file), head("FRSFILE") + " nDiv(:) = 10,10,10\n<SECTION=CUBE>\n1.0, 0.0, 0.0\n0.0, 1.0, 0.0\n"
                                                 "0,0,2\n0.5,  0.5,  0.5\n");
    FrsTask back;
    back.SetDefaults();
    ASSERT_EQ(back.ReadTaskFile(file), 1);
    EXPECT_EQ(back.divisions, "10,10,10");
    EXPECT_EQ(back.rows[0], (std::array<std::string, 3>{"1.0", "0.0", "0.0"}));
    EXPECT_EQ(back.rows[3], (std::array<std::string, 3>{"0.5", "0.5", "0.5"}));

    std::ofstream(file) << head("FRSFILE") << "<SECTION=CUBE>\n1,2,3\n4 5 6\nnot numbers\n7,8,9\n";
    FrsTask partial;
    partial.SetDefaults();
    partial.rows[2] = {"k", "e", "pt"};
    ASSERT_EQ(partial.ReadTaskFile(file), 1);
    EXPECT_EQ(partial.rows[1], (std::array<std::string, 3>{"4", "5", "6"}));
    EXPECT_EQ(partial.rows[2], (std::array<std::string, 3>{"k", "e", "pt"}));
}

}  // namespace
}  // namespace nalbora
