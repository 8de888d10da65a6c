/*
 * Lists the data objects of the scenes' 3D graphs as named connections. RegisterSurfaceConnections
 * hands ListSurfaces to the connection sources; that function walks windows, graphs, layers and
 * objects and names each object by SurfacePath.
 */
#include "surface_connections.h"

#include <string>
#include <vector>

#include "scene_window.h"
#include "trevik/fits/connection_sources.h"
#include "trevik/graphs3d/graph3d_wnd.h"
#include "trevik/graphs3d/layer3d_wnd.h"
#include "trevik/graphs3d/surface_wnd.h"
#include "trevik_frame.h"
#include "window_kinds.h"

namespace trevik {

std::string SurfacePath(CSceneWindow& scene, CGraph3DWnd& graph, int layer, int object) {
    // Without a position above 0 the graph has no entry in the scene, and its own name stands in.
    const int k = graph.IndexInScene();
    const std::string graph_name = k > 0 ? scene.scene().Entry(k).name : graph.Name;
    return scene.name() + "::" + graph_name + "::" + graph.LayerAt(layer).name + "::" + graph.LayerAt(layer).layer->ObjectAt(object).name;
}

namespace {

// Scenes in the workbench's order, their graphs in object order, layers
// and data objects in their lists' order.
void ListSurfaces(CTrevikFrame& workbench, std::vector<NamedConnection>& out) {
    for (int w = 1; w <= workbench.Count(WindowKind::scene); ++w) {
        auto* window = qobject_cast<CSceneWindow*>(workbench.Entry(WindowKind::scene, w).frame.data());
        // An entry whose frame is null or no scene window is passed over, as are scene objects
        // that are not 3D graphs.
        if (window == nullptr) continue;
        CSceneCtrl& scene = window->scene();
        for (int k = 1; k <= scene.Count(); ++k) {
            auto* graph = dynamic_cast<CGraph3DWnd*>(scene.Object(k));
            if (graph == nullptr) continue;
            for (int y = 1; y <= graph->LayerCount(); ++y) {
                CLayer3DWnd& layer = *graph->LayerAt(y).layer;
                for (int o = 1; o <= layer.ObjectCount(); ++o)
                    out.push_back({SurfacePath(*window, *graph, y, o), layer.ObjectAt(o).object.get()});
            }
        }
    }
}

}  // namespace

void RegisterSurfaceConnections() {
    // The initialiser of a static local runs once, which keeps a second call from registering the
    // source twice.
    static const bool registered = [] {
        RegisterConnectionSource(ListSurfaces);
        return true;
    }();
    (void)registered;
}

}  // namespace trevik
