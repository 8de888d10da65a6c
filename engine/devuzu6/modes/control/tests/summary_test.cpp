// The older engine's closing report: its settings through the shared
// report, line by line, and the short report of a structure-only run.

#include "control/summary.h"

#include "engine/testing/run_until_stop.h"
#include "runcontrol/print_heading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devuzu6 {
namespace {

using engine::testing::run_until_stop;

// One-sort settings in which the caller varies just norbs and lrtv. Everything else stays fixed,
// so the report's first lines are the same for each case.
SummarySettings iron(int norbs, int lrtv) {
    SummarySettings s;
    s.par = 5.42;
    s.sorts = {{2.345, 3, 2, 4, "Fe", lrtv}};
    s.lda = 5;
    s.gga = 2;
    s.norbs = norbs;
    s.nspin = 2;
    return s;
}

TEST(OlderSummary, TheReportListsTheOlderSettings) {
    struct Case {
        int norbs;
        int lrtv;
        std::vector<std::string> tail;  // the lines after the exchange-correlation line
    };
    // The cases change both arguments together: norbs 2 with lrtv 1 must give the semirelativistic
    // and spin-orbit lines, norbs 1 with lrtv 0 the non-relativistic line and no spin-orbit line.
    // The gradient and spin-polarized lines stay, as gga and nspin do not change.
    const Case cases[] = {
        {2, 1, {" Including gradient corrections after Perdew 96", " Semirelativistic Version",
                " with spin-orbit coupling", " Spin-Polarized Version"}},
        {1, 0, {" Including gradient corrections after Perdew 96", " Non-relativistic Version",
                " Spin-Polarized Version"}},
    };
    for (const auto& c : cases) {
        zivazo::RunState run;
        set_summary(run, iron(c.norbs, c.lrtv));
        auto o = run_until_stop([&] { zivazo::PRINT_HEADING(run, "Total energy convergence reached"); });
        // PRINT_HEADING ends the run itself, so a normal stop is the expected outcome here, not an
        // error.
        ASSERT_TRUE(o.stopped);
        EXPECT_EQ(o.kind, engine::StopKind::normal);
        // Numbers are printed with a leading zero and seven decimals, so par 5.42 reads
        // 0.5420000E+01. The B/A and C/A ratios of 1 come from settings that iron() leaves alone.
        std::vector<std::string> expected{" " + std::string(64, '='),
                                          " Total energy convergence reached",
                                          " Lattice Parameter  = 0.5420000E+01",
                                          " B/A = 0.1000000E+01 C/A = 0.1000000E+01",
                                          " S   = 0.2345000E+01 Lmax=  3  2  4 Fe",
                                          " Local Exchange-Correlation : Perdew-Wang 1991"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        // Comparing whole lists makes an extra, missing or reordered line fail too.
        EXPECT_EQ(o.lines(), expected) << o.printed;
    }
}

TEST(OlderSummary, AStructureOnlyRunReportsItsStatusAlone) {
    zivazo::RunState run;
    SummarySettings s = iron(1, 1);
    // Setting lift to 1 is what cuts the report down to the rule and the status line; the other
    // settings are still filled in, yet none may appear.
    s.lift = 1;
    set_summary(run, s);
    auto o = run_until_stop([&] { zivazo::PRINT_HEADING(run, "Structure set up"); });
    const std::vector<std::string> expected{" " + std::string(64, '='), " Structure set up"};
    EXPECT_EQ(o.lines(), expected) << o.printed;
}

}  // namespace
}  // namespace devuzu6
