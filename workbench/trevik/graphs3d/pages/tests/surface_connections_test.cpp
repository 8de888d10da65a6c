// The 3D graphs' data objects as the fits bar's connection lists read them:
// after the plot pages' curves, scene by scene, each object by its path
// "scene::graph::layer::object" with its own connection.
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "trevik/fits/connection_sources.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/surface_wnd.h"

namespace trevik::test {
namespace {

TEST_F(SceneTest, TheGraphsDataObjectsAreListedAsConnectionsByTheirPaths) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kGraphTool, {40, 40, 300, 300}), 1);
    scene().SetCurrentView(nullptr);
    auto& graph = dynamic_cast<CGraph3DWnd&>(*scene().Object(1));
    CLayer3DWnd& layer = *graph.LayerAt(1).layer;
    for (int kind : {kCurve3DObject, kSurfaceObject, kCrossSectionObject}) ASSERT_EQ(layer.AddObject(kind, "", 0), 1);

    std::vector<std::string> paths;
    std::vector<DataConnection*> owners;
    for (const NamedConnection& entry : ListConnections(*frame_)) {
        paths.push_back(entry.path);
        owners.push_back(entry.connection);
    }
    const std::string prefix = window_->name() + "::" + scene().Entry(1).name + "::" + graph.LayerAt(1).name + "::";
    EXPECT_EQ(paths, (std::vector<std::string>{prefix + "Curve 01", prefix + "Surface 02", prefix + "Cross-Section 03"}));
    ASSERT_EQ(owners.size(), 3u);
    for (int o = 1; o <= 3; ++o) {
        EXPECT_EQ(owners[static_cast<std::size_t>(o - 1)], layer.ObjectAt(o).object.get()) << o;
        EXPECT_EQ(owners[static_cast<std::size_t>(o - 1)]->owner_kind(), layer.ObjectAt(o).kind) << o;
    }
    // A removed object is no longer offered.
    layer.RemoveObjects(2);
    EXPECT_EQ(ListConnections(*frame_).size(), 2u);
}

}  // namespace
}  // namespace trevik::test
