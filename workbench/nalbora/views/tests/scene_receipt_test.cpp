// The scene records of the Fermi-surface and density views taken by the
// scene workbench's own scene, 3D graphs and objects, without windows: the
// light, the graphs with their cartesian layers and axes over the ranges
// the view sent, their items bound to the columns of the tables the view
// sent before, and no object refused; the shapes they name as polygon
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "trevik/connection_import.h"
#include "trevik/data_table.h"
#include "trevik/graphs3d/cross3d_wnd.h"
#include "trevik/graphs3d/curve3d_wnd.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/axis3d_wnd.h"
#include "trevik/objects/polygon_file.h"
#include "trevik/objects/polygon_object.h"
#include "trevik/scenes/object_kinds.h"
#include "trevik/scenes/plain_services.h"
#include "trevik/scenes/scene_ctrl.h"
#include "views/frs_view.h"
#include "views/result_kinds.h"
#include "views/scene_parts.h"
#include "views/scf_view.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using testing::cu_result;

// The data records the view sent, taken as the scene workbench's tables
// take them: one column per record column with its role, title and cells.
class ReceivedTables : public trevik::TableDirectory {
public:
    trevik::DataTable& Add(const glemmar::CImportData& record) {
        auto table = std::make_unique<trevik::DataTable>();
        table->DeleteAllColumns();
        table->SetLastRow(record.LastRow);
        for (int c = 1; c <= record.ColumnCount; ++c) {
            trevik::DataColumn& column =
                table->InsertColumn(c, record.ColumnKinds->GetVal(c), trevik::kNewColumnWidth, record.ColumnTitles->GetVal(c));
            for (int row = 0; row <= record.LastRow; ++row) column.set_cell(row, record.Cells->GetVal(row, c));
        }
        names_.push_back(record.Name);
        tables_.push_back(std::move(table));
        return *tables_.back();
    }
    int TableCount() const override { return static_cast<int>(tables_.size()); }
    trevik::DataTable* TableAt(int index) const override { return tables_.at(static_cast<std::size_t>(index - 1)).get(); }
    std::string TableName(int index) const override { return names_.at(static_cast<std::size_t>(index - 1)); }

private:
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<trevik::DataTable>> tables_;
};

const std::string& StagedAppDir() {
    static const std::string dir = std::string(SORVANE_STAGE_DIR) + "/share/sorvane/";
    return dir;
}

class SceneReceiptTest : public ::testing::Test {
protected:
    void SetUp() override {
        trevik::RegisterGraphKinds();
        trevik::RegisterSceneObjectKinds();
        trevik::SetWorkbenchTables([this] { return &tables_; });
        trevik::SetConnectionImporter([this](trevik::DataConnection& connection, const glemmar::CImportScene& record,
                                             const trevik::ItemPosition& at) {
            return trevik::ImportConnection(connection, record, {at.item, at.layer, at.graph, at.scene}, tables_);
        });
        scene_ = std::make_unique<trevik::CSceneCtrl>(&host_);
    }
    void TearDown() override {
        scene_.reset();
        trevik::SetWorkbenchTables(nullptr);
        trevik::SetConnectionImporter(nullptr);
    }
    // The graphs of the received scene, after its light.
    std::vector<trevik::CGraph3DWnd*> Receive(const glemmar::CImportScene& record) {
        scene_->ImportScene(record, 1);
        std::vector<trevik::CGraph3DWnd*> graphs;
        for (int k = 1; k <= scene_->Count(); ++k)
            if (scene_->Kind(k) == trevik::kGraphKind)
                graphs.push_back(dynamic_cast<trevik::CGraph3DWnd*>(scene_->Object(k)));
            else
                EXPECT_EQ(scene_->Kind(k), trevik::kLightKind) << k;
        EXPECT_EQ(prompt_.texts(), std::vector<std::string>{});
        return graphs;
    }

