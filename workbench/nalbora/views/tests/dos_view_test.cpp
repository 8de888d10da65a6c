#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views/dos_view.h"
#include "views/result_kinds.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

struct Loaded {
    ResultViewTree tree{kDensityOfStates};
    EnergyControls controls;
    std::string path = cu_result("cu.dos");
    explicit Loaded(int unit = 0, int kind = kDensityOfStates) : tree(kind) {
        tree.setup_name = "cu";
        controls.unit = unit;
        message = load_dos_results(path, tree, controls);
    }
    std::string message;
    Node graph() const { return tree.Children(tree.Pages()[0])[0]; }
    Built<glemmar::CImportData> table() const { return build_dos_table(tree, controls, path, plain_evaluator()); }
};

std::vector<double> column(const glemmar::CImportData& t, int c) {
    std::vector<double> v;
    for (int r = 0; r <= t.LastRow; ++r) v.push_back(cell_number(t, r, c));
    return v;
}

TEST(DosView, LoadsTheCopperFileAndSwitchesUnits) {
    Loaded cu;
    ASSERT_EQ(cu.message, "");
    EXPECT_EQ(cu.tree.model().atom_count, 1);
    EXPECT_EQ(cu.tree.model().atom_names, (std::vector<std::string>{"Cu"}));
    EXPECT_EQ(cu.controls.from, "-0.3");
    EXPECT_EQ(cu.controls.to, "1.0");
    double ef = 0;
    ASSERT_NO_THROW(ef = read_number(cu.controls.efermi, ""));
    EXPECT_NEAR(ef, 0.6983520, 1e-6);
    // Ry to eV and back; a second press of the chosen unit changes nothing.
    ASSERT_EQ(switch_energy_unit(cu.controls, 1), "");
    EXPECT_EQ(cu.controls.from, number_text(-0.3 * 13.6058));
    EXPECT_EQ(switch_energy_unit(cu.controls, 1), "");
    EXPECT_EQ(cu.controls.from, number_text(-0.3 * 13.6058));
    ASSERT_EQ(switch_energy_unit(cu.controls, 0), "");
    EXPECT_NEAR(read_number(cu.controls.from, ""), -0.3, 1e-6);
    // An edit that holds no number refuses the switch and keeps the unit.
    cu.controls.to = "abc";
    EXPECT_NE(switch_energy_unit(cu.controls, 1), "");
    EXPECT_EQ(cu.controls.unit, 0);
    EXPECT_NE(set_relative_ef(cu.controls, true), "");
    EXPECT_FALSE(cu.controls.relative_ef);

    // 0.5 Ry read while eV is chosen shows as 6.8029.
    EnergyControls ev;
    ev.unit = 1;
    load_energy_window(ev, 0, 1, 0.5);
    EXPECT_EQ(ev.efermi, "6.8029");
    // A window's small limit read from a file shows six decimals, not its
    // every digit in exponent form, and so does it relative to EF.
    EnergyControls near;
    load_energy_window(near, 0.0123456789012345, 1.0, 0.698352);
    EXPECT_EQ(near.from, "0.012346");
    ASSERT_EQ(set_relative_ef(near, true), "");
    EXPECT_EQ(near.from, "-0.686006");
    ASSERT_EQ(set_relative_ef(near, false), "");
    EXPECT_EQ(near.from, "0.012346");
}

// The trapezoid sum of the DOS column over the energy column is the growth
// of the TOS column, in either unit: the DOS is divided by 13.6058 in eV,
// the energies multiplied, the TOS unchanged.
TEST(DosView, TheDosIntegratesToTheNumberOfStatesInEitherUnit) {
    std::vector<double> integrals;
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        Loaded cu;
        ASSERT_EQ(cu.message, "");
        // A window whose ends fall between mesh points, so both units take
        // the same rows.
        cu.controls.from = "-0.25";
        cu.controls.to = "0.95";
        ASSERT_EQ(switch_energy_unit(cu.controls, unit), "");
        const Built<glemmar::CImportData> built = cu.table();
        ASSERT_TRUE(built.ok()) << built.message;
        const glemmar::CImportData& t = *built.record;
        ASSERT_EQ(t.ColumnCount, 3);
        EXPECT_EQ(t.ColumnTitles->GetVal(1), "Energy");
        EXPECT_EQ(t.ColumnTitles->GetVal(2), "TOS");
        EXPECT_EQ(t.ColumnTitles->GetVal(3), "DOS");
        EXPECT_EQ(t.LastRow, 368);
        EXPECT_EQ(t.ColumnFlags->GetVal(1), 1);
        EXPECT_EQ(t.ColumnKinds->GetVal(1), 1);
        EXPECT_EQ(t.ColumnKinds->GetVal(3), 2);
        const std::vector<double> e = column(t, 1), tos = column(t, 2), dos = column(t, 3);
        // The trapezoids of a mesh of 0.00325 Ry miss the curvature of the
        // d-band peaks by at most half a percent.
        double integral = 0;
        for (std::size_t i = 1; i < e.size(); ++i) {
            integral += 0.5 * (dos[i] + dos[i - 1]) * (e[i] - e[i - 1]);
            if (i % 50 == 0) {
                EXPECT_NEAR(integral, tos[i] - tos[0], 0.005 * (tos[i] - tos[0]) + 1e-3) << "row " << i;
            }
        }
        integrals.push_back(integral);
        // Eleven states below the Fermi level, whatever the unit.
        const double ef = read_number(cu.controls.efermi, "");
        for (std::size_t i = 1; i < e.size(); ++i)
            if (e[i - 1] <= ef && ef < e[i]) {
                EXPECT_NEAR(tos[i - 1] + (tos[i] - tos[i - 1]) * (ef - e[i - 1]) / (e[i] - e[i - 1]), 11.0, 2e-3);
            }
    }
    ASSERT_EQ(integrals.size(), 2u);
    EXPECT_NEAR(integrals[0], integrals[1], 1e-5);
}

