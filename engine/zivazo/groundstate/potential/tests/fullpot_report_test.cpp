// The potential-step report: which lines each spin case prints, the values
// seen from the sphere and from the plane waves, and the cell lines.

#include "potential/fullpot_report.h"

#include "../../density/tests/sphere_fixture.h"
#include "engine/testing/captured_output.h"
#include "kernels/fortran_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace potential {
namespace {

using density::testing::Cell;
constexpr double PI = 3.141592653589793;

// `in.layout` points at `cell` in the same object, so a copy would go on reading the layout of its
// source.
struct ReportCase {
    Cell cell;
    density::Moments m;
    FullpotReportInputs in;
};

// nplw is the index of the last wave: 1 matches the two entries of GPLW, and -1 gives a cell
// without plane waves.
ReportCase make_case(int nspin, int norbs, int nplw) {
    ReportCase c{density::testing::make_cell({2.0}, 0, nspin, norbs, 40, 0.1, 1, nplw), {}, {}};
    // One component and one atom, matching the cell made with l up to 0.
    c.m.allocate(1, 1, nspin, norbs);
    c.in.layout = &c.cell.layout;
    c.in.NAME = {"Cu        "};
    c.in.SMT = {2.0};
    c.in.SASA = {2.6};
    c.in.PAR = 4.0;
    c.in.VCELL = 64.0;
    c.in.FILL = c.in.ZVTOT = 11.0;
    c.in.TAU = {{0, 0, 0}};
    c.in.GPLW = {{0, 0, 0}, {1, 0, 0}};
    return c;
}

// The first number of the default zero, 0.25, is added back to V(S) and P(S) in the report. It
// does not enter P(0).
std::vector<std::string> report(ReportCase& c, PotentialZero z = {0.25, -0.1}) {
    engine::testing::CapturedOutput out;
    FULLPOT_AUX1(c.in, c.cell.rho, c.cell.pot, c.m, z);
    return out.lines();
}

TEST(FullpotReport, LinesOfEachSpinCase) {
    struct Case {
        int nspin, norbs, nplw;
        std::size_t count;
        const char* last;
    };
    // Line counts grow with the spin channels and blocks. Without waves the report is one line
    // shorter and ends at the total charge, even though caux is set.
    for (const Case& k : {Case{1, 1, 1, 9, " Auxilary"}, Case{2, 1, 1, 15, " Total ma"}, Case{2, 2, 1, 21, " Auxilary"},
                          Case{1, 1, -1, 8, " Total ch"}}) {
        ReportCase c = make_case(k.nspin, k.norbs, k.nplw);
        // A nonzero auxiliary charge brings out the renormalisation line; with zero the report
        // stops at the total charge, as the next test checks.
        c.m.caux(0, 0, 0) = 0.1;
        const std::vector<std::string> lines = report(c);
        EXPECT_EQ(lines.size(), k.count) << k.nspin << k.norbs << k.nplw;
        // Nine characters are compared, and the spelling must match the printed text letter for
        // letter.
        EXPECT_EQ(lines.back().substr(0, 9), k.last) << k.nspin << k.norbs << k.nplw;
        EXPECT_EQ(lines[0], " Input data Cu         in the position   1 ------->");
    }
}

TEST(FullpotReport, SphereAndPlaneWaveValues) {
    ReportCase c = make_case(1, 1, 1);
    // Stored as sqrt(4π) times 0.5, so V(S) reads 0.5 + 0.25 = 0.75.
    for (int i = 0; i <= 40; ++i) c.cell.pot.V_MT(i, 0, 0, 0, 0) = std::sqrt(4 * PI) * 0.5;
    c.cell.pot.V_PW(0, 0, 0) = 0.2;
    c.cell.pot.V_PW(1, 0, 0) = 0.1;
    c.cell.rho.RHO_PW(1, 0, 0) = 0.03;
    const std::vector<std::string> lines = report(c);
    // The wave averaged over the sphere surface gives sin(x)/x with x = |G|·S = (2π/4)·2 = π. So j
    // is about 4e-17 and P(S) comes to 0.2 + 0.25 = 0.45.
    const double x = 2 * PI / 4.0 * 2.0, j = std::sin(x) / x;
    EXPECT_EQ(lines[1], "    V(S)=" + kernels::format_G(0.75, 14, 7) + "  |     RO(S)=" + kernels::format_G(0.0, 14, 7));
    EXPECT_EQ(lines[2], "    P(S)=" + kernels::format_G(0.2 + 0.1 * j + 0.25, 14, 7) + "  |     PD(S)=" +
                            kernels::format_G(0.03 * j, 14, 7));
    // At the centre the spherical average of a wave is 1, so the coefficients simply add: 0.2 +
    // 0.1 = 0.3 for the potential and 0.03 for the density.
    EXPECT_EQ(lines[3], "    P(0)=" + kernels::format_G(0.3, 14, 7) + "  |     PD(0)=" + kernels::format_G(0.03, 14, 7));
    // No auxiliary charge: no renormalisation line.
    EXPECT_EQ(lines.back().substr(0, 20), " Total charge found ");
}

// Tables kept between reports follow a moved atom, another sphere radius,
// another lattice constant and a changed wave list: each report reads as
// one made with tables of its own.
TEST(FullpotReport, KeptTablesGiveTheLinesOfFreshOnes) {
    const auto tables = make_fullpot_report_tables();
    ReportCase c = make_case(1, 1, 1);
    c.cell.pot.V_PW(0, 0, 0) = 0.2;
    // Complex coefficients make the printed values depend on the phase of the wave at the atom, so
    // a stale phase shows up once the atom moves.
    c.cell.pot.V_PW(1, 0, 0) = cplx(0.1, 0.04);
    c.cell.rho.RHO_PW(1, 0, 0) = cplx(0.03, -0.02);
    // Prints first without tables for the reference, then twice with them: the first pass must
    // notice the changed input, the second reads what that pass kept. Changes pile up from one
    // call to the next.
    const auto check = [&](const char* what) {
        c.in.tables = nullptr;
        const std::vector<std::string> fresh = report(c);
        c.in.tables = tables;
        EXPECT_EQ(report(c), fresh) << what;
        EXPECT_EQ(report(c), fresh) << what << ", again";
    };
    check("first");
    c.in.TAU = {{0.1, 0.2, 0.05}};
    check("moved atom");
    c.in.SMT = {1.7};
    check("other radius");
    c.in.PAR = 4.5;
    check("other lattice constant");
    // The list keeps its length, so comparing sizes would not reveal the change; the waves
    // themselves have to be compared.
    c.in.GPLW = {{0, 0, 0}, {1, 1, 0}};
    check("other wave");
}

TEST(FullpotReport, AtomicSpheresSeeOnlyTheBoundaryShift) {
    ReportCase c = make_case(1, 1, -1);
    const std::vector<std::string> lines = report(c);
    // The label "    P(S)=" takes 9 characters and the number 14. The separator with its label
    // takes 14 more, which puts the density value at column 37.
    EXPECT_EQ(lines[2].substr(9, 14), kernels::format_G(0.25, 14, 7));
    EXPECT_EQ(lines[2].substr(37), kernels::format_G(0.0, 14, 7));
    EXPECT_EQ(lines[lines.size() - 2], " Total charge in the interstitial region must be " + kernels::format_G(0.0, 14, 7));
}

}  // namespace
}  // namespace potential
