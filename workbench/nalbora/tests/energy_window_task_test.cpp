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

TEST(EnergyWindowTask, WritesItsKeysInRyAndRefusesWhatDoesNotFitByName) {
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
    const std::string written =
        kHead + " nEnrDos = 200\nEminDos = -0.734981\nEmaxDOS = 0.36749\n nDiv(:) = 12,12,12\n";
    EXPECT_EQ(read_all(file), written);

    // A field that does not fit is named, and the file is left as it was.
    struct Case {
        const char* points;
        const char* lower;
        const char* upper;
        const char* divisions;
        std::string body_or_problem;
    };
    const Case cases[] = {
        {"7", "-1", "2", "", " nEnrDos = 7\nEminDos = -1.0\nEmaxDOS = 2.0\n"},
        {"", "", "", "8 8 8", " nDiv(:) = 8 8 8\n"},
        {"abc", "-1", "2", "", "# of Points: \"abc\" is not a whole number from 1 to 1e+06."},
        {"-5", "-1", "2", "", "# of Points: \"-5\" is not a whole number from 1 to 1e+06."},
        {"7", "-1", "x", "", "Emax: \"x\" is not a number from -1e+06 to 1e+06."},
        {"7", "abc", "2", "", "Emin: \"abc\" is not a number from -1e+06 to 1e+06."},
        {"7", "-1", "1e999", "", "Emax: \"1e999\" is not a number from -1e+06 to 1e+06."},
        {"7", "", "", "x,y", "m1,m2,m3: \"x,y\" is not three whole numbers from 1 to 1000, separated by commas."},
        {"7", "", "", "8 8", "m1,m2,m3: \"8 8\" is not three whole numbers from 1 to 1000, separated by commas."},
        {"7", "-1", "", "", "Emax is not set."},
        {"7", "3", "2", "", "Emin is not below Emax."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body_or_problem);
        EnergyWindowTask t(EnergyFamily::dos);
        t.points = c.points;
        t.lower = c.lower;
        t.upper = c.upper;
        t.divisions = c.divisions;
        std::ofstream(file) << written;
        const bool fits = c.body_or_problem.empty() || c.body_or_problem[0] == ' ';
        EXPECT_EQ(t.Problem().empty(), fits);
        if (fits) {
            t.WriteTaskFile(file);
            EXPECT_EQ(read_all(file), kHead + c.body_or_problem);
            continue;
        }
        EXPECT_EQ(t.Problem(), c.body_or_problem);
        EXPECT_THROW(t.WriteTaskFile(file), std::runtime_error);
        EXPECT_EQ(read_all(file), written);
    }
    // The frequency windows name their own limits.
    EnergyWindowTask chi(EnergyFamily::susceptibility);
    chi.lower = "1";
    chi.upper = "0";
    EXPECT_EQ(chi.Problem(), "OmgMin is not below OmgMax.");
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