TEST(DosView, ShellSumsAreTheSumsOfTheirComponentsWhateverTheHarmonicsOrRotation) {
    Loaded shell;
    ASSERT_EQ(shell.message, "");
    shell.tree.Drop(shell.graph(), shell.tree.ShellItem(2, 0, 1));
    const auto with_shell = shell.table();
    ASSERT_TRUE(with_shell.ok()) << with_shell.message;
    const std::string label = shell.tree.ShellLabel(2, 0, 1);
    const int d = column_of(*with_shell.record, label);
    ASSERT_EQ(d, 4);
    const std::vector<double> d_sum = column(*with_shell.record, d);

    // The five components on their own: five columns that add up to it.
    Loaded parts;
    for (int c : parts.tree.ShellComponents(2, 0, 1)) parts.tree.Drop(parts.graph(), parts.tree.ComponentItem(c, 0));
    const auto separate = parts.table();
    ASSERT_TRUE(separate.ok()) << separate.message;
    ASSERT_EQ(separate.record->ColumnCount, 3 + 5);
    for (int r = 0; r <= separate.record->LastRow; ++r) {
        double sum = 0;
        for (int c = 4; c <= 8; ++c) sum += cell_number(*separate.record, r, c);
        EXPECT_NEAR(sum, d_sum[static_cast<std::size_t>(r)], 1e-5 + 1e-5 * std::fabs(sum));
    }

    // The spherical harmonics and a rotation with inversion leave the shell.
    Loaded turned;
    turned.tree.model().harmonics = kSpherical;
    turned.controls.harmonics = kSpherical;
    turned.tree.BuildTree();
    const Node fe = turned.tree.Children(turned.tree.atoms_root())[0];
    const Node rotate = child_named(turned.tree, fe, "Rotate");
    turned.tree.Rename(turned.tree.Children(rotate)[0], "1,1,1");
    turned.tree.Rename(turned.tree.Children(rotate)[1], "2*pi/3");
    turned.tree.Rename(turned.tree.Children(rotate)[2], "Y");
    turned.tree.Drop(turned.graph(), turned.tree.ShellItem(2, 0, 1));
    const auto rotated = turned.table();
    ASSERT_TRUE(rotated.ok()) << rotated.message;
    const std::vector<double> r_sum = column(*rotated.record, 4);
    ASSERT_EQ(r_sum.size(), d_sum.size());
    for (std::size_t i = 0; i < d_sum.size(); ++i) EXPECT_NEAR(r_sum[i], d_sum[i], 1e-5 + 1e-6 * std::fabs(d_sum[i]));
}