    ReceivedTables tables_;
    trevik::PlainSceneServices host_{StagedAppDir(), std::filesystem::temp_directory_path().string() + "/"};
    std::unique_ptr<trevik::CSceneCtrl> scene_;
    platform::ScriptedPrompt prompt_;
    platform::ScopedPrompt scoped_{prompt_};
};

void ExpectAxes(const trevik::CLayer3DWnd& layer, const std::array<std::pair<double, double>, 3>& ranges) {
    ASSERT_EQ(layer.AxisCount(), 3);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(layer.AxisAt(a + 1).axis->From, ranges[static_cast<std::size_t>(a)].first, 1e-9) << a;
        EXPECT_NEAR(layer.AxisAt(a + 1).axis->To, ranges[static_cast<std::size_t>(a)].second, 1e-9) << a;
    }
}

// The cross-section of a received layer: bound to the table's columns
// of the three roles by their titles, with its triangles.
const trevik::CCross3DWnd& ExpectCrossSection(const trevik::CLayer3DWnd& layer, const trevik::DataTable& table,
                                              const std::array<std::string, 3>& titles) {
    static const trevik::CCross3DWnd* none = nullptr;
    EXPECT_EQ(layer.ObjectCount(), 1);
    if (layer.ObjectCount() != 1 || layer.ObjectAt(1).kind != trevik::kCrossSectionObject) return *none;
    const auto& cross = dynamic_cast<const trevik::CCross3DWnd&>(*layer.ObjectAt(1).object);
    for (int role = 0; role < 3; ++role) {
        EXPECT_EQ(cross.table(role), &table) << role;
        if (cross.column(role) != nullptr) EXPECT_EQ(cross.column(role)->name(), titles[static_cast<std::size_t>(role)]);
        else ADD_FAILURE() << "role " << role << " unbound";
    }
    return cross;
}

int Triangles(const trevik::CCross3DWnd& cross) {
    int triangles = 0;
    for (const trevik::CrossSectionResult& set : cross.Sets())
        for (const trevik::IsoPolygon& p : set.polygons) triangles += p.corners - 2;
    return triangles;
}

// The copper Fermi surface in two graphs: each a cartesian layer whose
// second axis carries k_z and third k_y, sized 1.3 along the longest edge,
// holding the level surface at the Fermi energy of the energies its column
// sent, with the velocities as arrows.
TEST_F(SceneReceiptTest, TheFermiSurfaceSceneBuildsItsGraphsLayersAxesAndLevelSurfaces) {
    ResultViewTree tree(kFermiSurface);
    tree.setup_name = "cu";
    FrsOptions options;
    const std::string path = cu_result("cu.frs");
    ASSERT_EQ(load_frs_results(path, tree, options), "");
    tree.Drop(tree.Pages()[0], tree.Children(tree.property_root())[0]);
    options.by_vectors = true;
    FrsExtent extent;
    const auto table = build_frs_table(tree, options, path, extent);
    ASSERT_TRUE(table.ok()) << table.message;
    const trevik::DataTable& sent = tables_.Add(*table.record);
    const auto built = build_frs_scene(tree, options, *table.record, extent, ViewPalette::defaults(), StagedAppDir());
    ASSERT_TRUE(built.ok()) << built.message;
    const std::vector<trevik::CGraph3DWnd*> graphs = Receive(*built.record);
    ASSERT_EQ(graphs.size(), 2u);
    const auto& b = extent.bounds;
    for (trevik::CGraph3DWnd* graph : graphs) {
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->SizeX.Text(), "1.3");
        ASSERT_EQ(graph->LayerCount(), 1);
        const trevik::CLayer3DWnd& layer = *graph->LayerAt(1).layer;
        ExpectAxes(layer, {std::pair{b[0], b[1]}, std::pair{b[4], b[5]}, std::pair{b[2], b[3]}});
        const trevik::CCross3DWnd& cross = ExpectCrossSection(layer, sent, {"Grid", "E(k)", "V(k)"});
        if (HasFailure()) return;
        EXPECT_EQ(cross.LayerMapping, (std::array<std::int32_t, 3>{1, 3, 2}));
        EXPECT_DOUBLE_EQ(cross.CrossSectionValue, std::stod(options.fermi_level));
        EXPECT_EQ(cross.ColorMode, 1);
        EXPECT_EQ(cross.DrawVectors, 1);
        EXPECT_GT(cross.VectorShape.faces, 0);
        EXPECT_GT(Triangles(cross), 100);
    }
    // A second hand-over of the same scene refills its graphs, adding none.
    EXPECT_EQ(Receive(*built.record).size(), 2u);
    EXPECT_EQ(graphs[0]->LayerAt(1).layer->ObjectCount(), 1);

    // A grid twice as long along z as along x and y: the scene's second
    // axis is k_z, its third k_y, and the box is sized to match.
    extent.bounds = {0.0, 1.0, -0.5, 0.5, 0.0, 2.0};
    const auto tall = build_frs_scene(tree, options, *table.record, extent, ViewPalette::defaults(), StagedAppDir());
    ASSERT_TRUE(tall.ok()) << tall.message;
    for (trevik::CGraph3DWnd* graph : Receive(*tall.record)) {
        EXPECT_EQ(graph->SizeX.Text(), "0.65");
        EXPECT_EQ(graph->SizeY.Text(), "1.3");
        EXPECT_EQ(graph->SizeZ.Text(), "0.65");
        ExpectAxes(*graph->LayerAt(1).layer, {std::pair{0.0, 1.0}, std::pair{0.0, 2.0}, std::pair{-0.5, 0.5}});
    }
}

