/*
 * Covers the end of a run: the dated start and stop lines, the clean-up with its exit status, and
 * the final heading, which ends in a stop of its own. The clean-up takes a RunStop and returns the
 * status instead of leaving the process, so the tests can inspect the files and the captured
 * output afterwards. A fixed time is passed in to keep the dated lines reproducible.
 */
#include "runcontrol/orderly_stop.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/run_clock.h"

#include "run_fixture.h"

#include <gtest/gtest.h>

namespace {

using zivazo::testing::RunFixture;
using zivazo::testing::stop_of;

// std::tm counts years from 1900 and months from 0, so month 2 is March.
std::tm march_3_2024_0905() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    return t;
}

TEST(RunClock, DatedLines) {
    EXPECT_EQ(zivazo::stop_line(march_3_2024_0905()), " 03 March 2024 , time 09:05 , ZIVAZO stopped.");
    EXPECT_EQ(zivazo::start_line(march_3_2024_0905()), " 03 March 2024 , time 09:05 , starting ZIVAZO");
    std::ostringstream banner;
    zivazo::START_BANNER(banner, march_3_2024_0905());
    std::istringstream in(banner.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u);  // 20 banner lines, then the start line
    EXPECT_EQ(lines[20], " 03 March 2024 , time 09:05 , starting ZIVAZO");
}

TEST(OrderlyStop, DeletesScratchClosesFilesAndPrintsTheClosingLines) {
    RunFixture f("stop");
    f.write("case.con", "scratch");
    f.write("case.dro", "scratch");
    f.run.scratch.add(1, f.path("case.con"));
    // This file is never written: a scratch entry without a file must be passed over without a
    // DELETED line.
    f.run.scratch.add(2, f.path("case.never"));
    f.run.scratch.add(3, f.path("case.dro"));
    f.run.outfile_path = f.path("case.out");
    f.run.outfile.open(f.run.outfile_path);
    // Printing is directed to the output file before the stop, yet the closing lines are expected
    // in the captured output; they would be lost with the file otherwise.
    f.run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;

    int status = zivazo::perform_orderly_stop(f.run, engine::RunStop("Aborted.", engine::StopKind::aborted),
                                              march_3_2024_0905());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f.out.str(), " " + f.path("case.con") + " DELETED !\n " + f.path("case.dro") +
                               " DELETED !\n Aborted.\n 03 March 2024 , time 09:05 , ZIVAZO stopped.\n");
    EXPECT_FALSE(std::filesystem::exists(f.path("case.con")));
    EXPECT_FALSE(std::filesystem::exists(f.path("case.out")));  // not asked for: deleted
}

TEST(OrderlyStop, ExitStatusByKindAndAnOutputFileThatWasAskedForStays) {
    EXPECT_EQ(zivazo::exit_status(engine::StopKind::normal), 0);
    EXPECT_EQ(zivazo::exit_status(engine::StopKind::aborted), 0);
    // For a fatal stop the tests ask just for a nonzero status, whereas not_converged is pinned to
    // 3.
    EXPECT_NE(zivazo::exit_status(engine::StopKind::fatal), 0);
    EXPECT_EQ(zivazo::exit_status(engine::StopKind::not_converged), 3);

    RunFixture f("keep");
    f.run.outfile_path = f.path("case.out");
    f.run.outfile.open(f.run.outfile_path);
    f.run.keep_outfile = true;
    f.run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    // This goes into the output file, so it must not turn up as the first captured line below.
    zivazo::print_line(f.run, " listing");
    int status = zivazo::perform_orderly_stop(f.run, engine::RunStop(" ", engine::StopKind::fatal),
                                              march_3_2024_0905());
    EXPECT_NE(status, 0);
    EXPECT_TRUE(std::filesystem::exists(f.path("case.out")));
    EXPECT_EQ(f.lines().at(0), " ");  // a blank message is one blank
}

TEST(PrintHeading, FinalReport) {
    RunFixture f("heading");
    auto& h = f.run.heading;
    h.lattice_parameter = 5.4235;
    h.b_over_a = 1.0;
    h.c_over_a = 1.5;
    // The first name is shorter than its column and the second already padded; both must print 10
    // characters wide.
    h.sorts = {{2.5, {2, 2, 1}, true, "Fe"}, {1.75, {1, 1, 0}, false, "O         "}};
    h.xc_code = 4;
    h.gradient_code = 2;
    h.relativity_code = 2;
    h.spin_code = 2;
    // PRINT_HEADING reports success by throwing a RunStop of kind normal; stop_of catches it, and
    // an empty result would mean that the call returned.
    auto stop = stop_of([&] { zivazo::PRINT_HEADING(f.run, "Density convergence reached"); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), engine::StopKind::normal);
    const std::vector<std::string> expected{
        " " + std::string(64, '='),
        " Density convergence reached",
        " Lattice Parameter  =     5.4235000",
        " B/A =     1.0000000 C/A =     1.5000000",
        " S   =     2.5000000 Lmax=  2  2  1 Fe        ",
        " S   =     1.7500000 Lmax=  1  1  0 O         ",
        " Local Exchange-Correlation : Vosko-Wilk-Nussair" + std::string(22, ' '),
        " Including gradient corrections after Perdew 96",
        " Semirelativistic Version",
        " with spin-orbit coupling",
        " Spin-Polarized Version"};
    EXPECT_EQ(f.lines(), expected);
}

TEST(PrintHeading, LiftOneStopsAfterTheMessage) {
    RunFixture f("lift1");
    // With lift 1 the report ends after the rule and the message, with no lattice, sort or
    // functional lines, but the stop is still a normal one.
    f.run.lift = 1;
    auto stop = stop_of([&] { zivazo::PRINT_HEADING(f.run, "Lift=1"); });
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->kind(), engine::StopKind::normal);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{" " + std::string(64, '='), " Lift=1"}));
}

}  // namespace