TEST(DosView, ThePageBindsItsCurvesToTheTableAndPlacesTheFermiLine) {
    Loaded cu;
    cu.tree.Drop(cu.graph(), cu.tree.ShellItem(2, 0, 1));
    const auto table = cu.table();
    ASSERT_TRUE(table.ok());
    const ViewPalette palette = ViewPalette::defaults();
    const auto built = build_dos_page(cu.tree, cu.controls, *table.record, palette);
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportPage& p = *built.record;
    EXPECT_EQ(p.PageCount, 1);
    EXPECT_EQ(p.PageNames->GetVal(1), "DOS Page of cu");
    EXPECT_EQ(p.RegionNames->GetVal(1, 1), "DOS 01");
    EXPECT_EQ(p.CurveCounts->GetVal(1, 1, 1), 2);
    EXPECT_EQ(p.CurveNames->GetVal(1, 1, 1, 1), "DOS");
    EXPECT_EQ(p.XColumn->GetVal(1, 1, 1, 1), "DOS Data of cu::Energy");
    EXPECT_EQ(p.YColumn->GetVal(1, 1, 1, 1), "DOS Data of cu::DOS");
    EXPECT_EQ(p.YColumn->GetVal(2, 1, 1, 1), "DOS Data of cu::" + cu.tree.ShellLabel(2, 0, 1));
    EXPECT_EQ(p.CurveColors->GetVal(2, 1, 1, 1), palette.supplementary[0]);
    // The Fermi level lies in the window: dashed blue line and its label.
    EXPECT_EQ(p.AxisPenStyles->GetVal(3, 1, 1, 1), 1);
    EXPECT_EQ(p.AxisColors->GetVal(3, 1, 1, 1), palette.blue);
    EXPECT_EQ(p.AxisPenStyles->GetVal(4, 1, 1, 1), 5);  // one spin: no zero line
    EXPECT_NEAR(p.AxisEnds->GetVal(1, 3, 1, 1, 1).re, read_number(cu.controls.efermi, ""), 1e-12);
    EXPECT_EQ(p.TextSizes->GetVal(3, 1, 1), 20.0);
    EXPECT_EQ(p.Texts->GetVal(4, 1, 1), cu.tree.ShellLabel(2, 0, 1) + "; ");
    EXPECT_EQ(p.Texts->GetVal(2, 1, 1), "DOS, st./[Ry*cell]");
    EXPECT_DOUBLE_EQ(p.AxisRanges->GetVal(1, 2, 1, 1, 1), 0.0);
    EXPECT_GT(p.AxisRanges->GetVal(2, 2, 1, 1, 1), 10.0);

    // A Fermi level outside the window hides the line and the label.
    cu.controls.to = "0.5";
    const auto outside = build_dos_page(cu.tree, cu.controls, *table.record, palette);
    ASSERT_TRUE(outside.ok());
    EXPECT_EQ(outside.record->AxisPenStyles->GetVal(3, 1, 1, 1), 5);
    EXPECT_EQ(outside.record->TextSizes->GetVal(3, 1, 1), 0.0);
    // An edit without a number stops the page with its message.
    cu.controls.efermi = "x";
    EXPECT_EQ(build_dos_page(cu.tree, cu.controls, *table.record, palette).message, "Syntax error: Ef:");
}

TEST(DosView, GreenAndHybridisationViewsScaleTheirValuesTheirOwnWay) {
    EXPECT_DOUBLE_EQ(dos_value_factor(kDensityOfStates, 1), 1 / 13.6058);
    EXPECT_DOUBLE_EQ(dos_value_factor(kGreenFunction, 1), 1 / 13.6058);
    EXPECT_DOUBLE_EQ(dos_value_factor(kHybridization, 1), 13.6058);
    EXPECT_DOUBLE_EQ(dos_value_factor(kHybridization, 0), 1.0);
    // The hybridisation page names its ordinate and its default legend; its
    // regions keep the "DOS NN" names.
    Loaded hyb(1, kHybridization);
    ASSERT_EQ(hyb.message, "");
    EXPECT_EQ(hyb.tree.tree().Text(hyb.graph()), "Delta(w) 01");
    const auto table = hyb.table();
    ASSERT_TRUE(table.ok());
    Loaded dos(1);
    const auto dos_table = dos.table();
    ASSERT_TRUE(dos_table.ok());
    for (int r = 0; r <= table.record->LastRow; r += 40)
        EXPECT_NEAR(cell_number(*table.record, r, 3), cell_number(*dos_table.record, r, 3) * 13.6058 * 13.6058,
                    1e-4 * std::max(1.0, cell_number(*table.record, r, 3)));
    const auto page = build_dos_page(hyb.tree, hyb.controls, *table.record, ViewPalette::defaults());
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.record->RegionNames->GetVal(1, 1), "DOS 01");
    EXPECT_EQ(page.record->Texts->GetVal(2, 1, 1), "-ImD(w)/pi, eV");
    EXPECT_EQ(page.record->Texts->GetVal(4, 1, 1), "-ImDelta(w)/pi");
}