// Free electrons, E = |k - k0|^2 on a 17^3 grid over [-1, 1]^3 with k0 on
// the grid's second coordinate: the level surface at E_F is the sphere of
// radius sqrt(E_F) about k0.  The item sends the second coordinate to the
// layer's third axis, so the sphere's centre lies on that axis.
TEST_F(SceneReceiptTest, AFreeElectronLevelSurfaceIsTheSphereOfRadiusSqrtEF) {
    constexpr int kPoints = 17;
    constexpr double kShift = 0.25, kLevel = 0.36;
    glemmar::CImportData data;
    data.Name = "Free Electrons";
    data.AllocateImportData(kPoints * kPoints * kPoints - 1, 2);
    const char* titles[2] = {"Grid", "E(k)"};
    for (int c = 1; c <= 2; ++c) {
        data.ColumnFlags->SetVal(c, c == 1 ? 3 : 1);
        data.ColumnKinds->SetVal(c, c == 1 ? glemmar::kImportArgument : glemmar::kImportFunction);
        data.ColumnTitles->SetVal(c, titles[c - 1]);
    }
    const auto k = [](int i) { return -1.0 + 2.0 * i / (kPoints - 1); };
    for (int row = 0; row <= data.LastRow; ++row) {
        const double x = k(row % kPoints), y = k((row / kPoints) % kPoints), z = k(row / (kPoints * kPoints));
        data.Cells->SetVal(row, 1, number_text(x) + "," + number_text(y) + "," + number_text(z));
        data.Cells->SetVal(row, 2, number_text(x * x + (y - kShift) * (y - kShift) + z * z));
    }
    const trevik::DataTable& sent = tables_.Add(data);

    glemmar::CImportScene scene;
    scene.AllocateImportData(1, 1, 1, 1, 3, 1);
    write_light(scene, 1);
    write_graph(scene, 1, 1, "Sphere", {1.3, 1.3, 1.3}, 1);
    LayerAxes axes;
    axes.ranges = {std::pair{-1.0, 1.0}, std::pair{-1.0, 1.0}, std::pair{-1.0, 1.0}};
    write_layer(scene, 1, 1, 1, axes);
    scene.ItemCounts->SetVal(1, 1, 1, 1);
    ItemSpec item;
    item.kind = "CROSS";
    item.axes = {1, 3, 2};
    item.level = kLevel;
    item.table = data.Name;
    item.x_title = "Grid";
    item.y_title = "E(k)";
    write_item(scene, 1, 1, 1, 1, item);
    write_scene_values(scene, 1, "Free Electrons", 1, RgbFraction{});
    scene.SceneCount = 1;

    const std::vector<trevik::CGraph3DWnd*> graphs = Receive(scene);
    ASSERT_EQ(graphs.size(), 1u);
    const trevik::CLayer3DWnd& layer = *graphs[0]->LayerAt(1).layer;
    ASSERT_EQ(layer.ObjectCount(), 1);
    const auto& cross = dynamic_cast<const trevik::CCross3DWnd&>(*layer.ObjectAt(1).object);
    EXPECT_EQ(cross.table(trevik::kArgumentRole), &sent);
    ASSERT_EQ(cross.Sets().size(), 1u);
    ASSERT_GT(Triangles(cross), 100);
    // Box points back to axis values: the box's point of axis values v is
    // o + sum v_a e_a, with e_a the box step of one unit along axis a.
    const trevik::LayerFrame frame = layer.Frame();
    const auto box = [&](double a1, double a2, double a3) {
        trevik::P3 p{};
        EXPECT_TRUE(trevik::MapPoint(frame, a1, a2, a3, 1, 2, 3, p, false));
        return p;
    };
    const trevik::P3 o = box(0, 0, 0);
    std::array<trevik::P3, 3> e{};
    for (int a = 0; a < 3; ++a) {
        const trevik::P3 p = box(a == 0, a == 1, a == 2);
        for (int c = 0; c < 3; ++c) e[a][c] = p[c] - o[c];
    }
    const auto along = [&](const trevik::P3& p, int a) {
        double dot = 0, norm = 0;
        for (int c = 0; c < 3; ++c) {
            dot += (p[c] - o[c]) * e[a][c];
            norm += e[a][c] * e[a][c];
        }
        return dot / norm;
    };
    const double radius = std::sqrt(kLevel), spacing = 2.0 / (kPoints - 1);
    for (const trevik::IsoPolygon& p : cross.Sets()[0].polygons)
        for (int m = 0; m < p.corners; ++m) {
            const double d = std::hypot(along(p.points[m], 0), along(p.points[m], 1), along(p.points[m], 2) - kShift);
            ASSERT_NEAR(d, radius, spacing * spacing) << m;
        }
}

