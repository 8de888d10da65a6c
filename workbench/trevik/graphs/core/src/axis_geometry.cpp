#include "trevik/graphs/axis_geometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "fenwic/numeric.h"
#include "lorvex/conversions.h"

namespace trevik {

using fenwic::NINT;

namespace {

constexpr double kPi = 3.141592653589793;
// Page coordinates are held well inside the int range, so that sums and
// differences of a few of them never overflow.
constexpr double kCoordinateLimit = 1 << 29;

int Coordinate(double value) {
    if (std::isnan(value)) return 0;
    return NINT(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

CPoint Add(CPoint a, CPoint b) { return {Coordinate(double(a.x) + b.x), Coordinate(double(a.y) + b.y)}; }
CPoint Sub(CPoint a, CPoint b) { return {Coordinate(double(a.x) - b.x), Coordinate(double(a.y) - b.y)}; }
CPoint Neg(CPoint a) { return {-a.x, -a.y}; }
double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Distance(CPoint a, CPoint b) { return Length(double(a.x) - b.x, double(a.y) - b.y); }

// The fraction of the scale at which a value lies; 0 on an empty scale.
double ScaleFraction(const AxisData& axis, double value) {
    const double range = axis.to - axis.from;
    return range != 0.0 ? (value - axis.from) / range : 0.0;
}

void Resize(AxisTicks& t, std::size_t majors) {
    t.values.assign(majors, 0.0);
    t.major_end1.assign(majors, {});
    t.major_base.assign(majors, {});
    t.major_end2.assign(majors, {});
    t.minor_end1.clear();
    t.minor_base.clear();
    t.minor_end2.clear();
    t.grid_start.clear();
    t.grid_end.clear();
    t.minor_grid_start.clear();
    t.minor_grid_end.clear();
    t.labels.clear();
}

// Marks along a straight axis: base points of the ticks, their ends on the
// outer (+N) and inner sides.
void LineTicks(const AxisData& axis, const PointScale& scale, DPoint outer, AxisTicks& t) {
    const int n = EffectiveMajorCount(axis.major_count);
    const int k = EffectiveMinorCount(axis.minor_count);
    Resize(t, static_cast<std::size_t>(n) + 1);
    const double dx = double(axis.p1.x) - axis.p0.x, dy = double(axis.p1.y) - axis.p0.y;
    const double e = scale(axis.major_length);
    const CPoint out_offset{Coordinate(e * outer.x), Coordinate(e * outer.y)};
    for (int i = 0; i <= n; ++i) {
        double v = i * axis.step + axis.first_tick;
        if (std::fabs(v - axis.first_tick) <= 1e-10) v = axis.first_tick;
        if (std::fabs(v - axis.last_tick) <= 1e-10) v = axis.last_tick;
        const auto at = static_cast<std::size_t>(i);
        t.values[at] = v;
        const double f = ScaleFraction(axis, v);
        const CPoint b{Coordinate(axis.p0.x + f * dx), Coordinate(axis.p0.y + f * dy)};
        t.major_base[at] = t.major_end1[at] = t.major_end2[at] = b;
        if (!TickInRange(axis, v)) continue;
        if (axis.major_out != 0 && axis.major_in != 0) {
            t.major_end1[at] = Add(b, out_offset);
            t.major_end2[at] = Add(b, Neg(out_offset));
        } else if (axis.major_out != 0) {
            t.major_end2[at] = Add(b, out_offset);
        } else if (axis.major_in != 0) {
            t.major_end2[at] = Add(b, Neg(out_offset));
        }
    }
    // Minor ticks need a major interval to divide.
    if (n < 1 || k < 1) return;
    const double range = axis.to - axis.from;
    const double spacing = t.values[1] - t.values[0];
    const double e_minor = scale(axis.minor_percent * axis.major_length / 100.0);
    const CPoint minor_out{Coordinate(e_minor * outer.x), Coordinate(e_minor * outer.y)};
    const bool out = axis.major_out != 0 || axis.minor_out != 0;
    const bool in = axis.major_in != 0 || axis.minor_in != 0;
    for (int j = 0; j <= k; ++j) {
        CPoint o{0, 0};
        if (range != 0.0) o = {Coordinate(j * (spacing * dx / range / k)), Coordinate(j * (spacing * dy / range / k))};
        CPoint end1 = o, end2 = o;
        if (out && in) {
            end1 = Add(o, minor_out);
            end2 = Add(o, Neg(minor_out));
        } else if (out) {
            end2 = Add(o, minor_out);
        } else if (in) {
            end2 = Add(o, Neg(minor_out));
        }
        t.minor_base.push_back(o);
        t.minor_end1.push_back(end1);
        t.minor_end2.push_back(end2);
    }
}

DPoint Normal(const AxisData& axis) {
    const double dx = double(axis.p1.x) - axis.p0.x, dy = double(axis.p1.y) - axis.p0.y;
    const double length = Length(dx, dy);
    if (length <= 0.0) return {0.0, 0.0};
    return {-dy / length, dx / length};
}

bool OuterIsPlusNormal(int orientation) {
    return orientation == kBottom || orientation == kRight || orientation == kHorizontal || orientation == kCustom;
}

}  // namespace

int PointScale::operator()(double points) const { return Coordinate(points * units_per_point); }

bool TickInRange(const AxisData& axis, double v) {
    if (axis.from < axis.to) return !(v < axis.first_tick || v < axis.from || v > axis.last_tick || v > axis.to);
    if (axis.from > axis.to) return !(v > axis.first_tick || v > axis.from || v < axis.last_tick || v < axis.to);
    return v == axis.from;
}

// ---- cartesian -----------------------------------------------------------

bool ComputeCartesianEndPoints(AxisData& axis, const CRect& r, const AxisData* argument, const AxisData* function) {
    if (argument != nullptr && function != nullptr) {
        const bool both_vertical = IsVerticalOrientation(argument->orientation) && IsVerticalOrientation(function->orientation);
        const bool both_horizontal =
            IsHorizontalOrientation(argument->orientation) && IsHorizontalOrientation(function->orientation);
        if (both_vertical || both_horizontal) return false;
    }
    const AxisData* horizontal = nullptr;
    const AxisData* vertical = nullptr;
    for (const AxisData* a : {argument, function}) {
        if (a == nullptr) continue;
        if (IsHorizontalOrientation(a->orientation)) horizontal = a;
        if (IsVerticalOrientation(a->orientation)) vertical = a;
    }
    double x_min = 0.0, x_span = 100.0, y_min = 0.0, y_span = 100.0;
    // A scale without extent gives no position: that coordinate stays in %.
    const auto scale_of = [](const AxisData* a, double& low, double& span) {
        if (a == nullptr || a->to == a->from) return;
        low = a->from;
        span = a->to - a->from;
    };
    if (axis.pos_units == 1) {
        if (axis.orientation == kVertical || axis.orientation == kCustom) scale_of(horizontal, x_min, x_span);
        if (axis.orientation == kHorizontal || axis.orientation == kCustom) scale_of(vertical, y_min, y_span);
    }
    const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    axis.p0 = {Coordinate(r.left + (axis.start.x - x_min) * w / x_span), Coordinate(r.bottom - (axis.start.y - y_min) * h / y_span)};
    axis.p1 = {Coordinate(r.left + (axis.end.x - x_min) * w / x_span), Coordinate(r.bottom - (axis.end.y - y_min) * h / y_span)};
    return true;
}

DPoint CartesianOuterNormal(const AxisData& axis) {
    const DPoint n = Normal(axis);
    return OuterIsPlusNormal(axis.orientation) ? n : DPoint{-n.x, -n.y};
}

void ComputeCartesianTicks(const AxisData& axis, const PointScale& scale, AxisTicks& ticks) {
    LineTicks(axis, scale, CartesianOuterNormal(axis), ticks);
}

void ComputeCartesianGrid(const AxisData& axis, const CRect& r, AxisTicks& t) {
    t.grid_start.clear();
    t.grid_end.clear();
    t.minor_grid_start.clear();
    t.minor_grid_end.clear();
    if (axis.orientation == kCustom) return;
    const bool vertical = IsVerticalOrientation(axis.orientation);
    for (const CPoint& b : t.major_base) {
        const CPoint a = Sub(b, axis.p0);
        t.grid_start.push_back({Coordinate(double(r.left) + a.x), Coordinate(double(r.bottom) + a.y)});
        t.grid_end.push_back(vertical ? CPoint{Coordinate(double(r.right) + a.x), Coordinate(double(r.bottom) + a.y)}
                                      : CPoint{Coordinate(double(r.left) + a.x), Coordinate(double(r.top) + a.y)});
    }
    for (const CPoint& o : t.minor_base) {
        const CPoint d = t.minor_base.empty() ? o : Sub(o, t.minor_base.front());
        t.minor_grid_start.push_back(d);
        t.minor_grid_end.push_back(d);
    }
}

DPoint CartesianLabelDirection(const AxisData& axis) {
    const DPoint outer = CartesianOuterNormal(axis);
    const DPoint inner{-outer.x, -outer.y};
    if (axis.labels_out != 0 && axis.labels_in != 0) {
        const bool inner_wins = axis.orientation == kLeft || axis.orientation == kTop || axis.orientation == kVertical;
        return inner_wins ? inner : outer;
    }
    return axis.labels_in != 0 ? inner : outer;
}

// ---- polar ---------------------------------------------------------------

CRect ComputePolarCircle(AxisData& axis, const CRect& r, const AxisData* argument, const AxisData* function) {
    const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    const double s = std::min(w, h);
    axis.center_units = {Coordinate(r.left + w * axis.center.x / 100.0), Coordinate(r.bottom - h * axis.center.y / 100.0)};
    if (axis.pos_units == 1) {
        const AxisData* a = argument != nullptr ? argument : &axis;
        const int r_a = Coordinate(a->radius / 100.0 * s);
        const double span = function != nullptr ? function->to - function->from : 0.0;
        axis.radius_units = span != 0.0 ? std::abs(Coordinate(r_a * axis.radius / span)) : std::abs(r_a);
    } else {
        axis.radius_units = Coordinate(axis.radius / 100.0 * s);
    }
    const int c = axis.radius_units;
    return CRect{axis.center_units.x - c, axis.center_units.y - c, axis.center_units.x + c, axis.center_units.y + c};
}

void ComputePolarTicks(const AxisData& axis, const PointScale& scale, AxisTicks& t) {
    const int n = EffectiveMajorCount(axis.major_count);
    const int k = EffectiveMinorCount(axis.minor_count);
    // A turn without intervals has no ticks: only the circle is drawn.
    if (n < 1) {
        Resize(t, 0);
        return;
    }
    Resize(t, static_cast<std::size_t>(n) + 1);
    const double step = axis.period / n;
    const double sigma = axis.direction == 1 ? -1.0 : 1.0;
    const double delta = 2 * kPi / n;
    const double s0 = -axis.start_angle * kPi / 180.0;
    const double radius = axis.radius_units;
    const CPoint c = axis.center_units;
    const auto mark = [&](double a, double length, int out, int in, CPoint& end1, CPoint& base, CPoint& end2) {
        base = {Coordinate(c.x + radius * std::cos(a)), Coordinate(c.y + radius * std::sin(a))};
        const CPoint offset{Coordinate(length * std::cos(a)), Coordinate(length * std::sin(a))};
        end1 = end2 = base;
        if (out != 0 && in != 0) {
            end1 = Sub(base, offset);
            end2 = Add(base, offset);
        } else if (out != 0) {
            end2 = Add(base, offset);
        } else if (in != 0) {
            end2 = Sub(base, offset);
        }
    };
    const double e = scale(axis.major_length);
    for (int i = 0; i <= n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        t.values[at] = i * step;
        mark(i * sigma * delta + s0, e, axis.major_out, axis.major_in, t.major_end1[at], t.major_base[at], t.major_end2[at]);
    }
    if (k < 1) return;
    const double e_minor = scale(axis.minor_percent * axis.major_length / 100.0);
    const std::size_t count = static_cast<std::size_t>(k + 1) * static_cast<std::size_t>(n + 1);
    t.minor_end1.assign(count, {});
    t.minor_base.assign(count, {});
    t.minor_end2.assign(count, {});
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= k; ++j) {
            const auto at = static_cast<std::size_t>(j + (k + 1) * i);
            mark(i * sigma * delta + s0 + j * sigma * (delta / k), e_minor, axis.minor_out, axis.minor_in, t.minor_end1[at],
                 t.minor_base[at], t.minor_end2[at]);
        }
}

// ---- radial --------------------------------------------------------------

void ComputeRadialEndPoints(AxisData& axis, const AxisData& angle_axis) {
    axis.p0 = angle_axis.center_units;
    const double rho = angle_axis.radius_units;
    double a = axis.angle;
    if (axis.pos_units == 1) {
        // A turn of no value leaves the angle where it is.
        if (angle_axis.period != 0.0) a = a * 360.0 / angle_axis.period;
        a = angle_axis.direction == 1 ? a + angle_axis.start_angle : angle_axis.start_angle - a;
    }
    const double theta = a * kPi / 180.0;
    axis.p1 = {Coordinate(axis.p0.x + std::cos(theta) * rho), Coordinate(axis.p0.y - std::sin(theta) * rho)};
}

void ComputeRadialTicks(const AxisData& axis, const PointScale& scale, AxisTicks& ticks) {
    LineTicks(axis, scale, Normal(axis), ticks);
}

void ComputeRadialGrid(const AxisData& axis, AxisTicks& t) {
    t.grid_start.clear();
    t.grid_end.clear();
    t.minor_grid_start.clear();
    t.minor_grid_end.clear();
    for (const CPoint& b : t.major_base) {
        const int rho = Coordinate(Distance(b, axis.p0));
        t.grid_start.push_back(Sub(axis.p0, {rho, rho}));
        t.grid_end.push_back(Add(axis.p0, {rho, rho}));
    }
    for (const CPoint& o : t.minor_base) {
        const int rho = Coordinate(Distance(o, t.minor_base.front()));
        t.minor_grid_start.push_back({rho, rho});
        t.minor_grid_end.push_back({rho, rho});
    }
}

DPoint RadialLabelDirection(const AxisData& axis) {
    const DPoint n = Normal(axis);
    if (axis.labels_out != 0) return n;
    return {-n.x, -n.y};
}

// ---- labels --------------------------------------------------------------

namespace {

// The fewest decimals (0..17) that write every value to within a millionth
// of the ticks' spacing: 0.30000000000000004 on a step of 0.1 needs one.
int DecimalsNeeded(const std::vector<double>& values, double spacing) {
    const double tolerance = 1e-6 * spacing;
    for (int d = 0; d < 17; ++d) {
        const double unit = std::pow(10.0, -d);
        bool fits = true;
        for (double v : values) fits = fits && std::fabs(v - std::round(v / unit) * unit) <= tolerance;
        if (fits) return d;
    }
    return 17;
}

std::string Written(double value, std::chars_format format, int precision) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

void FormatTickLabels(const AxisData& axis, AxisTicks& t) {
    const std::size_t count = t.values.size();
    t.labels.assign(count, std::string());
    // Which ticks get a text.  Without marks a tick past a straight axis's
    // end has none either: a 1-2-5 step leaves intervals of the count
    // beyond the range.
    const bool no_marks = axis.major_out == 0 && axis.major_in == 0;
    std::vector<bool> labelled(count);
    for (std::size_t i = 0; i < count; ++i)
        labelled[i] = no_marks ? axis.kind == kPolarAxis || TickInRange(axis, t.values[i]) : t.has_mark(i);
    // A tick that sums to zero but for rounding (-1.2 + 3 x 0.4) is zero:
    // its rounding must not turn every label into an exponent.  The size of
    // the labelled values decides between decimals and exponents.
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (labelled[i]) largest = std::max(largest, std::fabs(t.values[i]));
    std::vector<double> values = t.values;
    for (double& v : values)
        if (std::fabs(v) <= 1e-10 * largest) v = 0.0;
    // The spacing of the ticks decides how many digits a label needs: no
    // more than tell one tick from the next, whatever rounding noise the
    // values carry.
    double spacing = std::fabs(axis.step);
    for (std::size_t i = 1; i < count; ++i)
        if (const double gap = std::fabs(values[i] - values[i - 1]); gap > 0) spacing = std::min(spacing, gap);
    if (!(spacing > 0) || !std::isfinite(spacing)) spacing = largest > 0 ? largest : 1.0;
    const int decimals = DecimalsNeeded(values, spacing);
    // Very small or very large numbers take an exponent, each mantissa with
    // the digits down to the place the spacing needs (1.5e-07, 2e-07).
    const bool exponents = largest > 0 && (largest < 1e-3 || largest >= 1e7);
    for (std::size_t i = 0; i < count; ++i) {
        if (!labelled[i]) continue;
        std::string& text = t.labels[i];
        const double v = values[i];
        if (v == 0.0) {
            text = exponents || decimals == 0 ? "0" : Written(0.0, std::chars_format::fixed, decimals);
        } else if (exponents) {
            const int power = static_cast<int>(std::floor(std::log10(std::fabs(v)) + 1e-9));
            text = Written(v, std::chars_format::scientific, std::clamp(power + decimals, 0, 16));
            // A mantissa of the next decade ends in zeros the others do not
            // carry ("1.0e-07" beside "9e-08"): they go.
            if (const std::size_t e = text.find('e'), point = text.find('.'); point != std::string::npos && point < e) {
                std::size_t end = e;
                while (end > point + 1 && text[end - 1] == '0') --end;
                if (end == point + 1) --end;
                text.erase(end, e - end);
            }
        } else {
            text = Written(v, std::chars_format::fixed, decimals);
        }
    }
}

LabelPlace PlaceTickLabel(const AxisData& axis, const PointScale& scale, CPoint base, double mark, DPoint u, double w,
                          double h) {
    double theta = axis.label_angle * kPi / 180.0;
    if (axis.label_angle_relative != 0) {
        double phi = std::atan2(u.y, u.x);
        if (phi < 0) phi += 2 * kPi;
        theta -= phi;
    }
    LabelPlace place;
    place.escapement = NINT(theta * 180.0 / kPi * 10.0);
    const DPoint hh{-(h / 2) * std::sin(theta), -(h / 2) * std::cos(theta)};
    const DPoint ww{-(w / 2) * std::cos(theta), (w / 2) * std::sin(theta)};
    const auto reach = [&](DPoint v) {
        const double dot = v.x * u.x + v.y * u.y;
        return std::fabs(dot) <= 1e-10 ? 1e14 : (v.x * v.x + v.y * v.y) / std::fabs(dot);
    };
    const double r = std::min(reach(hh), reach(ww));
    const double e = scale(axis.label_offset) + r + mark;
    place.centre = {Coordinate(base.x + e * u.x), Coordinate(base.y + e * u.y)};
    place.origin = {Coordinate(place.centre.x - (w / 2) * std::cos(theta) - (h / 2) * std::sin(theta)),
                    Coordinate(place.centre.y - (h / 2) * std::cos(theta) + (w / 2) * std::sin(theta))};
    return place;
}

CRect GrownExtent(const AxisData& axis, const PointScale& scale, const CRect& line_box) {
    const CRect box{std::min(line_box.left, line_box.right), std::min(line_box.top, line_box.bottom),
                    std::max(line_box.left, line_box.right), std::max(line_box.top, line_box.bottom)};
    const int grow = scale(axis.major_length) + scale(axis.label_offset) + axis.label_extent;
    return CRect{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
}

// ---- click tests -----------------------------------------------------------

bool NearLine(CPoint p, CPoint a, CPoint b, double tolerance) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length = Length(dx, dy);
    if (NINT(length) <= 4) return false;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double along = (px * dx + py * dy) / length;
    // The distance from the line itself, which rounding cannot make
    // negative.
    const double perpendicular = std::fabs(px * dy - py * dx) / length;
    return along > 0 && along < length && perpendicular <= tolerance && tolerance < Distance(p, a) &&
           tolerance < Distance(p, b);
}

}  // namespace trevik
