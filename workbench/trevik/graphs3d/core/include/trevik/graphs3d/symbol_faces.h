#pragma once
// The symbols of data objects as polygon faces: the symbol shape at every
// symbol point, scaled by the point's size and coloured by it or by one
// colour; and several face sets joined into one (an export, a list).

#include <vector>

#include "trevik/graphs3d/surface_display.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

// Appends the faces of the shape at the points to `out` (nothing for an
// empty shape or no points).  A colour with a negative red keeps the
// shape's own.
void AddSymbolFaces(const PolygonData& shape, const MarkerPoints& points, bool own_colours, const Colour& colour,
                    std::vector<PolygonData>& out);
PolygonData JoinFaces(const std::vector<PolygonData>& parts);

}  // namespace trevik