// A record whose item counts or codes address what its fields do not hold
// is refused naming the field, and the graph it was meant for keeps what it
// held: its layer and axes, no item.
TEST_F(SceneReceiptTest, ItemsOutOfRangeAreRefusedNamingTheField) {
    const auto record = [](const std::function<void(glemmar::CImportScene&)>& damage) {
        auto scene = std::make_unique<glemmar::CImportScene>();
        scene->AllocateImportData(1, 1, 1, 1, 3, 1);
        write_graph(*scene, 1, 1, "Graph", {1.3, 1.3, 1.3}, 1);
        write_layer(*scene, 1, 1, 1, LayerAxes{});
        ItemSpec item;
        item.kind = "CROSS";
        write_item(*scene, 1, 1, 1, 1, item);
        scene->ItemCounts->SetVal(1, 1, 1, 0);
        write_scene_values(*scene, 1, "Scene", 1, RgbFraction{});
        scene->SceneCount = 1;
        if (damage) damage(*scene);
        return scene;
    };
    ASSERT_EQ(Receive(*record(nullptr)).size(), 1u);
    struct Case {
        const char* field;
        std::function<void(glemmar::CImportScene&)> damage;
    };
    const Case cases[] = {
        {"ItemCounts of layer 1 of graph 1 of scene 1 is 2, more items than its ItemNames hold",
         [](glemmar::CImportScene& r) { r.ItemCounts->SetVal(1, 1, 1, 2); }},
        {"ItemCounts of layer 1 of graph 1 of scene 1 is -1", [](glemmar::CImportScene& r) { r.ItemCounts->SetVal(1, 1, 1, -1); }},
        {"ItemAxes of item 1 of layer 1 of graph 1 of scene 1 names the axis 4",
         [](glemmar::CImportScene& r) {
             r.ItemCounts->SetVal(1, 1, 1, 1);
             r.ItemAxes->SetVal(2, 1, 1, 1, 1, 4);
         }},
        {"MarkerSize of item 1",
         [](glemmar::CImportScene& r) {
             r.ItemCounts->SetVal(1, 1, 1, 1);
             r.MarkerSizeMode->SetVal(1, 1, 1, 1, "ERRORBAR");
             r.MarkerSize = std::make_unique<fenwic::CCharArr>(1, 3, 1, 1, 1, 1, 1, 1, 1, 1);
         }},
    };
    for (const Case& c : cases) {
        prompt_ = platform::ScriptedPrompt{};
        prompt_.push_answer(platform::PromptAnswer::ok);
        scene_->ImportScene(*record(c.damage), 1);
        ASSERT_EQ(prompt_.texts().size(), 1u) << c.field;
        EXPECT_NE(prompt_.texts()[0].find(c.field), std::string::npos) << prompt_.texts()[0];
        const trevik::CGraph3DWnd* graph = dynamic_cast<trevik::CGraph3DWnd*>(scene_->Object(1));
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->LayerCount(), 1) << c.field;
        EXPECT_EQ(graph->LayerAt(1).layer->AxisCount(), 3) << c.field;
        EXPECT_EQ(graph->LayerAt(1).layer->ObjectCount(), 0) << c.field;
    }
}

