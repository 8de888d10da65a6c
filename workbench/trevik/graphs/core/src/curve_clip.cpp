/*
 * Builds the convex frame of a graph layer as half-planes and cuts curves and filled shapes to it.
 * LayerFrame::Of turns the axes into corner points and these into one plane per edge; the clip
 * methods then go by the sign of nx * x + ny * y - c, where positive means outside. If the axes
 * cannot form a frame, Of returns one without planes, and the clip methods pass their input
 * through uncut while valid() is false.
 */
#include "trevik/graphs/curve_clip.h"

#include <algorithm>
#include <cmath>

namespace trevik {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kGrow = 1.0;  // the clamp puts points one unit outside

struct P2 {
    double x, y;
};

CPoint ToPoint(P2 p) { return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))}; }

}  // namespace

// Kind 1 gives the parallelogram spanned by the two axes, kind 2 a polygon about the circle. A
// missing axis, axes that are not orthogonal, a radius that is not positive and any other kind
// give the frame without planes.
LayerFrame LayerFrame::Of(const LayerAxes& axes, CPoint origin) {
    LayerFrame frame;
    const AxisData* a = axes.argument;
    const AxisData* f = axes.function;
    if (a == nullptr || f == nullptr) return frame;
    std::vector<P2> corners;
    if (axes.layer_kind == 1) {
        if (!AreAxesOrthogonal(axes)) return frame;
        const P2 o{double(origin.x), double(origin.y)};
        const auto at = [&](const CPoint& pa, const CPoint& pf) { return P2{pa.x + pf.x - o.x, pa.y + pf.y - o.y}; };
        corners = {at(a->p0, f->p0), at(a->p1, f->p0), at(a->p1, f->p1), at(a->p0, f->p1)};
    } else if (axes.layer_kind == 2) {
        const double r = a->radius_units;
        if (!(r > 0)) return frame;
        // A polygon round the disc: its sides touch the circle.
        constexpr int kSides = 96;
        // Corners stand further out and at half steps, so that the middle of each side lies at
        // radius r: for r = 5000 the corners are about 2.7 units beyond the circle.
        const double reach = r / std::cos(kPi / kSides);
        for (int k = 0; k < kSides; ++k) {
            const double t = 2 * kPi * (k + 0.5) / kSides;
            corners.push_back({a->center_units.x + reach * std::cos(t), a->center_units.y + reach * std::sin(t)});
        }
    } else {
        return frame;
    }
    double cx = 0, cy = 0;
    for (const P2& c : corners) {
        cx += c.x / corners.size();
        cy += c.y / corners.size();
    }
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const P2 p = corners[i], q = corners[(i + 1) % corners.size()];
        double nx = q.y - p.y, ny = p.x - q.x;
        const double length = std::hypot(nx, ny);
        // An axis of no length leaves no frame to clip to.
        if (length == 0) return LayerFrame{};
        nx /= length;
        ny /= length;
        double c = nx * p.x + ny * p.y;
        // The corners may run either way round, so the normal is turned until the centre is on its
        // negative side. The edge (0,0)-(10,0) with its centre at (5,5) gets the normal (0,-1) and
        // c = 0, which after growing admits y down to -1.
        if (nx * cx + ny * cy > c) {
            nx = -nx;
            ny = -ny;
            c = -c;
        }
        if (nx * cx + ny * cy >= c) return LayerFrame{};  // the centre lies on an edge: no area
        frame.planes_.push_back({nx, ny, c + kGrow});
    }
    return frame;
}

// The border counts as inside, and without planes every point does.
bool LayerFrame::Inside(CPoint p) const {
    for (const Plane& h : planes_)
        if (h.nx * p.x + h.ny * p.y > h.c) return false;
    return true;
}

bool LayerFrame::Contains(const CRect& box) const {
    return Inside({box.left, box.top}) && Inside({box.right, box.top}) && Inside({box.right, box.bottom}) &&
           Inside({box.left, box.bottom});
}

