/*
 * Maps data values to 3D positions on Cartesian, polar and cylinder layers, and fits axis ranges
 * to data. Both mapping functions first sort their arguments onto the axes with ValuesOnAxes.
 * MapPoint then turns them into fractions of the axes and builds a place in the graph, while
 * MapRaw gives a vector that has no origin and keeps lengths in data units.
 */
#include "trevik/graphs3d/layer_maps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fenwic/numeric.h"
#include "trevik/cell_numbers.h"

namespace trevik {

namespace {

// A reversed axis needs no special case: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. An
// axis of no length divides by 1 instead of zero.
double Fraction(const AxisFrame& a, double v) {
    const double span = a.to - a.from;
    return (v - a.from) / (span == 0 ? 1 : span);
}

double Limited(double f, bool clamp) { return clamp ? std::clamp(f, 0.0, 1.0) : f; }

double Length(const P3& a, const P3& b) {
    return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

// cos phi u + sin phi b of an axis.
P3 InPlane(const AxisFrame& a, double phi) {
    const double c = std::cos(phi), s = std::sin(phi);
    return {c * a.u[0] + s * a.b[0], c * a.u[1] + s * a.b[1], c * a.u[2] + s * a.b[2]};
}

// The direction of spherical angles phi (axis 1) and theta (axis 2).
P3 Spherical(const AxisFrame& a1, const AxisFrame& a2, double phi, double theta) {
    const P3 t = InPlane(a2, theta);
    const double d = t[0] * a1.n[0] + t[1] * a1.n[1] + t[2] * a1.n[2];
    // d is the part along the normal of axis 1 and f what remains in its plane. abs catches 1 - d
    // * d falling just below zero by rounding, which would make the root NaN.
    const double f = std::sqrt(std::abs(1 - d * d));
    const P3 e = InPlane(a1, phi);
    return {f * e[0] + d * a1.n[0], f * e[1] + d * a1.n[1], f * e[2] + d * a1.n[2]};
}

}  // namespace

P3 GetGraphOrigin(int kind, const std::array<P3, 8>& c) {
    const auto mid = [](const P3& a, const P3& b) { return P3{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])}; };
    if (kind == kPolarLayer) return mid(c[5], c[3]);
    if (kind == kCylinderLayer) return mid(c[5], c[2]);
    return c[5];
}

// With codes (3, 1, 2) the arguments (7, 1, 2) become (1, 2, 7). A code outside 1 to 3 drops its
// argument, an axis without one keeps 0, and of two equal codes the later wins.
std::array<double, 3> ValuesOnAxes(double a1, double a2, double a3, int c1, int c2, int c3) {
    std::array<double, 3> v{0, 0, 0};
    const double a[3] = {a1, a2, a3};
    const int c[3] = {c1, c2, c3};
    for (int i = 0; i < 3; ++i)
        if (c[i] >= 1 && c[i] <= 3) v[static_cast<std::size_t>(c[i] - 1)] = a[i];
    return v;
}

bool MapPoint(const LayerFrame& L, double a1, double a2, double a3, int c1, int c2, int c3, P3& p, bool clamp) {
    if (L.axes.size() < 3) return false;
    const auto v = ValuesOnAxes(a1, a2, a3, c1, c2, c3);
    const AxisFrame &x = L.axes[0], &y = L.axes[1], &z = L.axes[2];
    const P3& o = L.origin;
    if (L.kind == kCylinderLayer) {
        // Angles are not clamped because a full turn repeats: on an axis from 0 to 360 the value
        // 450 gives 1.25 turns, the same direction as 90.
        const double phi = 2 * std::numbers::pi * Fraction(x, v[0]);
        // A negative radius goes to 0 even without clamp, as it would otherwise land on the
        // opposite side.
        const double rho = Limited(std::max(0.0, Fraction(y, v[1])), clamp) * Length(y.start, y.end);
        const double fv = Limited(Fraction(z, v[2]), clamp);
        const P3 e = InPlane(x, phi);
        for (int i = 0; i < 3; ++i) p[i] = o[i] + rho * e[i] + fv * (z.end[i] - z.start[i]);
        return true;
    }
    if (L.kind == kPolarLayer) {
        const double phi = 2 * std::numbers::pi * Fraction(x, v[0]);
        const double theta = 2 * std::numbers::pi * Fraction(y, v[1]);
        const double rho = Limited(std::max(0.0, Fraction(z, v[2])), clamp) * Length(z.start, z.end);
        const P3 e = Spherical(x, y, phi, theta);
        for (int i = 0; i < 3; ++i) p[i] = o[i] + rho * e[i];
        return true;
    }
    const double f[3] = {Limited(Fraction(x, v[0]), clamp), Limited(Fraction(y, v[1]), clamp),
                         Limited(Fraction(z, v[2]), clamp)};
    for (int i = 0; i < 3; ++i)
        p[i] = o[i] + f[0] * (x.end[i] - x.start[i]) + f[1] * (y.end[i] - y.start[i]) + f[2] * (z.end[i] - z.start[i]);
    return true;
}

