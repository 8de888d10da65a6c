#pragma once
// The symbol and vector faces of a surface or cross-section exported as a
// polygon object: the symbol shape at every symbol point and the vector
// shape at every vector, placed as they are drawn, with the export's rules
// for normals (the shape's own where they are complete, else per point the
// normal of the triangle of its neighbours on the face) and colours.

#include <vector>

#include "trevik/graphs3d/surface_display.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

struct MarkerExportColours {
    bool default_colours = true;  // the markers' default colours
    bool apply = false;           // the colour scale applies to them
    Colour own{0, 0, 0, 1};       // their colour functions at time 0
};

// The shape's normals are incomplete when a face lacks its face normal and
// a point of it lacks its point normal.
bool MarkerNormalsComplete(const PolygonData& shape);

// Append nothing for an empty shape or no markers; otherwise one face set
// of shape.faces faces per marker, in the markers' order.
void AddExportedSymbolFaces(const PolygonData& shape, const MarkerPoints& symbols, const MarkerExportColours& colours,
                            std::vector<PolygonData>& out);
void AddExportedVectorFaces(const PolygonData& shape, const MarkerPoints& vectors, double fatness,
                            const MarkerExportColours& colours, std::vector<PolygonData>& out);

}  // namespace trevik
