// The density and potential view and the atomic-data view: sampled tables,
// the sites and bonds of a region, and their scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "views/atm_view.h"
#include "views/dos_view.h"
#include "views/group_file.h"
#include "views/result_kinds.h"
#include "views/scf_view.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

// The copper atomic-data file with the body-centred translations put in
// place of the face-centred ones (the first 18 numbers of its structure
// record: the translations and their reciprocal vectors).
std::string bcc_atm() {
    std::istringstream in(read_file(cu_result("cu.atm")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<std::string> numbers;
    // The first three lines pass through unchanged, so the scan starts at index 3. It ends at the
    // first blank line or line with a word that is no number, and last then marks where the
    // untouched tail begins.
    std::size_t last = 3;
    for (; last < lines.size(); ++last) {
        std::istringstream words(lines[last]);
        std::string w;
        std::vector<std::string> row;
        bool numeric = true;
        while (words >> w) {
            // A word counts as a number when its last character is a digit, so "-0.5" and "12"
            // pass. The cast to unsigned char is needed because isdigit is undefined for negative
            // char values.
            numeric = numeric && (std::isdigit(static_cast<unsigned char>(w.back())) != 0);
            row.push_back(w);
        }
        if (!numeric || row.empty()) break;
        // The row is appended after its whole line has been checked, so a line mixing numbers and
        // words adds nothing and stays in the tail.
        numbers.insert(numbers.end(), row.begin(), row.end());
    }
    // The second nine numbers are the inverse of the first nine, without a factor of 2 pi. For
    // example (-0.5, 0.5, 0.5) times (0, 1, 1) is 1, while its products with (1, 0, 1) and (1, 1,
    // 0) are 0. Change both halves together or the lattice contradicts itself.
    const std::vector<std::string> bcc = {"-0.5", "0.5", "0.5", "0.5", "-0.5", "0.5", "0.5", "0.5", "-0.5",
                                          "0", "1", "1", "1", "0", "1", "1", "1", "0"};
    // Overwriting in place keeps the count and the position of the numbers behind the first 18.
    // The scan must have found at least 18, since the index is not checked.
    for (std::size_t i = 0; i < bcc.size(); ++i) numbers[i] = bcc[i];
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) text += lines[i] + "\n";
    // The record is written back four numbers to a line. When the count is no multiple of 4 the
    // last line is still open, so the next statement closes it before the tail follows.
    for (std::size_t i = 0; i < numbers.size(); ++i) text += numbers[i] + ((i % 4 == 3) ? "\n" : " ");
    if (numbers.size() % 4 != 0) text += "\n";
    for (std::size_t i = last; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

// An atomic-data view loaded from one file. The constructor keeps the loader's text in message,
// empty on success, so a test can assert on it before it builds anything. The setup name is set
// before loading and shows up in table names such as "Atoms Data of cu, Atoms".
struct Atoms {
    ResultViewTree tree{kAtoms};
    AtmOptions options;
    std::string path, message;
    explicit Atoms(std::string file) : path(std::move(file)) {
        tree.setup_name = "cu";
        message = load_atm_results(path, tree, options);
    }
};

// The unit cube of fcc holds its 8 corners and 6 face centres, joined by
// 36 bonds of length sqrt(1/2) within 0.8 a; bcc holds 9 sites with 8 bonds
// of length sqrt(3/4) within 0.9 a.
TEST(AtmView, SitesAndBondsOfTheUnitCube) {
    Atoms fcc(cu_result("cu.atm"));
    ASSERT_EQ(fcc.message, "");
    const auto built = build_atm_tables(fcc.tree, fcc.options, fcc.path);
    ASSERT_TRUE(built.ok()) << built.message;
    const SiteTables& t = *built.record;
    EXPECT_EQ(t.atoms->Name, "Atoms Data of cu, Atoms");
    EXPECT_EQ(t.atoms->ColumnTitles->GetVal(1), "XY1");
    EXPECT_EQ(t.atoms->ColumnFlags->GetVal(1), 2);
    // LastRow is the index of the last row, counted from 0: 8 corners and 6 face centres are 14
    // sites, hence 13.
    EXPECT_EQ(t.atoms->LastRow, 13);
    ASSERT_TRUE(t.bonds);
    // A bond takes two consecutive rows, one per end. Each of the 6 face centres meets 4 corners
    // (24 bonds) and neighbouring face centres add 12, so 36 bonds fill 72 rows and the last index
    // is 71.
    EXPECT_EQ(t.bonds->LastRow, 2 * 36 - 1);
    for (int r = 0; r < t.bonds->LastRow; r += 2) {
        // Column 1 holds x and y together in one cell, and the last argument of cell_number picks
        // the part; z has column 2 to itself.
        const double dx = cell_number(*t.bonds, r, 1, 0) - cell_number(*t.bonds, r + 1, 1, 0);
        const double dy = cell_number(*t.bonds, r, 1, 1) - cell_number(*t.bonds, r + 1, 1, 1);
        const double dz = cell_number(*t.bonds, r, 2) - cell_number(*t.bonds, r + 1, 2);
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(0.5), 1e-5);
    }

    TempFolder folder;
    Atoms bcc(folder.write("fe.atm", bcc_atm()));
    ASSERT_EQ(bcc.message, "");
    // The nearest bcc distance is sqrt(3/4) = 0.866, beyond the 0.8 that suits fcc. The limit must
    // also stay below 1, or corners along the cube edges would be joined as well.
    bcc.options.cluster = "0.9";
    const auto b = build_atm_tables(bcc.tree, bcc.options, bcc.path);
    ASSERT_TRUE(b.ok()) << b.message;
    EXPECT_EQ(b.record->atoms->LastRow, 8);
    ASSERT_TRUE(b.record->bonds);
    EXPECT_EQ(b.record->bonds->LastRow, 2 * 8 - 1);

    // Bonds off: no bonds table; a plane: every third coordinate 0.
    fcc.options.bonds = false;
    // Mode 1 takes the region as a plane through A, B and C, where mode 0 takes a box that also
    // needs D.
    fcc.options.mode = 1;
    const auto plane = build_atm_tables(fcc.tree, fcc.options, fcc.path);
    ASSERT_TRUE(plane.ok()) << plane.message;
    EXPECT_FALSE(plane.record->bonds);
    for (int r = 0; r <= plane.record->atoms->LastRow; ++r) EXPECT_EQ(plane.record->atoms->Cells->GetVal(r, 2), "0.0");
    EXPECT_EQ(plane.record->atoms->LastRow, 4);  // the four corners and the centre of the face z = 0
}

TEST(AtmView, RegionsThatAreNoBoxAreRefused) {
    Atoms cu(cu_result("cu.atm"));
    // The twelve texts are x, y, z of A, B, C and D in turn. The rows are: B equal to A, so AB has
    // no length; B and C on one line through A; D leaning over the base instead of standing
    // upright on it; and a coordinate that is no number, which the message names by point and
    // axis.
    const struct {
        int mode;
        std::array<std::string, 12> points;
        std::string message;
    } cases[] = {
        {1, {"0", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0", "1"}, "Cannot setup plane by points A,B,C"},
        {1, {"0", "0", "0", "1", "0", "0", "2", "0", "0", "0", "0", "1"}, "Cannot setup plane by points A,B,C"},
        {0, {"0", "0", "0", "1", "0", "0", "0", "1", "0", "1", "1", "1"}, "Cannot setup cube by points A,B,C,D"},
        {0, {"0", "0", "0", "1", "0", "x", "0", "1", "0", "0", "0", "1"}, "Point B z does not hold a number."},
    };
    // Mode and points are both replaced in each round, so no case inherits a region from the one
    // before it.
    for (const auto& c : cases) {
        cu.options.mode = c.mode;
        cu.options.points = c.points;
        EXPECT_EQ(build_atm_tables(cu.tree, cu.options, cu.path).message, c.message);
    }
    // A valid unit cube is put back first, so that the empty cluster text is the one thing left to
    // refuse.
    cu.options.points = {"0", "0", "0", "1", "0", "0", "0", "1", "0", "0", "0", "1"};
    cu.options.mode = 0;
    cu.options.cluster = "";
    EXPECT_EQ(build_atm_tables(cu.tree, cu.options, cu.path).message, "Cluster: does not hold a number.");
}

TEST(AtmView, TheSceneDrawsOrbitalsSpheresAndTubes) {
    Atoms cu(cu_result("cu.atm"));
    // The first graph of the first page, the node the orbitals are dropped on below.
    const Node graph = cu.tree.Children(cu.tree.Pages()[0])[0];
    const auto tables = build_atm_tables(cu.tree, cu.options, cu.path);
    ASSERT_TRUE(tables.ok());
    const ViewPalette palette = ViewPalette::defaults();
    const auto plain = build_atm_scene(cu.tree, cu.options, *tables.record, cu.path, palette, "/app");
    ASSERT_TRUE(plain.ok()) << plain.message;
    EXPECT_EQ(plain.record->ItemCounts->GetVal(1, 1, 1), 2);  // the atom and the bonds
    EXPECT_EQ(plain.record->MarkerFile->GetVal(1, 1, 1, 1), "/app/Nalbora Data/Polygons/Ball.pol");
    EXPECT_EQ(plain.record->MarkerColor->GetVal(4, 1, 1, 1, 1), "1.0");
    EXPECT_EQ(plain.record->ItemShading->GetVal(9, 2, 1, 1, 1), number_text(1.0 / 1.3));
    // A shell adds nothing; a component adds its shape and makes the
    // spheres and tubes transparent.
    cu.tree.Drop(graph, cu.tree.ShellItem(2, 0, 1));
    // Components are numbered from 1 through s, p, d and f, so l and m give l(l+1) + m + 1. Here
    // that is 2*3 + 0 + 1 = 7, the middle of the five d components 5 to 9.
    cu.tree.Drop(graph, cu.tree.ComponentItem(2 * 3 + 0 + 1, 0));  // d, m = 0: d-cub-xy
    const auto scene = build_atm_scene(cu.tree, cu.options, *tables.record, cu.path, palette, "/app");
    ASSERT_TRUE(scene.ok()) << scene.message;
    const glemmar::CImportScene& s = *scene.record;
    // The count rises from 2 to 3, not 4, because the dropped shell has no item. The orbital
    // becomes item 1, which moves the spheres to item 2 and the tubes to item 3 in the checks
    // below.
    EXPECT_EQ(s.ItemCounts->GetVal(1, 1, 1), 3);
    EXPECT_EQ(s.MarkerFile->GetVal(1, 1, 1, 1), "/app/Nalbora Data/Polygons/d-cub-xy.pol");
    EXPECT_EQ(s.MarkerSize->GetVal(1, 1, 1, 1, 1), number_text(0.5 / 1.3));
    // The fourth colour entry is the opacity: the same spheres had "1.0" in the plain scene.
    EXPECT_EQ(s.MarkerColor->GetVal(4, 2, 1, 1, 1), "0.3");
    EXPECT_EQ(s.ItemBaseColor->GetVal(4, 3, 1, 1, 1), "0.3");
    EXPECT_EQ(s.ItemAxes->GetVal(1, 1, 1, 1, 1), 2);
    EXPECT_EQ(s.AxisRanges3D->GetVal(2, 1, 1, 1, 1), 1.0);
}

// The arguments are harmonics, l, m and block. Half-integers are spelled without their point, so
// 05 is 1/2 and 35 is 7/2. Cubic and spherical names leave the block out. Relativistic slots run
// on through both blocks: f with m = 3 in block 1 is the seventh slot, one past the six of j =
// 5/2, so it reads j=35.
TEST(AtmView, OrbitalShapeNames) {
    EXPECT_EQ(orbital_shape_label(kCubic, 3, -3, 1), "f-cub-x(5x2-3)");
    EXPECT_EQ(orbital_shape_label(kSpherical, 1, 0, 1), "p-sph-m=+0");
    EXPECT_EQ(orbital_shape_label(kSpherical, 2, -2, 2), "d-sph-m=-2");
    EXPECT_EQ(orbital_shape_label(kSpinor, 1, -1, 2), "p-spinor-m=-05(j=15)");
    EXPECT_EQ(orbital_shape_label(kSpinor, 0, 0, 1), "s-spinor-m=-05(j=05)");
    EXPECT_EQ(orbital_shape_label(kSpinor, 3, 3, 2), "f-spinor-m=+35(j=35)");
    EXPECT_EQ(orbital_shape_label(kRelativistic, 2, -2, 2), "d-relcub-g7+1(j=25)");
    EXPECT_EQ(orbital_shape_label(kRelativistic, 3, 3, 1), "f-relcub-g6-1(j=35)");
    EXPECT_EQ(orbital_shape_label(kRelativistic, 1, 1, 2), "p-relcub-g8+3(j=15)");
    // The slot no table names, j = 5/2 with mj = +5/2.
    EXPECT_EQ(orbital_shape_label(kSpinor, 3, 2, 1), "f-spinor-m=+25(j=25)");
}

// The counterpart of Atoms for sampled fields. The kind picks the quantities the tree offers and
// must suit the file, so a potential is opened with kFullPotential and "cu.pot". The file name is
// relative to the copper results.
struct Density {
    ResultViewTree tree;
    ScfOptions options;
    std::string path, message;
    explicit Density(int kind = kChargeDensity, const std::string& file = "cu.scf") : tree(kind), path(cu_result(file)) {
        tree.setup_name = "cu";
        message = load_scf_results(path, tree, options);
    }
};

TEST(ScfView, PlanesLinesAndBoxesGetTablesOfTheirOwn) {
    Density cu;
    ASSERT_EQ(cu.message, "");
    EXPECT_EQ(cu.options.second_limit, "0.1");
    ScfRecorded r;
    const auto plane = build_scf_grid(cu.tree, cu.options, cu.path, r);
    ASSERT_TRUE(plane.ok()) << plane.message;
    EXPECT_EQ(plane.record->Name, "Density Data of cu, Plane");
    // Ten divisions give 11 samples along a side, so the plane has 121 rows, indexed 0 to 120.
    EXPECT_EQ(plane.record->LastRow, 11 * 11 - 1);
    EXPECT_EQ(plane.record->ColumnTitles->GetVal(2), "Rho(r)");
    // The index along AB runs fastest, so row 12 = 1*11 + 1 is the second sample of the second
    // line, one tenth along both sides.
    EXPECT_EQ(plane.record->Cells->GetVal(12, 1), number_text(0.1) + "," + number_text(0.1));
    // The density is largest at the nucleus in the corner.
    EXPECT_GT(r.high[0], 1.0);
    // The build also reports the extremes of the sampled values through r. Row 0 is the corner A,
    // where the nucleus sits, so the reported maximum must equal that cell up to the rounding of
    // the text.
    EXPECT_NEAR(r.high[0], cell_number(*plane.record, 0, 2), 1e-5);

    cu.options.mode = kLines;
    // No divisions along AC leave a single line, hence one coordinate column and one value column,
    // numbered from 00.
    cu.options.divisions[1] = "0";
    const auto lines = build_scf_grid(cu.tree, cu.options, cu.path, r);
    ASSERT_TRUE(lines.ok()) << lines.message;
    EXPECT_EQ(lines.record->Name, "Density Data of cu, Lines");
    EXPECT_EQ(lines.record->ColumnCount, 2);
    EXPECT_EQ(lines.record->ColumnTitles->GetVal(2), "Rho(r) 00");
    // The line along AB is the plane's first row.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(lines.record->Cells->GetVal(i, 2), plane.record->Cells->GetVal(i, 2));
    // The page is given the r filled by the lines build just above. Table and record belong
    // together, so no other grid may be built into r in between.
    const auto page = build_scf_page(cu.tree, cu.options, *lines.record, r);
    ASSERT_TRUE(page.ok()) << page.message;
    EXPECT_EQ(page.record->CurveCounts->GetVal(1, 1, 1), 1);
    EXPECT_EQ(page.record->CurveColors->GetVal(1, 1, 1, 1), 0u);
    EXPECT_EQ(page.record->YColumn->GetVal(1, 1, 1, 1), "Density Data of cu, Lines::Rho(r) 00");
    EXPECT_EQ(page.record->Texts->GetVal(2, 1, 1), "Rho(r), 1/(a.u.)^3");

    // A box of no divisions along AD still spans its two faces.
    cu.options.mode = kBox;
    cu.options.divisions = {"2", "2", "0"};
    const auto box = build_scf_grid(cu.tree, cu.options, cu.path, r);
    ASSERT_TRUE(box.ok()) << box.message;
    EXPECT_EQ(box.record->Name, "Density Data of cu, Box");
    // Two divisions give 3 samples and none still give 2 here, so there are 3*3*2 = 18 rows. The
    // last one, index 17, is the corner opposite A.
    EXPECT_EQ(box.record->LastRow, 3 * 3 * 2 - 1);
    EXPECT_EQ(box.record->Cells->GetVal(17, 1), "1.0,1.0,1.0");
}

TEST(ScfView, UnitsDivisionsAndQuantitiesAreChecked) {
    Density cu;
    // Switching the unit rewrites the limit texts, so the drawn levels keep their physical value:
    // 0.1 becomes about 0.6755.
    EXPECT_EQ(switch_scf_unit(kChargeDensity, cu.options, 1), "");
    EXPECT_EQ(cu.options.second_limit, number_text(0.1 * 6.755118686118067));
    cu.options.first_limit = "?";
    EXPECT_NE(switch_scf_unit(kChargeDensity, cu.options, 0), "");
    // A limit that cannot be read stops the switch and the old unit stays, so the unit still
    // matches the limits that were not converted.
    EXPECT_EQ(cu.options.unit, 1);
    ScfRecorded r;
    cu.options.divisions[0] = "-3";
    EXPECT_EQ(build_scf_grid(cu.tree, cu.options, cu.path, r).message,
              "The divisions along AB must be a whole number from 0 to 10000.");
    // The view is still in plane mode, so AB and AC alone count: 3001*3001 = 9006001 samples. The
    // 10 along AD plays no part.
    cu.options.divisions = {"3000", "3000", "10"};
    EXPECT_NE(build_scf_grid(cu.tree, cu.options, cu.path, r).message.find("9006001 samples"), std::string::npos);
    cu.options.divisions = {"10", "10", "10"};
    // The text of the graph node decides which quantity is sampled, so a free name leaves nothing
    // to build.
    cu.tree.Rename(cu.tree.Children(cu.tree.Pages()[0])[0], "Mine");
    EXPECT_EQ(build_scf_grid(cu.tree, cu.options, cu.path, r).message,
              "The graph \"Mine\" names none of the quantities of this view.");
    // The lookup ignores case and the trailing graph number and returns the position in the kind's
    // property list, here M_z after Rho. A name from another kind's list gives -1.
    EXPECT_EQ(scf_quantity(kChargeDensity, "m_Z(r) 02"), 1);
    EXPECT_EQ(scf_quantity(kFullPotential, "|b|(r)"), 4);
    EXPECT_EQ(scf_quantity(kFullPotential, "Rho(r)"), -1);

    // The potential in eV is 13.6058 times the one in Ry.
    Density ry(kFullPotential, "cu.pot"), ev(kFullPotential, "cu.pot");
    ASSERT_EQ(ry.message, "");
    // The unit is switched before the build, so the two tables come from the same file and differ
    // by the unit alone.
    ASSERT_EQ(switch_scf_unit(kFullPotential, ev.options, 1), "");
    const auto a = build_scf_grid(ry.tree, ry.options, ry.path, r);
    const auto b = build_scf_grid(ev.tree, ev.options, ev.path, r);
    ASSERT_TRUE(a.ok() && b.ok()) << a.message << b.message;
    for (int row = 0; row <= a.record->LastRow; row += 17)
        EXPECT_NEAR(cell_number(*b.record, row, 2), 13.6058 * cell_number(*a.record, row, 2),
                    1e-5 * std::fabs(cell_number(*b.record, row, 2)) + 1e-6);
}

// The length of the magnetisation is the length of its three components in
// every row; with vectors drawn each graph gets the vector column too.
TEST(ScfView, TheMagnetisationLengthIsTheLengthOfItsComponents) {
    Density so(kChargeDensity, "spin-orbit/cu.scf");
    ASSERT_EQ(so.message, "");
    // Coupling 2 is what gives the property list its four magnetisation entries. Asserting it here
    // keeps the loop below from indexing past the end of the children.
    ASSERT_EQ(so.tree.model().spin_coupling, 2);
    const Node page = so.tree.Pages()[0];
    // The page already starts with the Rho graph, so dropping properties 1 to 4 brings it to five
    // graphs.
    for (int q = 1; q <= 4; ++q) so.tree.Drop(page, so.tree.Children(so.tree.property_root())[static_cast<std::size_t>(q)]);
    so.options.by_vectors = true;
    so.options.divisions = {"4", "4", "4"};
    ScfRecorded r;
    const auto built = build_scf_grid(so.tree, so.options, so.path, r);
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportData& t = *built.record;
    // One coordinate column, then a value column and a vector column for each of the five graphs.
    ASSERT_EQ(t.ColumnCount, 1 + 2 * 5);
    EXPECT_EQ(t.ColumnTitles->GetVal(4), "M_z(r)");
    EXPECT_EQ(t.ColumnTitles->GetVal(5), "Mvec(r)");
    const int z = column_of(t, "M_z(r)"), x = column_of(t, "M_x(r)"), y = column_of(t, "M_y(r)"), m = column_of(t, "|M|(r)");
    // Columns are looked up by title, and a real one has a number above 0, so this has to hold
    // before any of them is read.
    ASSERT_TRUE(z > 0 && x > 0 && y > 0 && m > 0);
    for (int row = 0; row <= t.LastRow; ++row) {
        const double mx = cell_number(t, row, x), my = cell_number(t, row, y), mz = cell_number(t, row, z);
        EXPECT_NEAR(cell_number(t, row, m), std::sqrt(mx * mx + my * my + mz * mz), 1e-6 * (1 + std::fabs(cell_number(t, row, m))));
        // The vector column holds (M_x, M_y, M_z).
        EXPECT_NEAR(cell_number(t, row, m + 1, 2), mz, 1e-9);
    }
}

TEST(ScfView, TheCrossSectionSceneCarriesTheStructureLayer) {
    Density cu;
    cu.options.mode = kBox;
    cu.options.divisions = {"4", "4", "4"};
    // This limit becomes the level of the drawn cross-section, checked as 0.05 below.
    cu.options.first_limit = "0.05";
    ScfRecorded r;
    const auto grid = build_scf_grid(cu.tree, cu.options, cu.path, r);
    ASSERT_TRUE(grid.ok()) << grid.message;
    // The atoms and bonds are derived from the density file itself, using the same region as the
    // grid, and are then passed to the scene as tables of their own.
    const auto structure = build_scf_structure(cu.tree, cu.options, cu.path);
    ASSERT_TRUE(structure.ok()) << structure.message;
    ASSERT_TRUE(structure.record->bonds);
    const auto scene = build_scf_scene(cu.tree, cu.options, *grid.record, r, *structure.record, cu.path,
                                       ViewPalette::defaults(), "/app/");
    ASSERT_TRUE(scene.ok()) << scene.message;
    const glemmar::CImportScene& s = *scene.record;
    EXPECT_EQ(s.LayerCounts3D->GetVal(1, 1), 2);
    EXPECT_EQ(s.ItemKinds->GetVal(1, 1, 1, 1), "CROSS");
    EXPECT_DOUBLE_EQ(s.ItemLevels->GetVal(1, 1, 1, 1), 0.05);
    EXPECT_EQ(s.YColumn->GetVal(1, 1, 1, 1), "Density Data of cu, Box::Rho(r)");
    // Indices run from the inside out, item first and then layer: layer 1 is the sampled field,
    // layer 2 the atoms (item 1) and the bonds (item 2).
    EXPECT_EQ(s.ItemCounts->GetVal(2, 1, 1), 2);
    EXPECT_EQ(s.XColumn->GetVal(1, 2, 1, 1), "Density Data of cu, Atoms::XY1");
    EXPECT_EQ(s.XColumn->GetVal(2, 2, 1, 1), "Density Data of cu, Bonds::XY");
    EXPECT_EQ(s.ItemShading->GetVal(5, 2, 2, 1, 1), "0.025");
}

TEST(GroupFile, TheCopperGroupHas48ElementsAndTheirPictures) {
    const GroupFile g = read_group_file(cu_result("cu.grp"));
    ASSERT_EQ(g.message, "");
    EXPECT_EQ(g.system, "Cubic");
    EXPECT_EQ(g.count, "48");
    ASSERT_EQ(g.elements.size(), 48u);
    EXPECT_EQ(g.elements[0].oper, "U");
    EXPECT_EQ(g.elements[1].axis, "+1,0,0");
    EXPECT_EQ(g.elements[1].angle, "pi");
    // The picture depends on the crystal system and the element's index from 0. An index beyond
    // the system's list or an unknown system gives 0, meaning no picture.
    EXPECT_EQ(operation_picture("Cubic", 3), 5596);
    EXPECT_EQ(operation_picture("Cubic", 0), 5262);
    EXPECT_EQ(operation_picture("Hexagonal", 0), 5260);
    EXPECT_EQ(operation_picture("Hexagonal", 25), 0);
    EXPECT_EQ(operation_picture("Unknown", 1), 0);

    TempFolder folder;
    // Each text gets one check further than the one before: a wrong file type, a missing count,
    // then a count too large to accept. In each case the message says why and the element list
    // stays empty.
    const struct {
        const char* what;
        std::string text, message;
    } cases[] = {
        {"not a group file", "<FILE=DOSFILE>\n", "GrpFile is not recognized by the framework."},
        {"no count", "<FILE=GRPFILE>\n<SECTION=CTRL>\n fSys = h\n", "gives no number of group elements"},
        {"too many", "<FILE=GRPFILE>\n<SECTION=CTRL>\n fSys = c \n nSys = 4000000\n", "4000000 group elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GroupFile bad = read_group_file(folder.write("bad.grp", c.text));
        EXPECT_NE(bad.message.find(c.message), std::string::npos) << bad.message;
        EXPECT_TRUE(bad.elements.empty());
    }
    // An unrecognised system letter is reported as "Unknown" in the result.
    const GroupFile odd = read_group_file(folder.write("odd.grp", "<FILE=GRPFILE>\n<SECTION=CTRL>\n fSys = q\n nSys = 0\n"));
    EXPECT_EQ(odd.system, "Unknown");
    // The file exists but is empty, so it fails the same recognition check as a file of another
    // type.
    EXPECT_EQ(read_group_file(folder.write("missing", "")).message.find("not recognized") != std::string::npos, true);
}

}  // namespace
}  // namespace nalbora::views
