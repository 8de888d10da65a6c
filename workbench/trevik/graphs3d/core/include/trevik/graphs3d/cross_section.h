#pragma once
// The cross-section of a 3D grid: every function column of the bound data
// extracted at f0 on the tetrahedral grid in the layer's coordinates, the
// per-component display switches that survive rebuilds while the
// components stay, and what the drawing, the symbols and vectors and the
// export as a polygon object take from the result.

#include <array>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/grid_recognition.h"
#include "trevik/graphs3d/layer_maps.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/graphs3d/tetra_grid.h"
#include "trevik/graphs3d/vector_markers.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

// 4: three error columns per function column (vectors, their length the
// colour value), 3: one (colour values), 0 none.
int ErrorMode(const ColumnNumbers* functions, const ColumnNumbers* errors);

struct CrossSectionBuild {
    std::vector<CrossSectionResult> sets;  // per function column
    // Texts of failed extractions, each to be shown after
    // "Errors during generating cross-section detected. Returned message is\n".
    std::vector<std::string> messages;
};

// Nothing is built (false) unless the arguments have three values per row,
// the functions as many rows, the grid was recognised, the codes are set
// and the layer has its coordinate axes.
bool BuildCrossSections(const CTetraGrid& grid, const GridDescription& description, const ColumnNumbers& arguments,
                        const ColumnNumbers& functions, const ColumnNumbers* errors, const LayerFrame& layer,
                        const std::array<int, 3>& codes, double f0, CrossSectionBuild& out);

// The flags stay while every set keeps its number of components; else
// every component of every set is shown again, nothing swapped.
void UpdateSetFlags(const std::vector<CrossSectionResult>& sets, std::vector<std::vector<SetFlags>>& flags);

// The averaged normal at corner `corner` (1-based) of polygon `polygon`.
P3 VertexNormal(const CrossSectionResult& r, int polygon, int corner, int mode);

// The polygons as the cross-section list draws them: shown components only,
// corners reversed with swap faces, normals negated with swap normal;
// normals and colours only when lit, colours by value only with the
// default colour mode (-1).
void EmitCrossSections(const std::vector<CrossSectionResult>& sets, const std::vector<std::vector<SetFlags>>& flags,
                       int normals_mode, int colour_mode, const ColourScale& scale, bool lit, PolygonSink& sink);

// The cross-section's own faces of its export as a polygon object, in the
// order and with the normals the screen shows; colours: the object's own
// with colour mode 1, by value with the default mode as on the screen,
// none otherwise.
PolygonData CrossSectionFaces(const std::vector<CrossSectionResult>& sets,
                              const std::vector<std::vector<SetFlags>>& flags, int normals_mode, int colour_mode,
                              const Colour& own_colour, const ColourScale& scale);

// The symbol points: one per mesh vertex and set, of shown components,
// with the minimum distance and the threshold rules.
MarkerPoints CrossSectionSymbols(const std::vector<CrossSectionResult>& sets,
                                 const std::vector<std::vector<SetFlags>>& flags, const MarkerRules& rules,
                                 const ColourScale& scale);

// The mesh vertices of shown components, one per grid edge and set, as
// vector candidates with their values, normals (by the normals mode) and
// error-bar vectors.
std::vector<MarkerCandidate> CrossSectionVectorCandidates(const std::vector<CrossSectionResult>& sets,
                                                          const std::vector<std::vector<SetFlags>>& flags,
                                                          int normals_mode);

}  // namespace trevik