// Markers or vectors whose polygon file is not found are said, and the
// item keeps its other settings and draws none of them.
TEST_F(SceneReceiptTest, ShapeFilesThatAreNotFoundAreSaidAndDrawNothing) {
    glemmar::CImportScene scene;
    scene.AllocateImportData(1, 1, 1, 1, 3, 1);
    write_graph(scene, 1, 1, "Graph", {1.3, 1.3, 1.3}, 1);
    write_layer(scene, 1, 1, 1, LayerAxes{});
    ItemSpec item;
    item.kind = "CURVE";
    item.marker_file = "/nowhere/Ball.pol";
    item.vectors_written = true;
    item.vector_file = "/nowhere/Arrow3D.pol";
    write_item(scene, 1, 1, 1, 1, item);
    // No columns: the item has no data to bind.
    scene.XBound->SetVal(1, 1, 1, 1, 0);
    scene.YBound->SetVal(1, 1, 1, 1, 0);
    scene.ItemCounts->SetVal(1, 1, 1, 1);
    write_scene_values(scene, 1, "Scene", 1, RgbFraction{});
    scene.SceneCount = 1;
    for (int k = 0; k < 2; ++k) prompt_.push_answer(platform::PromptAnswer::ok);
    scene_->ImportScene(scene, 1);
    EXPECT_EQ(prompt_.texts(), (std::vector<std::string>{"Failed to load symbols data", "Failed to load vectors data"}));
    const auto* graph = dynamic_cast<trevik::CGraph3DWnd*>(scene_->Object(1));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->LayerAt(1).layer->ObjectCount(), 1);
    const trevik::CSurfaceWnd& curve = *graph->LayerAt(1).layer->ObjectAt(1).object;
    EXPECT_EQ(curve.SymbolShape.faces, -1);
    EXPECT_EQ(curve.VectorShape.faces, -1);
    EXPECT_EQ(curve.DrawSymbols, 1);
    EXPECT_EQ(curve.ColorR.Text(), "0.0");
}

