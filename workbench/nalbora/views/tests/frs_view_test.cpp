#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "views/dos_view.h"
#include "views/frs_view.h"
#include "views/result_kinds.h"
#include "views/scene_parts.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using namespace testing;

// Free electrons: E = |k|^2 (Ry, k in units of 2 pi / a as the file gives
// it) and v = grad E = 2k, one band on a cube of n^3 intervals from -1 to 1.
std::string free_electron_file(int n, double efermi) {
    std::ostringstream t;
    t.precision(12);
    t << "<FILE=FRSFILE,INPUT=MODERN,TRACE=TRUE>\n<SECTION=CTRL>\n<SECTION=DATA>\n";
    t << " " << efermi << " " << n << " " << n << " " << n << " 1 1 1\n";
    for (int i3 = 0; i3 <= n; ++i3)
        for (int i2 = 0; i2 <= n; ++i2)
            for (int i1 = 0; i1 <= n; ++i1) {
                const double k[3] = {-1 + 2.0 * i1 / n, -1 + 2.0 * i2 / n, -1 + 2.0 * i3 / n};
                t << k[0] << " " << k[1] << " " << k[2] << "\n" << k[0] * k[0] + k[1] * k[1] + k[2] * k[2] << "\n";
                for (double c : k) t << 2 * c << "\n";
            }
    return t.str();
}

struct Loaded {
    ResultViewTree tree{kFermiSurface};
    FrsOptions options;
    std::string path, message;
    explicit Loaded(std::string file, int unit = 0) : path(std::move(file)) {
        tree.setup_name = "cu";
        options.unit = unit;
        message = load_frs_results(path, tree, options);
    }
    Built<glemmar::CImportData> table(FrsExtent& extent) const { return build_frs_table(tree, options, path, extent); }
};

// The level surface of E = |k|^2 at E_F is the sphere of radius sqrt(E_F):
// along every axis the energies of the table cross E_F there, and the
// speeds on the sphere are 2 k_F.
TEST(FrsView, FreeElectronsGiveASphereOfRadiusRootEfAndSpeedsTwoKf) {
    TempFolder folder;
    const double ef = 0.36, kf = std::sqrt(ef);
    const int n = 20;
    const std::string path = folder.write("free.frs", free_electron_file(n, ef));
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        Loaded free(path, unit);
        ASSERT_EQ(free.message, "");
        const double f = unit == 1 ? 13.6058 : 1.0;
        EXPECT_NEAR(read_number(free.options.fermi_level, ""), ef * f, 1e-5);
        free.options.by_vectors = true;
        FrsExtent extent;
        const auto built = free.table(extent);
        ASSERT_TRUE(built.ok()) << built.message;
        const glemmar::CImportData& t = *built.record;
        ASSERT_EQ(t.ColumnCount, 3);
        EXPECT_EQ(t.LastRow, (n + 1) * (n + 1) * (n + 1) - 1);
        EXPECT_EQ(t.ColumnTitles->GetVal(2), "E(k)");
        EXPECT_EQ(t.ColumnTitles->GetVal(3), "V(k)");
        EXPECT_EQ(t.ColumnFlags->GetVal(3), 3);
        // The grid's coordinates are distances from its first point.
        EXPECT_EQ(extent.bounds, (std::array<double, 6>{0, 2, 0, 2, 0, 2}));
        // Along +x through the centre: the crossing of E_F by linear
        // interpolation lies within the grid's error of k_F, and the speed
        // there is 2 k_F (in the shown unit).
        const int centre = n / 2 * (1 + (n + 1) * (1 + (n + 1)));
        bool crossed = false;
        for (int i = 0; i < n / 2; ++i) {
            const double e0 = cell_number(t, centre + i, 2) / f, e1 = cell_number(t, centre + i + 1, 2) / f;
            if (e0 <= ef && ef < e1) {
                const double x0 = cell_number(t, centre + i, 1), x1 = cell_number(t, centre + i + 1, 1);
                const double x = x0 + (ef - e0) / (e1 - e0) * (x1 - x0);
                EXPECT_NEAR(x - 1.0, kf, (x1 - x0) * (x1 - x0));
                const double v0 = cell_number(t, centre + i, 3) / f, v1 = cell_number(t, centre + i + 1, 3) / f;
                EXPECT_NEAR(v0 + (x - x0) / (x1 - x0) * (v1 - v0), 2 * kf, 1e-9);
                crossed = true;
            }
        }
        EXPECT_TRUE(crossed);
        // The speeds of the band run from 0 at the centre to 2 sqrt(3) at
        // the corners.
        EXPECT_NEAR(extent.speed_min, 0.0, 1e-9);
        EXPECT_NEAR(extent.speed_max, 2 * std::sqrt(3.0) * f, 1e-6 * f);
    }
}

