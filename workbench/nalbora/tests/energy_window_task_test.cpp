#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "nalbora/energy_window_task.h"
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

const std::string kHead = "<FILE=DOSFILE,INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') + "\n<SECTION=CTRL>\n";

TEST(EnergyWindowTask, WritesItsKeysInRyAndLeavesOutWhatIsNotANumber) {
    ScratchDir dir;
    const fs::path file = dir.path() / "Fe.dos";
    EnergyWindowTask dos(EnergyFamily::dos);
    EXPECT_EQ(dos.points, "50");
    dos.OnUnitEv();
    dos.lower = "-10";
    dos.upper = "5";
    dos.points = "200";
    dos.divisions = "12,12,12";
    dos.WriteTaskFile(file);
    EXPECT_EQ(read_all(file), kHead + " nEnrDos = 200\nEminDos = -0.734981\nEmaxDOS = 0.36749\n nDiv(:) = 12,12,12\n");

    struct Case {
        const char* points;
        const char* lower;
        const char* upper;
        const char* divisions;
        std::string body;
    };
    const Case cases[] = {
        {"abc", "-1", "", "", ""},
        {"7", "-1", "x", "8 8", " nEnrDos = 7\n nDiv(:) = 8 8\n"},
        {"7", "-1", "2", "", " nEnrDos = 7\nEminDos = -1.0\nEmaxDOS = 2.0\n"},
    };
    for (const Case& c : cases) {
        EnergyWindowTask t(EnergyFamily::dos);
        t.points = c.points;
        t.lower = c.lower;
        t.upper = c.upper;
        t.divisions = c.divisions;
        t.WriteTaskFile(file);
        EXPECT_EQ(read_all(file), kHead + c.body) << c.points << c.lower << c.upper;
    }
}

TEST(EnergyWindowTask, ReadsBackInTheCurrentUnitAndOnlyItsOwnKind) {
    ScratchDir dir;
    const fs::path file = dir.path() / "x.hyb";
    EnergyWindowTask hyb(EnergyFamily::hybridization);
    hyb.points = "80";
    hyb.lower = "-1.5";
    hyb.upper = "0.5";
    hyb.divisions = "6,6,6";
    hyb.WriteTaskFile(file);

    EnergyWindowTask back(EnergyFamily::hybridization);
    back.OnUnitEv();
    ASSERT_EQ(back.ReadTaskFile(file), 1);
    EXPECT_EQ(back.points, "80");
    EXPECT_EQ(back.lower, "-20.4087");
    EXPECT_EQ(back.upper, "6.8029");
    EXPECT_EQ(back.divisions, "6,6,6");
    back.OnUnitRy();
    EXPECT_EQ(back.lower, "-1.5");

    platform::ScriptedPrompt prompt(std::vector<platform::PromptAnswer>(4, platform::PromptAnswer::ok));
    platform::ScopedPrompt scoped(prompt);
    EnergyWindowTask green(EnergyFamily::green_function);
    EXPECT_EQ(green.ReadTaskFile(file), 0);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"GrfFile is not recognized by the framework.",
                                                        "Error in input data detected!"}));
    EXPECT_EQ(green.ReadTaskFile(dir.path() / "none.grf"), 0);
    EXPECT_EQ(prompt.texts().back(), "File " + (dir.path() / "none.grf").string() + "not found!");
}

}  // namespace
}  // namespace nalbora