// The density box as a cross-section: the box's layer and the structure's
// layer of atoms and bonds in one graph.
TEST_F(SceneReceiptTest, TheDensityBoxSceneBuildsItsTwoLayers) {
    ResultViewTree tree(kChargeDensity);
    tree.setup_name = "cu";
    ScfOptions options;
    const std::string path = cu_result("cu.scf");
    ASSERT_EQ(load_scf_results(path, tree, options), "");
    options.mode = kBox;
    options.divisions = {"4", "4", "4"};
    options.first_limit = "0.05";
    ScfRecorded r;
    const auto grid = build_scf_grid(tree, options, path, r);
    ASSERT_TRUE(grid.ok()) << grid.message;
    const auto structure = build_scf_structure(tree, options, path);
    ASSERT_TRUE(structure.ok()) << structure.message;
    const trevik::DataTable& box = tables_.Add(*grid.record);
    if (structure.record->atoms) tables_.Add(*structure.record->atoms);
    if (structure.record->bonds) tables_.Add(*structure.record->bonds);
    const auto built =
        build_scf_scene(tree, options, *grid.record, r, *structure.record, path, ViewPalette::defaults(), StagedAppDir());
    ASSERT_TRUE(built.ok()) << built.message;
    const std::vector<trevik::CGraph3DWnd*> graphs = Receive(*built.record);
    ASSERT_EQ(graphs.size(), 1u);
    ASSERT_EQ(graphs[0]->LayerCount(), 2);
    for (int y = 1; y <= 2; ++y) EXPECT_EQ(graphs[0]->LayerAt(y).layer->AxisCount(), 3) << y;
    const trevik::CLayer3DWnd& density = *graphs[0]->LayerAt(1).layer;
    ASSERT_GE(density.ObjectCount(), 1);
    EXPECT_EQ(density.ObjectAt(1).kind, trevik::kCrossSectionObject);
    EXPECT_EQ(density.ObjectAt(1).object->table(trevik::kArgumentRole), &box);
    // The structure's layer: an atom is a curve of one point carrying a
    // ball in its sort's colour, the bonds a curve of tubes joining pairs.
    const trevik::CLayer3DWnd& structure_layer = *graphs[0]->LayerAt(2).layer;
    ASSERT_GE(structure_layer.ObjectCount(), 2);
    const auto& atom = dynamic_cast<const trevik::CCurve3DWnd&>(*structure_layer.ObjectAt(1).object);
    ASSERT_NE(atom.column(trevik::kArgumentRole), nullptr);
    EXPECT_EQ(atom.column(trevik::kArgumentRole)->name(), "XY1");
    EXPECT_EQ(atom.DrawSymbols, 1);
    EXPECT_GT(atom.SymbolShape.faces, 0);
    EXPECT_EQ(atom.SymbolDefaultColours, 0);
    EXPECT_EQ(atom.SymbolSizeMode, 1);
    EXPECT_EQ(atom.SymbolMinimum, trevik::kNoValue);
    EXPECT_EQ(atom.Lines, 0);
    const auto& bonds =
        dynamic_cast<const trevik::CCurve3DWnd&>(*structure_layer.ObjectAt(structure_layer.ObjectCount()).object);
    ASSERT_NE(bonds.column(trevik::kFunctionRole), nullptr);
    EXPECT_EQ(bonds.column(trevik::kFunctionRole)->name(), "Z");
    EXPECT_EQ(bonds.Lines, 0);
    EXPECT_EQ(bonds.Pairwise, 1);
    EXPECT_EQ(bonds.Tubes, 1);
    EXPECT_DOUBLE_EQ(bonds.TubeRadius, 0.025);
    EXPECT_EQ(bonds.TubeStacks, 20);
    EXPECT_EQ(bonds.DrawSymbols, 0);
}

// Every shape the views name, as the scene workbench's polygon objects read
// it: faces of four points with their normals, none refused.
TEST_F(SceneReceiptTest, TheStagedShapesReadAsPolygonFiles) {
    int files = 0;
    for (const char* folder : {"/Polygons", "/Vectors"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(NALBORA_DATA) + folder)) {
            trevik::PolygonData data;
            ASSERT_EQ(trevik::ReadPolygonFile(entry.path().string(), data), 1) << entry.path();
            EXPECT_GT(data.faces, 0) << entry.path();
            EXPECT_EQ(data.largest, 4) << entry.path();
            EXPECT_TRUE(trevik::Complete(data.point_normals[data.At(data.faces - 1, 3)])) << entry.path();
            ++files;
        }
    EXPECT_EQ(prompt_.texts(), std::vector<std::string>{});
    EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace nalbora::views
