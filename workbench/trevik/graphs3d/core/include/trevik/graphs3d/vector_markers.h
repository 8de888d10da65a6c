#pragma once
// The vectors (arrows) at the points of a data object: which points carry
// one (the skip and minimum rules), the arrow's length, colour and the
// rotation that turns its axis (the shape's local y) onto its direction
// (fixed angles, the surface normal or the point's own error-bar vector),
// and the arrow shape placed at every vector as polygon faces.

#include <array>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

struct MarkerCandidate {
    P3 at{};
    double value = kNoValue;                   // the error-bar value
    P3 normal{kNoValue, kNoValue, kNoValue};   // the surface normal
    P3 vector{kNoValue, kNoValue, kNoValue};   // the error-bar vector
};

// The rotation (column by column) that turns (0, 1, 0) onto the direction.
std::array<double, 9> ArrowRotation(const P3& direction);

// The vectors of the candidates in their order.  A point without the data
// its rule needs keeps a defined arrow: the fixed length, the arrow
// upright (the identity) and no colour of its own.
MarkerPoints VectorMarkers(const std::vector<MarkerCandidate>& candidates, const MarkerRules& rules, const ColourScale& scale);

// The arrow shape at every vector: turned by its rotation, stretched by its
// length along its axis and by length x fatness across it.
void AddVectorFaces(const PolygonData& shape, const MarkerPoints& vectors, double fatness, bool own_colours,
                    std::vector<PolygonData>& out);

}  // namespace trevik
