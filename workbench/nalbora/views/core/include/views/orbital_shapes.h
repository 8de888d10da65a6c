// The shapes that the atomic-data scene puts on atoms: the angular parts
// of the orbitals (cubic, spherical, spinor and relativistic cubic, and the
// magnetisation of the spinor forms), a ball for the atoms and an arrow for
// vector fields, as polygon files of the scene workbench.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace nalbora::views {

using Vec = std::array<double, 3>;

// Faces of four points with a normal at every point.
struct PolygonShape {
    std::vector<std::array<Vec, 4>> points, normals;
};

// The size of the angular function in a direction (a unit vector): |Y| for
// the cubic and spherical harmonics, the length of the two-component
// spinor, or the square root of the magnitude of its spin density (up minus
// down) for the magnetic forms.  Slots as the orbital labels count them:
// m = -l..l and c = 1, 2.
double orbital_amplitude(int harmonics, int l, int m, int c, bool magnetic, const Vec& direction);

// The surface r(direction) = amplitude / largest amplitude on a grid of
// `rings` steps in the polar angle and 2 * rings in the azimuth.
PolygonShape orbital_shape(int harmonics, int l, int m, int c, bool magnetic, int rings);
PolygonShape ball_shape(int rings);
// An arrow along +z from the origin to 1: a shaft and a cone.
PolygonShape arrow_shape(int sides);

// The polygon file: header, then per face "4,nx,ny,nz" and its point lines
// "x,y,z, nx,ny,nz".
std::string polygon_file_text(const PolygonShape& shape);

// Every orbital-shape file the atomic-data view names, with its slot.
struct ShapeName {
    std::string file;  // without ".pol"
    int harmonics, l, m, c;
    bool magnetic;
};
std::vector<ShapeName> orbital_shape_names();

}  // namespace nalbora::views
