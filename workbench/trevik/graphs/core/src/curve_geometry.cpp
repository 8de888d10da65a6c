/*
 * Turns a curve's data into page geometry and fits axis scales to the data. WidenRange gathers the
 * extremes, UsableRange judges them and AdjustScale applies them to an axis; this comes before
 * mapping, because MapToPage reads the scale. MapToPage also needs the layer origin and a clip
 * rectangle, which LayerOrigin, LayerLimits and ClipRect work out. ConnectRows then joins mapped
 * rows into lines and areas, and Interpolate1D supplies spline values between data points. Page y
 * grows downward throughout.
 */
#include "trevik/graphs/curve_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fenwic/numeric.h"
#include "numkernels/spline_interpolation.h"
#include "trevik/cell_numbers.h"

namespace trevik {

using fenwic::NINT;

namespace {

constexpr double kPi = 3.141592653589793;

// NINT on doubles: the same rounding without the trip through int, so
// that sums of far-away points cannot overflow before they are clamped.
double Round(double x) {
    if (std::isnan(x)) return 0.0;
    double r = std::trunc(x);
    // Exact halves go toward zero: 2.5 gives 2 and -2.5 gives -2, while 2.6 gives 3.
    if (x - r > 0.5 && x > 0) r += 1.0;
    if (x - r < -0.5 && x < 0) r -= 1.0;
    return r;
}

// The share is 0 at from and 1 at to, and is not limited to that span. Decreasing scales work too:
// on 10 to 0 the value 2.5 lies at -7.5 / -10 = 0.75. A scale of no extent gives 0.
double Fraction(const AxisData& axis, double value) {
    const double range = axis.to - axis.from;
    return range != 0.0 ? (value - axis.from) / range : 0.0;
}

// A value beyond the range lands one unit past the edge, so that it differs from a point on the
// border: between 1000 and 9000, 12000 becomes 9001. The comparisons have to precede the cast,
// since a far-away double does not fit an int.
int Clamp(double value, int low, int high) {
    if (value < low) return low - 1;
    if (value > high) return high + 1;
    return static_cast<int>(value);
}

}  // namespace

// The match is exact. NaN equals nothing, so WidenRange tests for finite values separately.
bool IsNoValue(double value) { return value == kNoValue; }

// Kind 2 passes without a look at the axes. For kind 1 a true result also promises that both axes
// exist, which LayerOrigin relies on when it dereferences them. An axis that is neither vertical
// nor horizontal passes with any partner.
bool AreAxesOrthogonal(const LayerAxes& axes) {
    if (axes.layer_kind == 2) return true;
    if (axes.layer_kind != 1 || axes.argument == nullptr || axes.function == nullptr) return false;
    const int a = axes.argument->orientation, f = axes.function->orientation;
    if (IsVerticalOrientation(a) && IsVerticalOrientation(f)) return false;
    if (IsHorizontalOrientation(a) && IsHorizontalOrientation(f)) return false;
    return true;
}

// The origin is the foot of the perpendicular from the start of the argument axis onto the line of
// the function axis. With a start at (1000,5000) and a function axis from (3000,9000) to
// (3000,1000), o is 32e6 / 64e6 = 0.5 and the origin is (3000,5000).
CPoint LayerOrigin(const LayerAxes& axes) {
    if (axes.layer_kind != 1 || !AreAxesOrthogonal(axes)) return {};
    const AxisData& s = *axes.argument;
    const AxisData& r = *axes.function;
    const double rsx = double(r.p0.x) - s.p0.x, rsy = double(r.p0.y) - s.p0.y;
    const double drx = double(r.p1.x) - r.p0.x, dry = double(r.p1.y) - r.p0.y;
    const double len2 = drx * drx + dry * dry;
    // A function axis of no length crosses where it stands.
    const double o = len2 > 0 ? -(rsx * drx + rsy * dry) / len2 : 0.0;
    return {static_cast<int>(std::clamp(r.p0.x + Round(drx * o), -1e9, 1e9)),
            static_cast<int>(std::clamp(r.p0.y + Round(dry * o), -1e9, 1e9))};
}

// Each flag fixes one side, and orientation decides which: a vertical axis begins at the bottom, a
// horizontal one at the left. A null axis or one of another orientation sets nothing. The function
// axis is applied last and wins where both would set the same side.
LimitRect LayerLimits(const LayerAxes& axes, bool arg_begin, bool arg_end, bool func_begin, bool func_end) {
    LimitRect limits;
    if (axes.layer_kind != 1) return limits;
    const auto apply = [&](const AxisData* axis, bool begin, bool end) {
        if (axis == nullptr) return;
        if (IsVerticalOrientation(axis->orientation)) {
            if (begin) {
                limits.rect.bottom = axis->p0.y;
                limits.bottom = true;
            }
            if (end) {
                limits.rect.top = axis->p1.y;
                limits.top = true;
            }
        } else if (IsHorizontalOrientation(axis->orientation)) {
            if (begin) {
                limits.rect.left = axis->p0.x;
                limits.left = true;
            }
            if (end) {
                limits.rect.right = axis->p1.x;
                limits.right = true;
            }
        }
    };
    apply(axes.argument, arg_begin, arg_end);
    apply(axes.function, func_begin, func_end);
    return limits;
}

CRect ClipRect(const CRect& visible, const LimitRect& limits) {
    return CRect{limits.left ? limits.rect.left : visible.left, limits.top ? limits.rect.top : visible.top,
                 limits.right ? limits.rect.right : visible.right, limits.bottom ? limits.rect.bottom : visible.bottom};
}

// Without both axes, or with another layer kind, the result is the point (0,0), still clamped to
// the clip rectangle.
CPoint MapToPage(const CurveMapping& m, double x, double y) {
    double px = 0.0, py = 0.0;
    const AxisData* a = m.axes.argument;
    const AxisData* f = m.axes.function;
    if (m.axes.layer_kind == 1 && a != nullptr && f != nullptr) {
        const auto on_axis = [&](const AxisData& axis, double value, double& ox, double& oy) {
            // A missing coordinate sits on the origin, so that the sum below leaves only the other
            // axis's point.
            if (IsNoValue(value)) {
                ox = m.origin.x;
                oy = m.origin.y;
                return;
            }
            const double u = Fraction(axis, value);
            ox = axis.p0.x + Round((double(axis.p1.x) - axis.p0.x) * u);
            oy = axis.p0.y + Round((double(axis.p1.y) - axis.p0.y) * u);
        };
        double ax, ay, fx, fy;
        on_axis(*a, x, ax, ay);
        on_axis(*f, y, fx, fy);
        // Both axis points include the origin, so it is taken off once: (3000,9000) and
        // (1000,5000) with origin (1000,9000) give (3000,5000).
        px = ax + fx - m.origin.x;
        py = ay + fy - m.origin.y;
    } else if (m.axes.layer_kind == 2 && a != nullptr && f != nullptr) {
        double theta = 0.0;
        if (!IsNoValue(x)) {
            const double t = a->period != 0.0 ? x / a->period : 0.0;
            const double s = a->start_angle / 360.0;
            // A growing theta turns clockwise on the page. With period 60 and start angle 90, x =
            // 0 points up and x = 15 gives 0.25 - 0.25 = 0, which points right. Directions other
            // than 0 and 1 leave theta at 0.
            if (a->direction == 0) theta = 2 * kPi * (t - s);
            else if (a->direction == 1) theta = 2 * kPi * (-t - s);
        }
        // Values below the start of the scale collapse to the centre; a negative radius would put
        // them on the opposite side. Values past its end go beyond the circle.
        double r = IsNoValue(y) ? 0.0 : std::max(Fraction(*f, y), 0.0);
        px = a->center_units.x + Round(std::cos(theta) * a->radius_units * r);
        py = a->center_units.y + Round(std::sin(theta) * a->radius_units * r);
    }
    return {Clamp(px, m.clip.left, m.clip.right), Clamp(py, m.clip.top, m.clip.bottom)};
}

// An area is a quadrilateral listed round its edge: along the curve to the next row, then back
// along the base. A single row gives neither line nor area, and an unknown connection gives empty
// shapes.
ConnectionShapes ConnectRows(std::span<const MappedRow> rows, int connection, bool base_shown) {
    ConnectionShapes shapes;
    if (rows.empty()) return shapes;
    switch (connection) {
        case kStraightLines: {
            std::vector<CPoint> line;
            line.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                line.push_back(rows[i].point);
                if (base_shown && i > 0)
                    shapes.areas.push_back({rows[i - 1].point, rows[i].point, rows[i].base, rows[i - 1].base});
            }
            if (line.size() > 1) shapes.lines.push_back(std::move(line));
            break;
        }
        case kStep: {
            // Each value holds from its argument to the next; the riser at
            // the last row is never drawn.
            std::vector<CPoint> line{rows[0].point};
            // Three rows give point 0, corner 1, point 1, corner 2. The first point is already in
            // the line, hence the test for i > 1.
            for (std::size_t i = 1; i < rows.size(); ++i) {
                if (i > 1) line.push_back(rows[i - 1].point);
                line.push_back(rows[i].corner);
                if (base_shown) shapes.areas.push_back({rows[i - 1].point, rows[i].corner, rows[i].base, rows[i - 1].base});
            }
            if (line.size() > 1) shapes.lines.push_back(std::move(line));
            break;
        }
        case kHistogram:
            // Bars appear whether or not a base is shown. The last row only closes the bar before
            // it, so n rows make n - 1 bars.
            shapes.areas_outlined = true;
            for (std::size_t i = 1; i < rows.size(); ++i)
                shapes.areas.push_back({rows[i - 1].point, rows[i].corner, rows[i].base, rows[i - 1].base});
            break;
        default: break;
    }
    return shapes;
}

