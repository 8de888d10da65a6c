#pragma once
// The curves of 2D graphs and the surface-like objects of 3D graphs (3D
// curves, surfaces, cross-sections), named by their four-part paths
// ("page::graph::layer::curve", "scene::graph::layer::surface"), for the
// fits bar to pick one.  Each kind of owner registers a source that lists
// its own; this needs no widget, so the 3D graphs register theirs without
// linking the fits windows.

#include <functional>
#include <string>
#include <vector>

namespace trevik {

class CTrevikFrame;
class DataConnection;

struct NamedConnection {
    std::string path;
    DataConnection* connection = nullptr;
};
using ConnectionSource = std::function<void(CTrevikFrame&, std::vector<NamedConnection>&)>;
void RegisterConnectionSource(ConnectionSource source);
// Every source's connections, in the order of registration.
std::vector<NamedConnection> ListConnections(CTrevikFrame& workbench);

}  // namespace trevik
