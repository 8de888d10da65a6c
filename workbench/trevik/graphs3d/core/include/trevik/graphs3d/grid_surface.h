#pragma once
// The surface over a 2D grid: every function column of the bound data as
// a triangulated sheet in the layer's coordinates (two triangles a cell,
// split along one of the two diagonals), its vertex normals, its drawing
// into a polygon sink, coloured per cell, its symbol points and its faces
// as a polygon object.

#include <array>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/grid_recognition.h"
#include "trevik/graphs3d/layer_maps.h"
#include "trevik/graphs3d/surface_display.h"
#include "trevik/graphs3d/vector_markers.h"
#include "trevik/objects/polygon_file.h"

namespace trevik {

// Corner v (0..2) of triangle t (0, 1) of a cell with triangulation d
// (0 "Triang1", 1 "Triang2"): offsets at 4 v + 2 t + d.
extern const int kTriangleDi[12];
extern const int kTriangleDj[12];

struct GridSurfaceSet {
    int nx = 0, ny = 0;            // grid points along x and y
    std::vector<P3> vertices;      // point (i, j) at i + nx j
    std::vector<double> values;
    std::vector<double> colours;   // colour values, when error columns give them
    std::vector<P3> vectors;       // mapped error vectors (three error columns per function)
    // Per cell and triangle, (cell x + (nx - 1) cell y) 2 + t: area, unit normal.
    std::vector<std::array<double, 4>> triangles;
    int Point(int i, int j) const { return i + nx * j; }
};

// Nothing (false) unless the arguments have two values per row, the
// functions as many rows, the grid was recognised, the codes are set and
// the layer has its coordinate axes.
bool BuildGridSurfaces(const GridDescription& grid, const ColumnNumbers& arguments, const ColumnNumbers& functions,
                       const ColumnNumbers* errors, const LayerFrame& layer, const std::array<int, 3>& codes,
                       int triangulation, std::vector<GridSurfaceSet>& out);

// The normal at grid point (p, q): the unit normals of the triangles of
// the cells around it (divided by their areas with the weighted method).
P3 GridVertexNormal(const GridSurfaceSet& set, int p, int q, int method, int triangulation);

struct GridColouring {
    int colour_mode = -1;  // the object's ColorMode
    bool after_function = false, after_error = false;
    ColourScale scale;
};

// The triangles as the surface list draws them: shown sets only, the two
// triangles of a cell in the colour of its lowest-index point.
void EmitGridSurfaces(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags, int triangulation,
                      int normals, const GridColouring& colouring, bool lit, PolygonSink& sink);

// The surface's faces of its export: three points a triangle, normals by
// the method, colours: the object's own with colour mode 1, by value as
// the screen shows them with the default mode, none otherwise.
PolygonData GridSurfaceFaces(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags,
                             int triangulation, int normals, const GridColouring& colouring, const Colour& own_colour);

MarkerPoints GridSurfaceSymbols(const std::vector<GridSurfaceSet>& sets, const std::vector<SetFlags>& flags,
                                const MarkerRules& rules, const ColourScale& scale);

// The grid points of shown sets as vector candidates: their colour values,
// normals (by the normals method) and mapped error-bar vectors.
std::vector<MarkerCandidate> GridSurfaceVectorCandidates(const std::vector<GridSurfaceSet>& sets,
                                                         const std::vector<SetFlags>& flags, int normals, int triangulation);

}  // namespace trevik
