/*
 * Checks how a run reads its three opening lines, how faults in them stop it, and how ZIVAZO_MAIN
 * picks a driver from them. Each test builds a RunFixture, gives it a control file or terminal
 * text, and compares the run state and the captured output lines. Where a stop is expected,
 * stop_of hands back the stop, so that its kind and message can be checked.
 */
#include "runcontrol/control_file.h"
#include "runcontrol/main_program.h"

#include "run_fixture.h"

#include <gtest/gtest.h>

namespace {

using zivazo::testing::RunFixture;
using zivazo::testing::stop_of;

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST(ControlFile, ThreeLinesFromTheFile) {
    RunFixture f("lines");
    // The first line carries a blank and a CRLF end; both must be gone from the project name,
    // while the two settings stay padded to 130 characters.
    f.use_control_file("D:/tmp/my case\r\nini+str+scs\nscf+hbr\ny\n");
    zivazo::VEKINP(f.run);
    EXPECT_EQ(f.run.project, "D:/tmp/mycase");
    EXPECT_EQ(f.run.INPINFO.size(), 130u);
    EXPECT_EQ(trimmed(f.run.INPINFO), "ini+str+scs");
    EXPECT_EQ(trimmed(f.run.RUNMODE), "scf+hbr");
    EXPECT_TRUE(f.run.control.is_open());  // stays open for the step gate's answers
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 21u);  // banner and start line, no prompts
    EXPECT_NE(lines[20].find(", starting ZIVAZO"), std::string::npos);
}

TEST(ControlFile, TerminalInputIsPrompted) {
    RunFixture f("terminal");
    f.use_terminal("case\nini\nscf\n");
    zivazo::VEKINP(f.run);
    EXPECT_EQ(f.run.project, "case");
    auto lines = f.lines();
    // The answers are not echoed to the captured output, so the three prompts stand together on
    // its last line.
    EXPECT_EQ(lines.back(), " PROJECT?  INPINFO?  RUNMODE? ");
}

TEST(ControlFile, FaultsStopTheRunWithTheirLines) {
    struct Case {
        std::string name;
        std::optional<std::string> control;  // nothing: no control file at all
        std::vector<std::string> lines;      // after the banner (none when the file is missing)
    };
    // One character more than the 130 that are allowed.
    const std::string long_project(131, 'p');
    const Case cases[] = {
        {"missing", std::nullopt,
         {" Terminated in <VEKINP>:", " Control file {none} not found.", " Set to <<terminal>> for terminal input."}},
        {"blank project", "   \nini\nscf\n",
         {" Terminated in <VEKINP>:", " Project string is blank.",
          " It should contain project title and its location"}},
        {"too long project", long_project + "\nini\nscf\n",
         {" Terminated in <VEKINP>:", " Project string is longer than 130 characters:", " " + long_project}},
        {"two lines", "case\nini\n", {" Terminated in <VEKINP>:"}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the output of one fault out of the next.
        RunFixture f("fault");
        if (c.control) {
            f.use_control_file(*c.control);
        } else {
            f.run.files.CONTROL_NAME = f.path("none.ctr");
            f.run.files.INPUT_UNIT = 100;
        }
        auto stop = stop_of([&] { zivazo::VEKINP(f.run); });
        ASSERT_TRUE(stop) << c.name;
        EXPECT_EQ(stop->kind(), engine::StopKind::fatal) << c.name;
        // The reason has already been written as output lines, so the stop itself carries just one
        // blank.
        EXPECT_EQ(stop->message(), " ") << c.name;
        auto lines = f.lines();
        // A missing control file stops the run before the banner, so its lines start at 0 instead
        // of 21.
        const std::size_t skip = c.control ? 21 : 0;
        ASSERT_GE(lines.size(), skip + c.lines.size()) << c.name;
        // Only the listed lines are compared and further output is allowed; the "two lines" case
        // therefore pins just the first line of its report.
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            std::string expected = c.lines[k];
            // The path of the missing file is known only once the fixture exists, so {none}, six
            // characters long, is replaced here.
            if (const auto at = expected.find("{none}"); at != std::string::npos)
                expected.replace(at, 6, f.path("none.ctr"));
            EXPECT_EQ(lines[skip + k], expected) << c.name;
        }
    }
}

TEST(MainProgram, HandsTheRunToTheDriverOfTheChosenMode) {
    RunFixture f("main");
    // "ini" alone would choose mode 2; the keyword in the third line must win with mode 4,
    // whatever its case.
    f.use_control_file("case\nini+str\nPhonons: scf\n");
    int called = 0;
    zivazo::ModeDrivers drivers;
    drivers[4] = [&](zivazo::RunState& run) {
        called = run.MODE_CODE;
        // The eight characters of "phonons:" are blanked in place, not cut out, and trimmed
        // removes blanks at the end only.
        EXPECT_EQ(trimmed(run.RUNMODE), "        scf");
    };
    zivazo::ZIVAZO_MAIN(f.run, drivers);
    EXPECT_EQ(called, 4);
    ASSERT_NE(zivazo::find_group(f.run.files, "floquet"), nullptr);  // groups initialised first

    RunFixture g("unknown");
    // Neither "str" nor "hop" is among the mode file codes and "scf" is no keyword, so no mode is
    // found and no driver is reached.
    g.use_control_file("case\nstr+hop\nscf\n");
    auto stop = stop_of([&] { zivazo::ZIVAZO_MAIN(g.run, drivers); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message(), "Input stream not recognized");
    EXPECT_EQ(stop->kind(), engine::StopKind::fatal);
}

TEST(MainProgram, AModeWithoutABoundDriverIsAnInternalError) {
    RunFixture f("unavailable");
    // With no keyword in the third line, "qmc" in the second gives mode 7, whose entry in
    // available_mode_drivers does nothing but stop with this message.
    f.use_control_file("case\nqmc\nscf\n");
    auto stop = stop_of([&] { zivazo::ZIVAZO_MAIN(f.run, zivazo::available_mode_drivers()); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->message(), "internal error: ZIVAZO_MAIN: no driver is bound for run mode qmc (code 7).");
    EXPECT_EQ(stop->kind(), engine::StopKind::fatal);
}

}  // namespace
