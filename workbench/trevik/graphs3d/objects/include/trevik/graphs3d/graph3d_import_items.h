#pragma once
// Whether the data objects (3D curves, surfaces over 2D grids,
// cross-sections of 3D grids) that a handed-over scene record gives the
// layers of a 3D graph fit the record's arrays.

#include <string>

namespace glemmar {
class CImportScene;
}

namespace trevik {

// Why the items of graph n of scene s do not fit the record's arrays (the
// field and the value named), empty when they do.  The graph checks this
// before it changes anything, so a damaged record makes no part of it.
std::string CheckImportedItems(const glemmar::CImportScene& record, int n, int s);

}  // namespace trevik