// Closed shapes go to outline and open ones to strokes; a circle is given by two opposite corners
// of its box with ellipse set. An unknown shape leaves everything empty.
SymbolShapeGeometry SymbolAt(int shape, CPoint c, int g) {
    SymbolShapeGeometry s;
    const int m = c.x, o = c.y;
    const double h = std::sqrt(3.0) * g;
    switch (shape) {
        case kSquare: s.outline = {{m - g, o + g}, {m + g, o + g}, {m + g, o - g}, {m - g, o - g}}; break;
        case kCircle:
            s.ellipse = true;
            s.outline = {{m - g, o + g}, {m + g, o - g}};
            break;
        // An equilateral triangle about c with side h: for g = 100 the tip is 100 above the
        // centre, and the base lies 50 below it from -87 to 87.
        case kUpTriangle: s.outline = {{m + NINT(-h / 2), o + g / 2}, {m + NINT(h / 2), o + g / 2}, {m, o - g}}; break;
        case kDownTriangle: s.outline = {{m, o + g}, {m + NINT(h / 2), o - g / 2}, {m + NINT(-h / 2), o - g / 2}}; break;
        case kRhomb: s.outline = {{m, o + g}, {m + g, o}, {m, o - g}, {m - g, o}}; break;
        case kCross: s.strokes = {{CPoint{m, o + g}, CPoint{m, o - g}}, {CPoint{m + g, o}, CPoint{m - g, o}}}; break;
        case kDiagonalCross:
            s.strokes = {{CPoint{m - g, o + g}, CPoint{m + g, o - g}}, {CPoint{m + g, o + g}, CPoint{m - g, o - g}}};
            break;
        case kStar: {
            // This gives the diagonal arms the length of the upright ones: g = 100 makes d = 71.
            const int d = NINT(std::sqrt(2.0) * g / 2);
            s.strokes = {{CPoint{m, o + g}, CPoint{m, o - g}},
                         {CPoint{m + g, o}, CPoint{m - g, o}},
                         {CPoint{m + d, o + d}, CPoint{m - d, o - d}},
                         {CPoint{m + d, o - d}, CPoint{m - d, o + d}}};
            break;
        }
        default: break;
    }
    return s;
}

