#pragma once
// The data objects of the scenes' 3D graphs as connections the fits bar can
// pick, "scene::graph::layer::object", listed after the plot pages' curves.

#include <string>

namespace trevik {

class CSceneWindow;
class CGraph3DWnd;

// The path of data object `object` of layer `layer` of the graph in the
// scene: "scene::graph::layer::object".
std::string SurfacePath(CSceneWindow& scene, CGraph3DWnd& graph, int layer, int object);

// Registers the source once; later calls do nothing.
void RegisterSurfaceConnections();

}  // namespace trevik