// Only angles are read through their axes, so a Cartesian layer needs no axes at all. A false
// return leaves p alone.
bool MapRaw(const LayerFrame& L, double a1, double a2, double a3, int c1, int c2, int c3, P3& p) {
    const auto v = ValuesOnAxes(a1, a2, a3, c1, c2, c3);
    if (L.kind == kCylinderLayer) {
        if (L.axes.empty()) return false;
        const P3 e = InPlane(L.axes[0], 2 * std::numbers::pi * Fraction(L.axes[0], v[0]));
        const double rho = std::max(0.0, v[1]);
        p = {rho * e[0], rho * e[1], rho * e[2] + v[2]};
        return true;
    }
    if (L.kind == kPolarLayer) {
        if (L.axes.size() < 2) return false;
        const double phi = 2 * std::numbers::pi * Fraction(L.axes[0], v[0]);
        const double theta = 2 * std::numbers::pi * Fraction(L.axes[1], v[1]);
        const P3 e = Spherical(L.axes[0], L.axes[1], phi, theta);
        const double rho = std::max(0.0, v[2]);
        p = {rho * e[0], rho * e[1], rho * e[2]};
        return true;
    }
    p = {v[0], v[1], v[2]};
    return true;
}

bool AutoscaleAxes(int kind, const std::vector<std::array<double, 3>>& points, std::array<AxisScale, 3>& axes) {
    std::array<double, 3> low{}, high{};
    bool any = false;
    for (const auto& q : points) {
        if (q[0] == kNoValue || q[1] == kNoValue || q[2] == kNoValue) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], q[k]) : q[k];
            high[k] = any ? std::max(high[k], q[k]) : q[k];
        }
        // Set only after all three axes, because the first point has to seed each of them; set
        // earlier, the later axes would start from the zeros in low and high.
        any = true;
    }
    if (!any) return false;
    for (std::size_t k = 0; k < 3; ++k) {
        double lo = low[k], hi = high[k];
        bool turn = false;
        if (kind == kPolarLayer) {
            if (k < 2) turn = true;
            else lo = 0;
        } else if (kind == kCylinderLayer) {
            if (k == 0) turn = true;
            else if (k == 1) lo = 0;
        }
        if (turn) {
            lo = 0;
            hi = 360;
        } else if (lo == hi) {
            lo -= 1;
            hi += 1;
        }
        AxisScale& a = axes[k];
        // The direction of the axis is kept, so a reversed one gets the high end first. It stays
        // entirely as it was when the new range is at most 1e-7 wide.
        if (a.to >= a.from) {
            a.from = lo;
            a.to = hi;
        } else if (std::abs(hi - lo) > 1e-7) {
            a.from = hi;
            a.to = lo;
        } else {
            continue;
        }
        // Works on the new from and to, so it has to follow the branches above. The interval count
        // is then rebuilt from the step: a span of 10 with step 2 gives 5, and the result is at
        // least 1.
        fenwic::FindOptimalStep(a.from, a.to, a.major, &a.step, &a.first, &a.last);
        const int major = a.step != 0 ? fenwic::NINT(std::abs((a.to - a.from) / a.step)) : 0;
        a.major = major == 0 ? 1 : major;
    }
    return true;
}

}  // namespace trevik