// The output is written only on success; a failure leaves values as they were and puts its text in
// problem, if given. When x_in and y_in differ in length, the surplus is ignored. A single
// abscissa outside the points fails the whole call.
bool Interpolate1D(std::span<const double> x_in, std::span<const double> y_in, std::span<const double> at,
                   std::span<double> values, std::string* problem) {
    const std::size_t n = std::min(x_in.size(), y_in.size());
    const auto fail = [&](std::string_view text) {
        if (problem != nullptr) *problem = std::string(text);
        return false;
    };
    if (n == 0 || values.size() < at.size()) return fail("No points to interpolate");
    // The workbench's one spline kernel, on copies (it reorders in place).
    std::vector<double> x(x_in.begin(), x_in.begin() + static_cast<long>(n));
    std::vector<double> y(y_in.begin(), y_in.begin() + static_cast<long>(n));
    std::vector<double> points(at.begin(), at.end()), result(at.size()), coef(2 * n), derivatives(2 * at.size());
    const int knots = static_cast<int>(n), count = static_cast<int>(at.size());
    int status = 0;
    std::array<char, numkernels::SPLINE_TEXT_WIDTH> text{};
    numkernels::INTERPOLATE_1D(x, y, coef, knots, knots, points, result, derivatives, count, count, -1, status, text);
    if (status > 1) return fail(numkernels::TrimmedSplineText(text));
    // One to three points are extrapolated by the kernel; a curve has no
    // abscissa beyond its points.
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    for (double a : at) {
        if (a > *high) return fail(numkernels::SplineStatusText(numkernels::SPLINE_ABOVE_RANGE));
        if (a < *low) return fail(numkernels::SplineStatusText(numkernels::SPLINE_BELOW_RANGE));
    }
    std::copy(result.begin(), result.end(), values.begin());
    return true;
}

