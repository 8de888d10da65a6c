#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

TEST(FatTask, BadCoordinatesAreReported) {
    ScratchDir dir;
    const fs::path file = dir.path() / "Cu.fat";
    platform::ScriptedPrompt prompt(std::vector<platform::PromptAnswer>(3, platform::PromptAnswer::ok));
    platform::ScopedPrompt scoped(prompt);
    FatTask fat;
    fat.points = {{"G", "0,0,0"}, {"X", "0,1,zz("}};
    fat.WriteTaskFile(file);
    EXPECT_EQ(prompt.texts().back(), "K-point coordinates not set.");
    EXPECT_EQ(read_all(file), head("FATFILE") + " nDivDir = 10\n<SECTION=DIRS>\n1\n G-X\n");
    FatTask back;
    back.points = {{"K", "1,1,1"}};
    EXPECT_EQ(back.ReadTaskFile(file), 0);
    EXPECT_EQ(prompt.texts().back(), "Cannot set high symmetry points.");
    EXPECT_EQ(back.points[0].label, "K");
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
