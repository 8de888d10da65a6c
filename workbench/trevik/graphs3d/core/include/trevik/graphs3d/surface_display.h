#pragma once
// The display settings that the surface pages give a grid surface, a
// cross-section or a 3D curve, as numbers at the time they are compiled:
// the colour scale (colours are taken at t = 0), the per-set display
// switches, the symbol and vector rules, and the sink that receives the
// polygons to draw.

#include <array>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/graphs3d/tetra_grid.h"

namespace trevik {

using Colour = std::array<double, 4>;

struct ColourScale {
    bool surface = true, symbols = false, vectors = false;  // apply to
    double min_value = 0, max_value = 1;
    Colour min_colour{0, 0, 1, 1}, max_colour{1, 0, 0, 1};
    bool Active() const { return max_value != min_value; }
    // low + (high - low) w with w the place of v (limited) in the range.
    Colour At(double v) const;
};

// The switches of one component (cross-sections) or one set (grids).
struct SetFlags {
    int show = 1, swap_normal = 0, swap_faces = 0, reserved = 0;
    friend bool operator==(const SetFlags&, const SetFlags&) = default;
};

// Normals: 0 one per face, 1 per corner averaged over the mesh
// neighbours, 2 the same weighted by inverse area.
enum NormalsMode : int { kFaceNormals = 0, kVertexNormals = 1, kWeightedNormals = 2 };

// Where compiled polygons go (OpenGL, a test's recorder).
class PolygonSink {
public:
    virtual ~PolygonSink() = default;
    virtual void Begin() = 0;
    virtual void Normal(const P3& n) = 0;
    virtual void SetColour(const Colour& c) = 0;
    virtual void Vertex(const P3& p) = 0;
    virtual void End() = 0;
};

// Symbols and vectors at the data points.
struct MarkerRules {
    bool shown = false;
    double min_distance = 0;       // closer points (|dx|+|dy|+|dz|) are dropped
    double threshold = kNoValue;   // values below are dropped (not with a fixed size)
    bool fixed = true;             // fixed size or length
    P3 fixed_size{0.02, 0.02, 0.02};
    P3 factors{1, 1, 1};           // size per value
    double cap = kNoValue;         // largest value used
    double length = 0.1;           // vectors
    int direction = 1;             // vectors: 1 constant, 2 surface normal, 3 vector data
    double angle1 = 0, angle2 = 0; // constant direction, degrees
};

struct MarkerPoints {
    std::vector<P3> positions;
    std::vector<P3> sizes;                   // symbols
    std::vector<double> lengths;             // vectors
    std::vector<std::array<double, 9>> rotations;  // vectors, column by column
    std::vector<Colour> colours;             // (-1, -1, -1, -1) where none
};

// True when the point lies within d of one already accepted.
bool TooClose(const std::vector<P3>& accepted, const P3& p, double d);

}  // namespace trevik
