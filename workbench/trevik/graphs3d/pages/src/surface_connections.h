#pragma once
// The data objects of the scenes' 3D graphs as connections the fits bar can
// pick, "scene::graph::layer::object", listed after the plot pages' curves.

namespace trevik {

// Registers the source once; later calls do nothing.
void RegisterSurfaceConnections();

}  // namespace trevik