TEST(FrsView, CopperTablesAndTheirScene) {
    Loaded cu(cu_result("cu.frs"));
    ASSERT_EQ(cu.message, "");
    EXPECT_EQ(cu.options.file_spins, 1);
    FrsExtent extent;
    const auto plain = cu.table(extent);
    ASSERT_TRUE(plain.ok()) << plain.message;
    ASSERT_EQ(plain.record->ColumnCount, 2);
    EXPECT_EQ(plain.record->Name, "Sfermi Data of cu");
    // Row 1 is grid point (1, 0, 0), row nx+1 the point (0, 1, 0).
    const double x0 = cell_number(*plain.record, 0, 1, 0), x1 = cell_number(*plain.record, 1, 1, 0);
    EXPECT_GT(x1, x0);
    EXPECT_DOUBLE_EQ(cell_number(*plain.record, 25, 1, 1), cell_number(*plain.record, 1, 1, 1) + (x1 - x0));

    // Two graphs and vectors: Grid, then E(k), V(k) for each graph.
    const Node page = cu.tree.Pages()[0];
    cu.tree.Drop(page, cu.tree.Children(cu.tree.property_root())[0]);
    cu.options.by_vectors = true;
    cu.options.by_colour = true;
    const auto built = cu.table(extent);
    ASSERT_TRUE(built.ok()) << built.message;
    const glemmar::CImportData& t = *built.record;
    ASSERT_EQ(t.ColumnCount, 5);
    EXPECT_EQ(t.ColumnTitles->GetVal(4), "E(k)");
    EXPECT_EQ(t.Cells->GetVal(100, 2), t.Cells->GetVal(100, 4));
    EXPECT_LT(extent.speed_min, extent.speed_max);

    const ViewPalette palette = ViewPalette::defaults();
    const auto scene = build_frs_scene(cu.tree, cu.options, t, extent, palette, "/opt/sorvane/share/sorvane/");
    ASSERT_TRUE(scene.ok()) << scene.message;
    const glemmar::CImportScene& s = *scene.record;
    EXPECT_EQ(s.SceneCount, 1);
    EXPECT_EQ(s.SceneNames->GetVal(1), "Sfermi Page of cu");
    EXPECT_EQ(s.ObjectKinds->GetVal(1, 1), "LIGHT");
    EXPECT_EQ(s.GraphCounts->GetVal(1), 2);
    EXPECT_EQ(s.GraphNames->GetVal(2, 1), "Sfermi 02");
    EXPECT_EQ(s.ItemKinds->GetVal(1, 1, 1, 1), "CROSS");
    EXPECT_EQ(s.ItemAxes->GetVal(2, 1, 1, 1, 1), 3);
    EXPECT_NEAR(s.ItemLevels->GetVal(1, 1, 1, 1), read_number(cu.options.fermi_level, ""), 1e-12);
    EXPECT_EQ(s.YColumn->GetVal(1, 1, 1, 1), "Sfermi Data of cu::E(k)");
    EXPECT_EQ(s.ZBound->GetVal(1, 1, 1, 1), 1);
    EXPECT_EQ(s.ColorMapSwitch->GetVal(1, 1, 1, 1), "ENABLE");
    EXPECT_EQ(s.VectorSwitch->GetVal(1, 1, 1, 1), "ENABLE");
    EXPECT_EQ(s.VectorFile->GetVal(1, 1, 1, 1), "/opt/sorvane/share/sorvane/Nalbora Data/Vectors/Arrow3D.pol");
    EXPECT_EQ(s.VectorColorMode->GetVal(1, 1, 1, 1), "ERRORBAR");
    EXPECT_EQ(s.MarkerSwitch->GetVal(1, 1, 1, 1), "DISABLE");
    EXPECT_EQ(s.GraphSizes->GetVal(1, 1, 1), "1.3");
    EXPECT_EQ(s.SceneExtent->GetVal(6, 1), "+1.0");
}

TEST(FrsView, BuildsThatCannotGoOnSayWhy) {
    Loaded cu(cu_result("cu.frs"));
    FrsExtent extent;
    cu.options.fermi_level = "ef";
    EXPECT_EQ(cu.table(extent).message, "Syntax error: Ef:");
    // A level above every band: the reader's nearest band reaches not
    // across it, so there is no surface, and the view says so instead of
    // drawing an empty cube.
    cu.options.fermi_level = "5.0";
    cu.options.by_symbols = true;
    EXPECT_EQ(cu.table(extent).message, "No band crosses the Fermi level inside the chosen cube.");
    cu.options.by_symbols = false;
    cu.options.fermi_level = "0.7";
    cu.tree.Delete(cu.tree.Children(cu.tree.Pages()[0])[0]);
    EXPECT_NE(cu.table(extent).message.find("no graph"), std::string::npos);
    // Units switch back and forth; an edit without a number refuses.
    FrsOptions o;
    o.fermi_level = "0.5";
    ASSERT_EQ(switch_frs_unit(o, 1), "");
    EXPECT_EQ(o.fermi_level, "6.8029");
    ASSERT_EQ(switch_frs_unit(o, 0), "");
    EXPECT_NEAR(read_number(o.fermi_level, ""), 0.5, 1e-6);
    o.fermi_level = "";
    EXPECT_NE(switch_frs_unit(o, 1), "");
    EXPECT_EQ(o.unit, 0);
    // A grid of one point gives the graph sizes 1.3 instead of no numbers.
    EXPECT_EQ(graph_sizes(0, 0, 0), (std::array<double, 3>{1.3, 1.3, 1.3}));
    EXPECT_EQ(graph_sizes(1, 2, 1), (std::array<double, 3>{0.65, 1.3, 0.65}));

    // A file without a data section is refused at loading.
    TempFolder folder;
    Loaded empty(folder.write("no.frs", "<FILE=FRSFILE,INPUT=MODERN>\n<SECTION=CTRL>\nvecdata = evel\n"));
    EXPECT_NE(empty.message.find("Fermi surface file does not contain data."), std::string::npos);
    EXPECT_NE(empty.message.find("no.frs"), std::string::npos) << empty.message;
}

}  // namespace
}  // namespace nalbora::views