std::vector<double> SplineAbscissas(double first, double last, int intervals) {
    const int n = std::max(intervals, 1);
    std::vector<double> at(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k < n; ++k) at[static_cast<std::size_t>(k)] = first + (last - first) / n * k;
    // The end is set directly, because the formula could round past last and Interpolate1D refuses
    // abscissas beyond the points.
    at[static_cast<std::size_t>(n)] = last;
    return at;
}

// The range carries over between calls, so several columns can be gathered into one. It stays
// empty until the first usable value.
void WidenRange(std::optional<std::pair<double, double>>& range, std::span<const double> values) {
    for (double v : values) {
        if (IsNoValue(v) || !std::isfinite(v)) continue;
        if (!range) range = std::make_pair(v, v);
        range->first = std::min(range->first, v);
        range->second = std::max(range->second, v);
    }
}

DataRange UsableRange(const std::optional<std::pair<double, double>>& range) {
    DataRange r;
    if (!range) return r;
    r.low = range->first;
    r.high = range->second;
    // A spread too small to scale is one below 1e-7 of the values' size
    // (rounding noise of one value), not below 1e-7 itself: a column of
    // 4.5e-12 .. 1e-7 has a scale of its own.
    const double size = std::max(std::fabs(r.low), std::fabs(r.high));
    // For 5 and 5.00000001 the spread of 1e-8 is below 5e-7, so the range is refused. The second
    // limit turns down spreads so tiny that the relative test alone could still pass them.
    r.valid = r.high - r.low > 1e-7 * size && r.high - r.low > 1e-290;
    return r;
}

// An unusable range leaves the axis untouched. For a polar turn the period becomes range.high and
// the ticks count from 0; range.low plays no part.
void AdjustScale(AxisData& axis, const DataRange& range, bool polar_turn) {
    if (!range.valid) return;
    double step = 0, first = 0, last = 0;
    double span = 0;
    if (polar_turn) {
        axis.period = range.high;
        fenwic::FindOptimalStep(0.0, range.high, axis.major_count, &step, &first, &last);
        span = std::fabs(axis.period);
    } else {
        // The ends go outward to multiples of a 1-2-5 step, so that the
        // scale starts and ends on a tick a reader can read (and has one at
        // zero when the data straddle it), not at the data's own extremes.
        double low = range.low, high = range.high;
        if (fenwic::RoundScaleOutward(&low, &high, std::max(axis.major_count, 1), &step) == 0) {
            low = range.low;
            high = range.high;
        }
        // The axis keeps its direction. If the ends come out as 0 and 10 with step 2, an axis that
        // ran downward gets from 10, to 0 and step -2.
        if (axis.to >= axis.from) {
            axis.from = low;
            axis.to = high;
        } else {
            axis.from = high;
            axis.to = low;
            step = -step;
        }
        first = axis.from;
        last = axis.to;
        span = std::fabs(axis.to - axis.from);
    }
    axis.step = step;
    axis.first_tick = first;
    axis.last_tick = last;
    // A step of 0 (no intervals asked for) leaves the count as it is, and so
    // does a 1-2-5 step: the count is the most intervals the next range may
    // take (ticks past the end are not drawn), and counting the ones this
    // range took would leave fewer at every new range.
    if (step == 0.0 || std::fabs(step) <= 1e-10 * span) return;
    if (!polar_turn && axis.major_count >= 1) return;
    // A period of 60 with step 5 gives 12 intervals, and a quotient that rounds to 0 still counts
    // as one.
    const double q = span / std::fabs(step);
    int count = NINT(q);
    if (q - count > 0.5) ++count;
    axis.major_count = count == 0 ? 1 : count;
}

}  // namespace trevik
