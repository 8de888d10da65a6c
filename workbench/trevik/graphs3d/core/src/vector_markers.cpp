/*
 * Chooses which candidates become arrows and builds the faces that draw them. VectorMarkers
 * filters the candidates and fills the positions, lengths, colours and rotations side by side, one
 * entry per accepted marker. AddVectorFaces reads these by the same index and scales, turns and
 * shifts a copy of the shape, whose y axis is the arrow's axis.
 */
#include "trevik/graphs3d/vector_markers.h"

#include <cmath>

#include "trevik/scenes/geometry.h"

namespace trevik {

namespace {

constexpr Colour kNoColour{-1, -1, -1, -1};
constexpr std::array<double, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

bool Given(const P3& v) { return v[0] != kNoValue && v[1] != kNoValue && v[2] != kNoValue; }
// Works on magnitude: -2 stays -2, while anything within 1e-7 of zero, negative or not, becomes
// +1e-7.
double AtLeast(double v) { return std::abs(v) <= 1e-7 ? 1e-7 : v; }

// The matrix is stored by columns, so m[0], m[1], m[2] is where the x axis ends up.
P3 Turned(const std::array<double, 9>& m, const P3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

}  // namespace

std::array<double, 9> ArrowRotation(const P3& d) {
    double a1 = 0, a2 = 0;
    VectorToAngles(d[0], d[1], d[2], a1, a2);
    a1 = AtLeast(a1);
    double m = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // A direction along y has no part in the xz plane, and this avoids dividing by zero. Otherwise
    // (3, 0, 4) gives m = 5 and the axis (0.8, 0, -0.6).
    if (m < 1e-15) m = 1;
    // About y x d, the axis that turns y onto d by the polar angle.
    return RotationMatrix(a1, d[2] / m, 0, -d[0] / m);
}

MarkerPoints VectorMarkers(const std::vector<MarkerCandidate>& candidates, const MarkerRules& rules, const ColourScale& scale) {
    MarkerPoints out;
    for (const MarkerCandidate& c : candidates) {
        // Only accepted markers are compared, so earlier candidates win and one dropped by the
        // threshold blocks nobody.
        if (TooClose(out.positions, c.at, rules.min_distance)) continue;
        const bool value = c.value != kNoValue;
        if (value && !rules.fixed && rules.threshold != kNoValue && c.value < rules.threshold) continue;
        out.positions.push_back(c.at);
        double length = rules.length;
        // With length 2, value 5 and cap 3 the arrow is 6 long; without a cap it is 10, and with
        // fixed set it stays 2.
        if (!rules.fixed && value) length *= rules.cap != kNoValue ? std::min(c.value, rules.cap) : c.value;
        out.lengths.push_back(length);
        // The negative channels of kNoColour tell AddVectorFaces to fall back to the shape's
        // colours.
        out.colours.push_back(value && scale.vectors && scale.Active() ? scale.At(c.value) : kNoColour);
        // Stays in force when the chosen normal or vector is missing, leaving the arrow along y.
        std::array<double, 9> rotation = kIdentity;
        if (rules.direction == 1) {
            const Vec3 d = AnglesToVector(AtLeast(rules.angle1), AtLeast(rules.angle2));
            rotation = ArrowRotation({d.x, d.y, d.z});
        } else if (rules.direction == 2 && Given(c.normal)) {
            rotation = ArrowRotation(c.normal);
        } else if (rules.direction == 3 && Given(c.vector)) {
            rotation = ArrowRotation({AtLeast(c.vector[0]), AtLeast(c.vector[1]), AtLeast(c.vector[2])});
        }
        out.rotations.push_back(rotation);
    }
    return out;
}

void AddVectorFaces(const PolygonData& shape, const MarkerPoints& vectors, double fatness, bool own_colours,
                    std::vector<PolygonData>& out) {
    if (shape.faces <= 0 || vectors.positions.empty()) return;
    PolygonData d;
    d.Resize(shape.faces * static_cast<int>(vectors.positions.size()), shape.largest);
    int face = 0;
    for (std::size_t v = 0; v < vectors.positions.size(); ++v) {
        const auto& m = vectors.rotations[v];
        const double L = vectors.lengths[v];
        const P3& at = vectors.positions[v];
        for (int f = 0; f < shape.faces; ++f, ++face) {
            const int count = shape.counts[static_cast<std::size_t>(f)];
            d.counts[static_cast<std::size_t>(face)] = count;
            const auto& n = shape.face_normals[static_cast<std::size_t>(f)];
            // An incomplete normal is passed on unturned, since rotating it would mix its no-value
            // entries into ordinary numbers.
            d.face_normals[static_cast<std::size_t>(face)] = Complete(n) ? Turned(m, n) : n;
            for (int p = 0; p < count; ++p) {
                const auto& q = shape.points[shape.At(f, p)];
                const std::size_t k = d.At(face, p);
                // Scaling comes before turning, so fatness widens the arrow across its own axis
                // whatever its direction. L = 2 and fatness 0.5 take (1, 1, 0) to (1, 2, 0) before
                // the rotation.
                const P3 r = Turned(m, {q[0] * L * fatness, q[1] * L, q[2] * L * fatness});
                d.points[k] = {at[0] + r[0], at[1] + r[1], at[2] + r[2]};
                const auto& pn = shape.point_normals[shape.At(f, p)];
                d.point_normals[k] = Complete(pn) ? Turned(m, pn) : pn;
                const Colour& c = vectors.colours[v];
                d.colours[k] = own_colours && c[0] >= 0 ? c : shape.colours[shape.At(f, p)];
            }
        }
    }
    out.push_back(std::move(d));
}

}  // namespace trevik
