// The charge and moment report: its layout for the three spin cases, the
// atomic-sphere shell charge, and a report that has no input values.

#include "density/charge_report.h"

#include "engine/testing/captured_output.h"
#include "kernels/fortran_format.h"
#include "sphere_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace density {
namespace {

// Each test drives ChargeReport with a hand-filled cell and set of moments and compares the
// captured text column by column. The last argument of SCF_CHGREPORT sets the order: a call with 1
// hands over the input values, which the report object keeps, and a later call with 2 on the same
// object prints them beside the output values. Density and moments may therefore change in
// between, and both columns can be predicted by hand.
constexpr double PI = 3.141592653589793;

struct ReportCase {
    testing::Cell cell;
    Moments m;
    ChargeReportInputs in;
};

// The name is padded to ten characters because the report prints it with its blanks, and the
// expected lines end in them. An nplw of -1 gives a case without plane waves.
ReportCase make_case(int nspin, int norbs, int nplw) {
    ReportCase c{testing::make_cell({2.0}, 0, nspin, norbs, 50, 0.05, 2, nplw), {}, {}};
    c.m.allocate(1, 2, nspin, norbs);
    c.in.layout = &c.cell.layout;
    c.in.meshes = &c.cell.meshes;
    c.in.NAME = {"Fe        "};
    c.in.SMT = {2.0};
    c.in.SASA = {2.5};
    c.in.VCELL = 80.0;
    c.in.FILL = c.in.ZVTOT = 16.0;
    return c;
}

TEST(ChargeReport, CollinearLayoutInputThenOutput) {
    ReportCase c = make_case(2, 1, 0);
    ChargeReport report;
    c.m.qmom_mt(0, 0, 0, 0) = 0.2;
    c.m.qmom_mt(0, 0, 1, 0) = -0.3;
    report.SCF_CHGREPORT(c.in, c.cell.rho, c.m, 1);
    c.m.qmom_mt(0, 0, 0, 0) = 0.25;
    c.cell.rho.RHO_PW(0, 0, 0) = c.cell.rho.RHO_PW(0, 1, 0) = 0.01;
    // Capturing starts after the input call, so the line count covers the output call alone.
    engine::testing::CapturedOutput out;
    report.SCF_CHGREPORT(c.in, c.cell.rho, c.m, 2);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], " Input/output charge transfer at the iteration  --->");
    EXPECT_EQ(lines[2], " -0.1000000          -0.5000000E-01  Fe        ");
    EXPECT_EQ(lines[4], " Input/output magnetic moment at the iteration  --->");
    EXPECT_EQ(lines[6], "  0.5000000           0.5500000      Fe        ");
    EXPECT_EQ(lines[8], "     I(inp)              I(out)");
    // The interstitial transfer is the opposite of the sphere's: 0.3 - 0.2 = 0.1 before and 0.3 -
    // 0.25 = 0.05 after.
    EXPECT_EQ(lines[9], "  0.1000000           0.5000000E-01");
    // Cell volume times the plane-wave density of both spins: 80 * (0.01 + 0.01) = 1.6.
    EXPECT_EQ(lines[10], "   0.000000            1.600000    ");
    EXPECT_EQ(lines[11], std::string(63, '*'));
}

TEST(ChargeReport, SpinOrbitTripletsAndTheShellChargeOfAtomicSpheres) {
    ReportCase c = make_case(2, 2, -1);
    // The factor √(4π) cancels the constant harmonic, leaving a density of 0.05 per spin at the
    // sphere boundary.
    for (int a = 0; a < 2; ++a)
        for (int s = 0; s < 2; ++s) c.cell.rho.RHO_MT(50, 0, a, s, 0) = std::sqrt(4 * PI) * 0.05;
    c.m.qmom_mt(0, 0, 0, 1) = {0.3, 0.1};
    c.m.qmom_mt(0, 0, 1, 1) = {-0.3, 0.1};
    ChargeReport report;
    report.SCF_CHGREPORT(c.in, c.cell.rho, c.m, 1);
    engine::testing::CapturedOutput out;
    report.SCF_CHGREPORT(c.in, c.cell.rho, c.m, 2);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[6].substr(lines[6].size() - 12), "Fe         X");
    EXPECT_EQ(lines[6].substr(0, 15), "  0.4242641    ");  // (0.3 + 0.3)/√2
    EXPECT_EQ(lines[7].substr(0, 15), "  0.1414214    ");  // (0.1 + 0.1)/√2
    // Two atoms, two spins, and the volume between the radii 2.0 and 2.5: about 6.388 electrons.
    const double shell = 2 * 2 * 0.05 * 4 * PI / 3 * (2.5 * 2.5 * 2.5 - 8.0);
    EXPECT_EQ(lines[14].substr(21), kernels::format_G(shell, 14, 7));
}

TEST(ChargeReport, OutputWithoutInputLeavesTheInputColumnBlank) {
    ReportCase c = make_case(1, 1, 0);
    ChargeReport report;
    engine::testing::CapturedOutput out;
    report.SCF_CHGREPORT(c.in, c.cell.rho, c.m, 2);
    const std::vector<std::string> lines = out.lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2].substr(0, 15), std::string(15, ' '));
}

}  // namespace
}  // namespace density
