/*
 * Builds four-cornered polygon shapes for orbitals, a ball and an arrow, and writes a shape as
 * text. orbital_amplitude gives the size of an orbital in one direction; orbital_shape scales it
 * to a largest value of 1 and hands it as a radius to polar_surface, which the ball uses too.
 * orbital_shape_names runs through the combinations of arguments and pairs each with a distinct
 * file name.
 */
#include "views/orbital_shapes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "harmonics/relharm.h"
#include "harmonics/side_matrices.h"
#include "harmonics/ylm.h"
#include "views/atm_view.h"
#include "views/build_support.h"

namespace nalbora::views {

namespace {

using cplx = std::complex<double>;

Vec on_sphere(double theta, double phi) {
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A vector of almost no length has no direction to normalize, so the caller supplies one.
Vec unit(const Vec& v, const Vec& fallback) {
    const double n = std::sqrt(dot(v, v));
    return n > 1e-12 ? Vec{v[0] / n, v[1] / n, v[2] / n} : fallback;
}

// A surface over the sphere's polar grid: the points r(theta, phi) and the
// normals from the grid's tangents, turned outwards.
template <class R>
PolygonShape polar_surface(int rings, R radius) {
    // Twice as many steps around as from pole to pole gives both angles the same step. One ring is
    // raised to 2, which makes 2 * 4 = 8 polygons.
    const int nt = std::max(rings, 2), np = 2 * nt;
    std::vector<std::vector<Vec>> p(static_cast<std::size_t>(nt + 1), std::vector<Vec>(static_cast<std::size_t>(np)));
    for (int i = 0; i <= nt; ++i)
        for (int j = 0; j < np; ++j) {
            const Vec d = on_sphere(std::numbers::pi * i / nt, 2 * std::numbers::pi * j / np);
            const double r = radius(d);
            p[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = {r * d[0], r * d[1], r * d[2]};
        }
    const auto at = [&](int i, int j) -> const Vec& {
        // Rows stop at the poles and columns wrap around: with np = 8, column -1 is 7 and column 8
        // is 0. Neighbours can thus be asked for at every grid point without bounds checks.
        return p[static_cast<std::size_t>(std::clamp(i, 0, nt))][static_cast<std::size_t>((j % np + np) % np)];
    };
    const auto normal = [&](int i, int j) {
        const Vec radial = on_sphere(std::numbers::pi * i / nt, 2 * std::numbers::pi * j / np);
        // At a pole all columns meet in one point, the tangent around the axis vanishes, and the
        // radial direction is taken instead.
        Vec n = unit(cross(sub(at(i + 1, j), at(i - 1, j)), sub(at(i, j + 1), at(i, j - 1))), radial);
        // Outwards means along the point's own vector. Where the surface passes through the origin
        // that vector is zero, so the radial direction decides.
        if (dot(n, at(i, j)) < 0 || (dot(at(i, j), at(i, j)) < 1e-20 && dot(n, radial) < 0)) n = {-n[0], -n[1], -n[2]};
        return n;
    };
    PolygonShape s;
    for (int i = 0; i < nt; ++i)
        for (int j = 0; j < np; ++j) {
            const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            std::array<Vec, 4> points, normals;
            for (int k = 0; k < 4; ++k) {
                points[static_cast<std::size_t>(k)] = at(corners[k][0], corners[k][1]);
                normals[static_cast<std::size_t>(k)] = normal(corners[k][0], corners[k][1]);
            }
            s.points.push_back(points);
            s.normals.push_back(normals);
        }
    return s;
}

// Y(l, m) of a unit direction.
cplx ylm(int l, int m, const Vec& d) {
    // The library call fills all values up to l, (l + 1) squared of them, so l = 2 needs room for
    // 9 although one is returned.
    std::vector<cplx> values(static_cast<std::size_t>((l + 1) * (l + 1)));
    harmonics::LIB_YLM(d[0], d[1], d[2], l, values);
    return values[static_cast<std::size_t>(harmonics::ylm_index(l, m))];
}

}  // namespace

double orbital_amplitude(int harmonics, int l, int m, int c, bool magnetic, const Vec& d) {
    switch (harmonics) {
        case kCubic: {
            cplx sum = 0;
            // The coefficient's first index counts from 1, so m = -l becomes 1. Neither c nor
            // magnetic matters in this branch or the spherical one.
            for (int mm = -l; mm <= l; ++mm) sum += harmonics::detail::cubic_coefficient(m + l + 1, mm, l) * ylm(l, mm, d);
            return std::abs(sum);
        }
        case kSpherical: return std::abs(ylm(l, m, d));
        default: {
            // The state of the slot in the spinor order (j = l - 1/2 first,
            // mj rising), its two spin components over the spherical
            // harmonics.
            const int n = 4 * l + 2, half = 2 * l + 1;
            // c picks one half of the states and m the place in it: for l = 1, c = 2, m = 0 this
            // is 3 + 0 + 1 = 4 out of 0 to 5.
            const int a = (c - 1) * half + m + l;
            const std::vector<double> relh = harmonics::LIB_RELHARM(l);
            // relh holds two n by n matrices one after the other, and the relativistic case reads
            // the second.
            const std::size_t plane = harmonics == kRelativistic ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n) : 0;
            cplx up = 0, down = 0;
            for (int mm = -l; mm <= l; ++mm) {
                const cplx y = ylm(l, mm, d);
                // The matrices are stored column by column, spin up in the first half of the
                // columns and spin down in the second. For l = 1, a = 4, mm = 0 the entries are 4
                // + 6 * 1 = 10 and 4 + 6 * 4 = 28 within the plane.
                up += relh[plane + static_cast<std::size_t>(a + n * (mm + l))] * y;
                down += relh[plane + static_cast<std::size_t>(a + n * (half + mm + l))] * y;
            }
            const double u = std::norm(up), w = std::norm(down);
            // The magnetic shape shows the difference of the two spin densities, without its sign;
            // the other shows their sum.
            return magnetic ? std::sqrt(std::fabs(u - w)) : std::sqrt(u + w);
        }
    }
}

PolygonShape orbital_shape(int harmonics, int l, int m, int c, bool magnetic, int rings) {
    // The largest amplitude over a fine grid scales the shape to 1.
    double largest = 0;
    // Being four times as fine, this grid contains the directions that polar_surface draws, so no
    // drawn radius exceeds 1 beyond rounding.
    const int fine = 4 * std::max(rings, 2);
    for (int i = 0; i <= fine; ++i)
        for (int j = 0; j < 2 * fine; ++j)
            largest = std::max(largest, orbital_amplitude(harmonics, l, m, c, magnetic,
                                                          on_sphere(std::numbers::pi * i / fine, std::numbers::pi * j / fine)));
    // An amplitude of zero everywhere would otherwise lead to a division by zero; now the shape
    // shrinks to the origin.
    if (!(largest > 0)) largest = 1;
    return polar_surface(rings, [&](const Vec& d) { return orbital_amplitude(harmonics, l, m, c, magnetic, d) / largest; });
}

PolygonShape ball_shape(int rings) {
    return polar_surface(rings, [](const Vec&) { return 1.0; });
}

// The arrow runs along z from the origin to height 1 and takes four polygons per side, so 8 sides
// give 32. Fewer than 3 sides are raised to 3.
PolygonShape arrow_shape(int sides) {
    PolygonShape s;
    const double shaft = 0.05, head = 0.12, neck = 0.75;
    const int n = std::max(sides, 3);
    const auto ring = [&](double radius, double z, int k) {
        const double phi = 2 * std::numbers::pi * k / n;
        return Vec{radius * std::cos(phi), radius * std::sin(phi), z};
    };
    const auto side = [&](double phi) { return Vec{std::cos(phi), std::sin(phi), 0.0}; };
    for (int k = 0; k < n; ++k) {
        const double phi0 = 2 * std::numbers::pi * k / n, phi1 = 2 * std::numbers::pi * (k + 1) / n;
        // The shaft's side, the base of the head and the cone.
        s.points.push_back({ring(shaft, 0, k), ring(shaft, 0, k + 1), ring(shaft, neck, k + 1), ring(shaft, neck, k)});
        s.normals.push_back({side(phi0), side(phi1), side(phi1), side(phi0)});
        s.points.push_back({ring(shaft, neck, k), ring(shaft, neck, k + 1), ring(head, neck, k + 1), ring(head, neck, k)});
        s.normals.push_back({Vec{0, 0, -1}, Vec{0, 0, -1}, Vec{0, 0, -1}, Vec{0, 0, -1}});
        // The cone narrows from 0.12 to 0 over a height of 0.25, so the slope is 0.48. Taken as
        // the z part, it makes the normal perpendicular to the cone's edge.
        const double slope = head / (1 - neck);
        const auto cone = [&](double phi) { return unit(Vec{std::cos(phi), std::sin(phi), slope}, Vec{0, 0, 1}); };
        // A polygon has exactly four corners, so a triangle repeats its last one.
        s.points.push_back({ring(head, neck, k), ring(head, neck, k + 1), Vec{0, 0, 1}, Vec{0, 0, 1}});
        s.normals.push_back({cone(phi0), cone(phi1), cone(phi1), cone(phi0)});
        // The corners run from k + 1 to k so that the disc closing the shaft faces down, as its
        // normals do.
        s.points.push_back({ring(shaft, 0, k + 1), ring(shaft, 0, k), Vec{0, 0, 0}, Vec{0, 0, 0}});
        s.normals.push_back({Vec{0, 0, -1}, Vec{0, 0, -1}, Vec{0, 0, -1}, Vec{0, 0, -1}});
    }
    return s;
}

std::string polygon_file_text(const PolygonShape& shape) {
    // The text starts with the polygon count and the corner count. Each polygon then has a line
    // with its face normal and four lines of point and normal.
    std::string text = integer_text(static_cast<int>(shape.points.size())) + ",4\n";
    for (std::size_t f = 0; f < shape.points.size(); ++f) {
        const auto& p = shape.points[f];
        // The normal comes from the two diagonals, which still works for a triangle with a
        // repeated corner. A polygon without area takes its first corner's normal.
        const Vec face = unit(cross(sub(p[2], p[0]), sub(p[3], p[1])), shape.normals[f][0]);
        text += "4," + joined_numbers(face.data(), 3) + "\n";
        for (std::size_t k = 0; k < 4; ++k)
            text += joined_numbers(p[k].data(), 3) + ", " + joined_numbers(shape.normals[f][k].data(), 3) + "\n";
    }
    return text;
}

std::vector<ShapeName> orbital_shape_names() {
    std::vector<ShapeName> names;
    std::set<std::string> seen;
    // The loop and the comparisons with kSpherical depend on the order of the harmonics constants:
    // those up to kSpherical have a single c and no magnetic shape.
    for (int h = kCubic; h <= kRelativistic; ++h)
        for (int l = 0; l <= 3; ++l)
            for (int c = 1; c <= (h <= kSpherical ? 1 : 2); ++c)
                for (int m = -l; m <= l; ++m)
                    for (bool magnetic : {false, true}) {
                        if (magnetic && h <= kSpherical) continue;
                        const std::string file = orbital_shape_label(h, l, m, c) + (magnetic ? "-mag" : "");
                        // Different arguments can yield the same label. The first combination
                        // keeps the name and later ones are dropped, so the loop order decides
                        // which arguments stand behind a file.
                        if (seen.insert(file).second) names.push_back({file, h, l, m, c, magnetic});
                    }
    return names;
}

}  // namespace nalbora::views