std::vector<std::vector<CPoint>> LayerFrame::ClipPolyline(std::span<const CPoint> line) const {
    std::vector<std::vector<CPoint>> pieces;
    if (!valid()) {
        if (line.size() > 1) pieces.emplace_back(line.begin(), line.end());
        return pieces;
    }
    std::vector<CPoint> current;
    const auto flush = [&] {
        if (current.size() > 1) pieces.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const P2 p{double(line[i].x), double(line[i].y)}, q{double(line[i + 1].x), double(line[i + 1].y)};
        // The segment's part inside every half-plane.
        double t0 = 0.0, t1 = 1.0;
        for (const Plane& h : planes_) {
            const double dp = h.nx * p.x + h.ny * p.y - h.c, dq = h.nx * q.x + h.ny * q.y - h.c;
            // Wholly beyond one plane: the reversed interval makes the test below drop the
            // segment.
            if (dp > 0 && dq > 0) {
                t0 = 1.0;
                t1 = 0.0;
                break;
            }
            // The crossing lies at dp / (dp - dq); an entry raises t0 and an exit lowers t1. From
            // (0,0) to (10,0) against x <= 4, dp = -4 and dq = 6 give t1 = 0.4, the point (4,0).
            if (dp > 0) t0 = std::max(t0, dp / (dp - dq));
            else if (dq > 0) t1 = std::min(t1, dp / (dp - dq));
        }
        if (t0 > t1) {
            flush();
            continue;
        }
        const CPoint a = t0 > 0 ? ToPoint({p.x + (q.x - p.x) * t0, p.y + (q.y - p.y) * t0}) : line[i];
        const CPoint b = t1 < 1 ? ToPoint({p.x + (q.x - p.x) * t1, p.y + (q.y - p.y) * t1}) : line[i + 1];
        // Entering anew (cut at the start) begins a new piece.
        if (t0 > 0 || current.empty()) {
            // In the other case the end of the previous segment is already the last point, and
            // adding a would repeat it.
            flush();
            current.push_back(a);
        }
        current.push_back(b);
        if (t1 < 1) flush();
    }
    flush();
    return pieces;
}

std::vector<CPoint> LayerFrame::ClipPolygon(std::span<const CPoint> polygon) const {
    if (!valid()) return {polygon.begin(), polygon.end()};
    std::vector<P2> in, out;
    for (const CPoint& c : polygon) in.push_back({double(c.x), double(c.y)});
    // One half-plane after the other (the frame is convex).
    for (const Plane& h : planes_) {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const P2 p = in[i], q = in[(i + 1) % in.size()];
            const double dp = h.nx * p.x + h.ny * p.y - h.c, dq = h.nx * q.x + h.ny * q.y - h.c;
            if (dp <= 0) out.push_back(p);
            // One end is inside and the other outside, so dp and dq differ and the division is
            // defined.
            if ((dp <= 0) != (dq <= 0)) {
                const double t = dp / (dp - dq);
                out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        std::swap(in, out);
        if (in.empty()) break;
    }
    std::vector<CPoint> result;
    for (const P2& p : in) result.push_back(ToPoint(p));
    if (result.size() < 3) result.clear();
    return result;
}

// The first point is not repeated at the end, and a count of zero or less gives no points. Box
// (0,0)-(100,50) with count 4 gives (100,25), (50,50), (0,25) and (50,0).
std::vector<CPoint> EllipseOutline(const CRect& box, int count) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = std::fabs(box.right - box.left) / 2.0, ry = std::fabs(box.bottom - box.top) / 2.0;
    std::vector<CPoint> outline;
    for (int k = 0; k < count; ++k) {
        const double t = 2 * kPi * k / count;
        outline.push_back(ToPoint({cx + rx * std::cos(t), cy + ry * std::sin(t)}));
    }
    return outline;
}

}  // namespace trevik