TEST(DosView, BuildsThatStopSayWhy) {
    Loaded cu;
    struct Case {
        const char* what;
        std::function<void(Loaded&)> edit;
        std::string message;
    } cases[] = {
        {"Fermi energy", [](Loaded& l) { l.controls.efermi = ""; }, "Syntax error: Ef:"},
        {"From", [](Loaded& l) { l.controls.from = "1..2"; }, "Syntax error: From:"},
        {"To", [](Loaded& l) { l.controls.to = "x"; }, "Syntax error: To:"},
        {"axis", [](Loaded& l) { l.tree.Rename(l.tree.Children(child_named(l.tree, l.tree.Children(l.tree.atoms_root())[0], "Rotate"))[0], "1,1"); },
         "Rotational Axis: syntax error."},
        {"angle", [](Loaded& l) { l.tree.Rename(l.tree.Children(child_named(l.tree, l.tree.Children(l.tree.atoms_root())[0], "Rotate"))[1], "2*qi"); },
         "Rotation angle of atom 1: \"2*qi\" has no value."},
        {"renamed curve",
         [](Loaded& l) {
             l.tree.Drop(l.graph(), l.tree.ShellItem(1, 0, 1));
             l.tree.Rename(l.tree.Children(l.graph())[0], "Cu@1::9p");
         },
         "The curve \"Cu@1::9p\" is not an orbital of this result; rename it to an orbital label or delete it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        c.edit(l);
        const auto built = l.table();
        EXPECT_FALSE(built.ok());
        EXPECT_EQ(built.message, c.message);
    }
}

// With spin-orbit coupling the 3d shell splits into j = 3/2 and j = 5/2 in
// the spinor and relativistic cubic harmonics; the two together hold the
// states of the two spin blocks of the cubic harmonics.  The second block's
// columns are negated.
TEST(DosView, TheTwoTotalMomentsOfAShellSumToItsTwoSpins) {
    const std::string path = cu_result("spin-orbit/cu.dos");
    const auto d_columns = [&](int harmonics) {
        ResultViewTree tree(kDensityOfStates);
        tree.setup_name = "cu";
        EnergyControls controls;
        EXPECT_EQ(load_dos_results(path, tree, controls), "");
        EXPECT_EQ(tree.model().spin_coupling, 2);
        tree.model().harmonics = controls.harmonics = harmonics;
        tree.BuildTree();
        const Node graph = tree.Children(tree.Pages()[0])[0];
        tree.Drop(graph, tree.ShellItem(2, 0, 1));
        tree.Drop(graph, tree.ShellItem(2, 0, 2));
        const auto built = build_dos_table(tree, controls, path, plain_evaluator());
        EXPECT_TRUE(built.ok()) << built.message;
        std::vector<double> sum;
        if (!built.ok()) return sum;
        EXPECT_EQ(built.record->ColumnCount, 7);
        // Halves of the totals with the cubic harmonics, whole ones with the
        // spinor forms.
        EXPECT_EQ(built.record->ColumnTitles->GetVal(2), harmonics <= kSpherical ? "+TOS/2" : "+TOS");
        for (int r = 0; r <= built.record->LastRow; ++r)
            sum.push_back(cell_number(*built.record, r, 6) - cell_number(*built.record, r, 7));
        return sum;
    };
    const std::vector<double> spins = d_columns(kCubic), spinor = d_columns(kSpinor), relcub = d_columns(kRelativistic);
    ASSERT_EQ(spins.size(), spinor.size());
    ASSERT_EQ(spins.size(), relcub.size());
    double largest = 0;
    for (std::size_t i = 0; i < spins.size(); ++i) {
        EXPECT_NEAR(spinor[i], spins[i], 1e-5 + 1e-5 * std::fabs(spins[i])) << i;
        EXPECT_NEAR(relcub[i], spins[i], 1e-5 + 1e-5 * std::fabs(spins[i])) << i;
        largest = std::max(largest, spins[i]);
    }
    EXPECT_GT(largest, 10.0);  // the d bands' peak, states per Ry
}

// Damaged or truncated copies of the copper file are refused at loading
// with a message that names the file.
TEST(DosView, DamagedFilesAreRefusedWithTheirFileNamed) {
    const std::string good = read_file(cu_result("cu.dos"));
    const auto data = good.find("<SECTION=DATA>");
    ASSERT_NE(data, std::string::npos);
    TempFolder folder;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no data section", good.substr(0, data)},
        {"cut in the head", good.substr(0, data + 40)},
        {"letters for counts", good.substr(0, data + 15) + "  x y z w\n"},
        {"huge atom count", good.substr(0, data + 15) + " 2000000000 1 1 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.write("bad.dos", c.text);
        ResultViewTree tree(kDensityOfStates);
        EnergyControls controls;
        const std::string message = load_dos_results(path, tree, controls);
        EXPECT_NE(message.find("bad.dos"), std::string::npos) << message;
        EXPECT_FALSE(tree.built());
    }
    // A file cut after its head loads, but the table build names the file.
    const std::string cut = folder.write("cut.dos", good.substr(0, good.size() * 2 / 3));
    ResultViewTree tree(kDensityOfStates);
    EnergyControls controls;
    ASSERT_EQ(load_dos_results(cut, tree, controls), "");
    const auto built = build_dos_table(tree, controls, cut, plain_evaluator());
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.message.find("cut.dos"), std::string::npos) << built.message;
}

}  // namespace
}  // namespace nalbora::views
