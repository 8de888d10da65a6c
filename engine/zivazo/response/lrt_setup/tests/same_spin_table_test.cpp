// The same-spin step's run-log table, line for line: the heading (with an
// asterisk for ten or more tail energies), the perturbation line of each
// response scheme (none for an unknown one), the Eny/Dny choice on the
// first panel, parts of at most 1e-7 printed as zero, and the state labels
// from the principal quantum number.

#include "lrt_setup/same_spin_table.h"

#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

namespace lrt_setup {
namespace {

SameSpinTable two_atoms() {
    SameSpinTable t;
    t.ipan = 1;
    t.nkap = 1;
    t.ek = {cplx(-0.015, 0.0)};
    t.nspin = 1;
    t.natom = 2;
    t.atom_sort = {1, 2};
    t.sortlabel = {"Cu", "O1"};
    t.lmaxb = {2, 1};
    t.in_basis = [](int l, int sort, int) { return !(sort == 2 && l == 0); };
    t.drae1 = [](int l, int, int a, int) { return cplx(0.1234567 * (l + 1) * a, l == 1 ? 5e-8 : -0.25); };
    t.drae2 = [](int l, int, int a, int) { return cplx(-1e-7, 2.0 * l + a); };
    t.pnode = [](int l, int sort, int, int) { return l == 2 ? 0.4 : sort == 2 ? 1.9 : 3.0; };
    return t;
}

TEST(SameSpinTable, LinesOfEachScheme) {
    auto t = two_atoms();
    const std::vector<std::string> channels{
        "          Delta{Eny} :       Ekap=    -0.0150         Cu",
        " (     0.1234567,    -0.2500000)  for 4s state",
        " (     0.2469134,     0.0000000)  for 5p state",
        " (     0.3703701,    -0.2500000)  for 3d state",
        "          Delta{Eny} :       Ekap=    -0.0150         O1",
        " (     0.4938268,     0.0000000)  for 3p state"};
    struct Row {
        int scheme;
        std::string line;
    };
    for (const Row& r : {Row{1, " Linear Response Self-Consistency Accelerator"},
                         {2, " Atom  2 Movement::  polarization  \"z\"         O1"},
                         {3, " Perturbation Index   2 ; Polarization  \"z\" "},
                         {-1, ""}}) {
        t.lrtscheme = r.scheme;
        t.iptb = 2;
        t.myletter = 'z';
        std::vector<std::string> want{" 1kappa Panel # 1 :: Calculation of Linear Response ------->"};
        if (!r.line.empty()) want.push_back(r.line);
        want.insert(want.end(), channels.begin(), channels.end());
        EXPECT_EQ(same_spin_table_lines(t), want) << r.scheme;
    }
}

TEST(SameSpinTable, DnyOnTheFirstPanelAndHeadingEdgeCases) {
    auto t = two_atoms();
    t.mnu0 = 0;
    const auto lines = same_spin_table_lines(t);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "          Delta{Dny} :       Ekap=    -0.0150         Cu");
    EXPECT_EQ(lines[3], " (     0.0000000,     1.0000000)  for 4s state");
    // On a later panel the energy shifts are printed whatever the table holds.
    t.ipan = 2;
    EXPECT_EQ(same_spin_table_lines(t)[2], "          Delta{Eny} :       Ekap=    -0.0150         Cu");
    // No tail energy: heading and perturbation line only; ten or more: an asterisk.
    t.nkap = 0;
    EXPECT_EQ(same_spin_table_lines(t),
              (std::vector<std::string>{" 0kappa Panel # 2 :: Calculation of Linear Response ------->",
                                        " Linear Response Self-Consistency Accelerator"}));
    t.nkap = 10;
    t.natom = 0;
    EXPECT_EQ(same_spin_table_lines(t)[0], " *kappa Panel # 2 :: Calculation of Linear Response ------->");
    engine::testing::CapturedOutput out;
    write_same_spin_table(t);
    EXPECT_EQ(out.str(), " *kappa Panel # 2 :: Calculation of Linear Response ------->\n Linear Response Self-Consistency Accelerator\n");
}

}  // namespace
}  // namespace lrt_setup
