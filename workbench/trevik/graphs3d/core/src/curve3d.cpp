/*
 * Turns table columns into curves in layer space and gives them out as line strips, polygon tubes,
 * symbols, vector candidates or strip records. BuildCurves runs first and makes one Curve3D per
 * function column; the other functions read those curves without changing them. Points, values and
 * vectors are matched by position, and values and vectors may be empty. The values serve both as
 * colours along a curve and as symbol sizes.
 */
#include "trevik/graphs3d/curve3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "trevik/graphs3d/cross_section.h"

namespace trevik {

namespace {

constexpr Colour kNoColour{-1, -1, -1, -1};

// A curve built in an error mode other than 3 or 4 has no values, so the last test keeps the
// emitters from indexing an empty array once they decide to colour.
bool HasColours(const Curve3D& c, const CurveStyle& style, bool lit) {
    return lit && style.coloured && style.scale.Active() && !c.values.empty();
}

double Length(const P3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A connection counts with every k from 2 (1-based) or, pairwise, the even k.
bool Connected(const CurveStyle& style, std::size_t k) { return !style.pairwise || k % 2 == 1; }

}  // namespace

// Results are gathered in a local vector and moved to out at the end, so a false return leaves the
// caller's curves as they were. The codes name the layer axis of the function value, x and y in
// that order; three zeros mean no mapping.
bool BuildCurves(const ColumnNumbers& a, const ColumnNumbers& f, const ColumnNumbers* e, const LayerFrame& layer,
                 const std::array<int, 3>& codes, std::vector<Curve3D>& out) {
    if (a.width != 2 || f.width < 1 || f.last_row != a.last_row) return false;
    if (codes[0] == 0 && codes[1] == 0 && codes[2] == 0) return false;
    const int mode = ErrorMode(&f, e);
    std::vector<Curve3D> curves(static_cast<std::size_t>(f.width));
    for (int i = 0; i < f.width; ++i) {
        Curve3D& c = curves[static_cast<std::size_t>(i)];
        for (int r = 0; r <= a.last_row; ++r) {
            const double x = a.at(r, 0), y = a.at(r, 1), v = f.at(r, i);
            // Leaving out a row makes the points before and after it neighbours, and pairwise
            // styles pair the kept points, not the table rows.
            if (x == kNoValue || y == kNoValue || v == kNoValue) continue;
            P3 p{};
            if (!MapPoint(layer, v, x, y, codes[0], codes[1], codes[2], p, true)) return false;
            c.points.push_back(p);
            if (mode == 3) c.values.push_back(e->at(r, i));
            if (mode == 4) {
                P3 w{};
                MapRaw(layer, e->at(r, 3 * i + 2), e->at(r, 3 * i), e->at(r, 3 * i + 1), codes[0], codes[1], codes[2], w);
                c.vectors.push_back(w);
                // In vector mode the length of the mapped vector is the scalar used for colour and
                // size.
                c.values.push_back(Length(w));
            }
        }
    }
    out = std::move(curves);
    return true;
}

void EmitCurveLines(const std::vector<Curve3D>& curves, const CurveStyle& style, bool lit, CurveLineSink& sink) {
    if (!style.lines) return;
    for (const Curve3D& c : curves) {
        const bool coloured = HasColours(c, style, lit);
        const auto vertex = [&](std::size_t k) {
            if (coloured) sink.SetColour(style.scale.At(c.values[k]));
            sink.Vertex(c.points[k]);
        };
        if (!style.pairwise) {
            sink.BeginStrip();
            for (std::size_t k = 0; k < c.points.size(); ++k) vertex(k);
            sink.EndStrip();
            continue;
        }
        // Pairs are (0, 1), (2, 3) and so on; of five points the last has no partner and is left
        // out.
        for (std::size_t k = 1; k < c.points.size(); k += 2) {
            sink.BeginStrip();
            vertex(k - 1);
            vertex(k);
            sink.EndStrip();
        }
    }
}

void EmitCurveTubes(const std::vector<Curve3D>& curves, const CurveStyle& style, bool lit, PolygonSink& sink) {
    if (!style.tubes) return;
    // Fewer than ten sides are raised to ten, which also keeps the division below from meeting
    // zero.
    const int stacks = std::max(10, style.stacks);
    const double step = 2 * std::numbers::pi / stacks;
    for (const Curve3D& c : curves) {
        const bool coloured = HasColours(c, style, lit);
        for (std::size_t k = 1; k < c.points.size(); ++k) {
            if (!Connected(style, k)) continue;
            const P3& p = c.points[k - 1];
            const P3& q = c.points[k];
            P3 d{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            const double length = Length(d);
            if (length == 0) continue;
            for (double& x : d) x /= length;
            // u is made perpendicular to d by dividing by a component that is large enough. For d
            // = (0.6, 0.8, 0) it starts as (-1.333, 1, 0), and 0.6 * -1.333 + 0.8 = 0. A segment
            // along z has no such component and takes the x direction.
            P3 u{};
            if (std::abs(d[0]) > 1e-6) u = {-d[1] / d[0], 1, 0};
            else if (std::abs(d[1]) > 1e-6) u = {0, -d[2] / d[1], 1};
            else u = {1, 0, 0};
            const double lu = Length(u);
            for (double& x : u) x /= lu;
            // The cross product completes the frame around the segment. Its length is 1 when d and
            // u are perpendicular unit vectors, and the test below skips a segment where that
            // fails.
            const P3 v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
            if (std::abs(Length(v) - 1) > 1e-6) continue;
            const auto offset = [&](double angle) {
                P3 o{};
                for (int m = 0; m < 3; ++m)
                    o[static_cast<std::size_t>(m)] = (std::sin(angle) * v[static_cast<std::size_t>(m)] +
                                                      std::cos(angle) * u[static_cast<std::size_t>(m)]) *
                                                     style.radius * style.distortion[static_cast<std::size_t>(m)];
                return o;
            };
            const auto unit = [](const P3& o) {
                double l = Length(o);
                if (l == 0) l = 1;
                return P3{o[0] / l, o[1] / l, o[2] / l};
            };
            const auto vertex = [&](const P3& at, const P3& o, std::size_t point) {
                if (lit) sink.Normal(unit(o));
                if (coloured) sink.SetColour(style.scale.At(c.values[point]));
                sink.Vertex({at[0] + o[0], at[1] + o[1], at[2] + o[2]});
            };
            // Each side is a quad that goes along the ring at p and back along the ring at q, so
            // its corners follow the border instead of crossing.
            for (int j = 0; j < stacks; ++j) {
                const P3 oa = offset(j * step), ob = offset((j + 1) * step);
                sink.Begin();
                vertex(p, oa, k - 1);
                vertex(p, ob, k - 1);
                vertex(q, ob, k);
                vertex(q, oa, k);
                sink.End();
            }
        }
    }
}

MarkerPoints CurveSymbols(const std::vector<Curve3D>& curves, const MarkerRules& rules, const ColourScale& scale) {
    MarkerPoints out;
    for (const Curve3D& c : curves) {
        const bool values = !c.values.empty();
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const P3& at = c.points[k];
            if (rules.min_distance > 0 && TooClose(out.positions, at, rules.min_distance)) continue;
            const double v = values ? c.values[k] : 0;
            if (values && rules.threshold != kNoValue && !rules.fixed && v < rules.threshold) continue;
            out.positions.push_back(at);
            P3 size{0, 0, 0};
            if (rules.fixed) size = rules.fixed_size;
            else if (values) {
                // The cap limits the size only: with v = 12, a cap of 10 and a factor of 0.5 the
                // symbol measures 5, while its colour is still taken at 12.
                const double capped = rules.cap != kNoValue ? std::min(v, rules.cap) : v;
                size = {capped * rules.factors[0], capped * rules.factors[1], capped * rules.factors[2]};
            }
            out.sizes.push_back(size);
            out.colours.push_back(values && scale.symbols && scale.Active() ? scale.At(v) : kNoColour);
        }
    }
    return out;
}

std::vector<MarkerCandidate> CurveVectorCandidates(const std::vector<Curve3D>& curves) {
    std::vector<MarkerCandidate> out;
    for (const Curve3D& c : curves)
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            MarkerCandidate m;
            m.at = c.points[k];
            if (k < c.values.size()) m.value = c.values[k];
            if (k < c.vectors.size()) m.vector = c.vectors[k];
            out.push_back(m);
        }
    return out;
}

LineStripData CurveLineStrips(const std::vector<Curve3D>& curves, int rows) {
    LineStripData d;
    d.lines = static_cast<int>(curves.size());
    d.largest = rows;
    for (const Curve3D& c : curves) {
        d.counts.push_back(static_cast<int>(c.points.size()));
        std::vector<LinePoint> points;
        for (const P3& p : c.points) {
            LinePoint lp;
            lp.xyz = p;
            points.push_back(lp);
        }
        d.points.push_back(std::move(points));
    }
    return d;
}

}  // namespace trevik
