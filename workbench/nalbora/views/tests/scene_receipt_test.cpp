// The scene records of the Fermi-surface and density views taken by the
// scene workbench's own scene, 3D graphs and objects, without windows: the
// light, the graphs with their cartesian layers and axes over the ranges
// the view sent, and no object refused; the shapes they name as polygon
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/prompt.h"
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
#include "views/scf_view.h"
#include "views_fixture.h"

namespace nalbora::views {
namespace {

using testing::cu_result;

class SceneReceiptTest : public ::testing::Test {
protected:
    void SetUp() override {
        trevik::RegisterGraphKinds();
        trevik::RegisterSceneObjectKinds();
        scene_ = std::make_unique<trevik::CSceneCtrl>(&host_);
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

    trevik::PlainSceneServices host_{std::string(SORVANE_STAGE_DIR) + "/share/sorvane/",
                                     std::filesystem::temp_directory_path().string() + "/"};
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

// The copper Fermi surface in two graphs: each a cartesian layer whose
// second axis carries k_z and third k_y, sized 1.3 along the longest edge.
TEST_F(SceneReceiptTest, TheFermiSurfaceSceneBuildsItsGraphsLayersAndAxes) {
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
    const auto built = build_frs_scene(tree, options, *table.record, extent, ViewPalette::defaults(), "/app/");
    ASSERT_TRUE(built.ok()) << built.message;
    const std::vector<trevik::CGraph3DWnd*> graphs = Receive(*built.record);
    ASSERT_EQ(graphs.size(), 2u);
    const auto& b = extent.bounds;
    for (trevik::CGraph3DWnd* graph : graphs) {
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->SizeX.Text(), "1.3");
        ASSERT_EQ(graph->LayerCount(), 1);
        ExpectAxes(*graph->LayerAt(1).layer, {std::pair{b[0], b[1]}, std::pair{b[4], b[5]}, std::pair{b[2], b[3]}});
    }
    // A second hand-over of the same scene refills its graphs, adding none.
    EXPECT_EQ(Receive(*built.record).size(), 2u);

    // A grid twice as long along z as along x and y: the scene's second
    // axis is k_z, its third k_y, and the box is sized to match.
    extent.bounds = {0.0, 1.0, -0.5, 0.5, 0.0, 2.0};
    const auto tall = build_frs_scene(tree, options, *table.record, extent, ViewPalette::defaults(), "/app/");
    ASSERT_TRUE(tall.ok()) << tall.message;
    for (trevik::CGraph3DWnd* graph : Receive(*tall.record)) {
        EXPECT_EQ(graph->SizeX.Text(), "0.65");
        EXPECT_EQ(graph->SizeY.Text(), "1.3");
        EXPECT_EQ(graph->SizeZ.Text(), "0.65");
        ExpectAxes(*graph->LayerAt(1).layer, {std::pair{0.0, 1.0}, std::pair{0.0, 2.0}, std::pair{-0.5, 0.5}});
    }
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
    const auto built = build_scf_scene(tree, options, *grid.record, r, *structure.record, path, ViewPalette::defaults(), "/app/");
    ASSERT_TRUE(built.ok()) << built.message;
    const std::vector<trevik::CGraph3DWnd*> graphs = Receive(*built.record);
    ASSERT_EQ(graphs.size(), 1u);
    ASSERT_EQ(graphs[0]->LayerCount(), 2);
    for (int y = 1; y <= 2; ++y) EXPECT_EQ(graphs[0]->LayerAt(y).layer->AxisCount(), 3) << y;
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
