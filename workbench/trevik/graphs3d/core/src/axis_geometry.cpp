/*
 * Places an axis on eight given corners of a graph and works out its tick values, tick lines and
 * label positions. A table chosen by axis and graph kind feeds both the list of orientation names
 * and the placement, which turns a code into start, end and normal. These geometric values go into
 * the tick builder, which sends line segments to a sink and returns one frame per major tick; the
 * label step then needs those frames and the text widths. Tick values are computed separately and
 * are used in the builder only to decide which ticks lie in the drawn range.
 */
#include "trevik/graphs3d/axis_geometry.h"

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "lorvex/conversions.h"

namespace trevik {

namespace {

constexpr double kPi = 3.141592653589793;

// A point of the placement table: corner a (b = 0) or the middle of a and b.
struct Pick {
    int a = 0, b = 0;
};
// A normal: corner a minus corner b, or none (0, 0).
struct Diff {
    int a = 0, b = 0;
};
// One orientation: the name to show, the code to store and the corners that give start, end and
// normal. Corner numbers count from 1, so 0 is free to mean "not given", both for the second
// corner of a Pick and for a missing normal.
struct Placement {
    const char* text;
    int code;
    Pick s, e;
    Diff n;
    bool keep_end = false;  // "Custom" phi of a cylinder moves the centre only
};

using Table = std::vector<Placement>;

// The switch key is graph kind times 10 plus axis kind, so graph kind 3 with axis kind 4 gives 34
// and the cylinder radial table. Each table must keep "Custom" as its last entry, because
// AxisOrientations drops the last one to leave it out. An unlisted pair gives null, which both
// callers test.
const Table* PlacementTable(int axis_kind, int graph_kind) {
    static const Table kX = {{"Bottom-Far", 1, {6}, {7}, {5, 6}},       {"Bottom-Near", 2, {2}, {3}, {5, 6}},
                             {"Top-Near", 3, {1}, {4}, {5, 6}},         {"Top Far", 4, {5}, {8}, {5, 6}},
                             {"Center", 13, {1, 6}, {3, 8}, {5, 6}},    {"Custom", 20, {3}, {5}, {}}};
    static const Table kZ = {{"Left-Bottom", 5, {6}, {2}, {1, 2}},      {"Right Bottom", 6, {7}, {3}, {1, 2}},
                             {"Left-Top", 7, {5}, {1}, {1, 2}},         {"Right-Top", 8, {8}, {4}, {1, 2}},
                             {"Center", 14, {5, 7}, {1, 3}, {1, 2}},    {"Custom", 20, {3}, {5}, {}}};
    static const Table kY = {{"Left-Far", 9, {6}, {5}, {3, 2}},         {"Left-Near", 10, {2}, {1}, {3, 2}},
                             {"Right-Near", 11, {3}, {4}, {3, 2}},      {"Right-Far", 12, {7}, {8}, {3, 2}},
                             {"Center", 15, {3, 6}, {5, 4}, {3, 2}},    {"Custom", 20, {3}, {5}, {}}};
    static const Table kVertical = {{"Center", 15, {3, 6}, {5, 4}, {3, 2}}, {"Left", 16, {2, 6}, {5, 1}, {3, 2}},
                                    {"Right", 17, {3, 7}, {8, 4}, {3, 2}},  {"Near", 18, {3, 2}, {1, 4}, {3, 2}},
                                    {"Far", 19, {7, 6}, {5, 8}, {3, 2}},    {"Custom", 20, {3}, {5}, {}}};
    static const Table kPolarRadial = {
        {"Left", 1, {2, 8}, {2, 5}, {1, 2}},  {"Right", 2, {2, 8}, {4, 7}, {1, 2}},  {"Near", 3, {2, 8}, {1, 3}, {1, 2}},
        {"Far", 4, {2, 8}, {7, 5}, {1, 2}},   {"Top", 5, {2, 8}, {4, 5}, {3, 2}},    {"Bottom", 6, {2, 8}, {2, 7}, {3, 2}},
        {"Custom", 15, {2, 8}, {2, 5}, {}}};
    static const Table kCylinderRadial = {
        {"Bottom Left", 7, {3, 6}, {2, 6}, {1, 2}},  {"Bottom Right", 8, {3, 6}, {3, 7}, {1, 2}},
        {"Bottom Near", 9, {3, 6}, {2, 3}, {1, 2}},  {"Bottom Far", 10, {3, 6}, {7, 6}, {1, 2}},
        {"Top Left", 11, {5, 4}, {1, 5}, {1, 2}},    {"Top Right", 12, {5, 4}, {4, 8}, {1, 2}},
        {"Top Near", 13, {5, 4}, {1, 4}, {1, 2}},    {"Top Far", 14, {5, 4}, {8, 5}, {1, 2}},
        {"Custom", 15, {5, 4}, {1, 5}, {}}};
    static const Table kPolarPhi = {{"Horizontal", 0, {5, 3}, {4, 7}, {2, 1}}, {"Custom", 5, {5, 3}, {8, 3}, {5, 1}}};
    static const Table kCylinderPhi = {{"Bottom", 3, {6, 3}, {7, 3}, {2, 1}},
                                       {"Top", 4, {5, 4}, {4, 8}, {2, 1}},
                                       {"Custom", 5, {5, 3}, {}, {}, true}};
    static const Table kTheta = {{"Vertical", 2, {5, 3}, {1, 8}, {1, 4}},
                                 {"Vertical, Screen", 1, {5, 3}, {8, 1}, {5, 1}},
                                 {"Custom", 5, {5, 3}, {8, 3}, {5, 1}}};
    switch (graph_kind * 10 + axis_kind) {
    case 11: return &kX;
    case 12: return &kZ;
    case 13: return &kY;
    case 33: return &kVertical;
    case 24: return &kPolarRadial;
    case 34: return &kCylinderRadial;
    case 25: return &kPolarPhi;
    case 35: return &kCylinderPhi;
    case 26: return &kTheta;
    default: return nullptr;
    }
}

// Pick {6} gives corner 6 itself, while {1, 6} gives the point halfway between corners 1 and 6.
P3 At(const std::array<P3, 8>& c, Pick p) {
    const P3& a = c[static_cast<std::size_t>(p.a - 1)];
    if (p.b == 0) return a;
    const P3& b = c[static_cast<std::size_t>(p.b - 1)];
    return {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
}

P3 Add(const P3& a, const P3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 Mul(const P3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Norm(const P3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
P3 Cross(const P3& a, const P3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back as zero instead of causing a division by zero.
P3 Unit(const P3& a) {
    const double n = Norm(a);
    return Mul(a, 1 / (n == 0 ? 1 : n));
}
// The limits may come in either order, so 10 to 0 accepts the same values as 0 to 10. The
// tolerance keeps a tick that rounding has put just outside a limit.
bool Drawn(double v, double first, double last) {
    return v >= std::min(first, last) - 1e-10 && v <= std::max(first, last) + 1e-10;
}

}  // namespace

std::vector<OrientationEntry> AxisOrientations(int axis_kind, int graph_kind, bool no_custom) {
    std::vector<OrientationEntry> out;
    const Table* t = PlacementTable(axis_kind, graph_kind);
    if (t == nullptr) return out;
    for (const Placement& p : *t) out.push_back({p.text, p.code});
    if (no_custom) out.pop_back();
    return out;
}

bool ComputeAxisPlacement(int code, int axis_kind, int graph_kind, const std::array<P3, 8>& c, P3& start, P3& end,
                          P3& normal) {
    const Table* t = PlacementTable(axis_kind, graph_kind);
    if (t == nullptr) return false;
    for (const Placement& p : *t) {
        if (p.code != code) continue;
        start = At(c, p.s);
        // Only the start is written here; end and normal keep what the caller passed in.
        if (p.keep_end) return true;
        end = At(c, p.e);
        // Entries without a normal give the zero vector, which BuildAxisTicks refuses with a
        // message, so a caller has to supply a normal before building ticks for them.
        normal = p.n.a == 0 ? P3{0, 0, 0}
                            : Sub(c[static_cast<std::size_t>(p.n.a - 1)], c[static_cast<std::size_t>(p.n.b - 1)]);
        return true;
    }
    return false;
}

TickValues ComputeTickValues(double from, double to, double step, int major) {
    TickValues out;
    bool negative = false, nonnegative = false, integers = true;
    for (int i = 0; i <= major; ++i) {
        double v = from + i * step;
        // Rounding in i * step can miss the limits by a tiny amount. Snapping to them keeps the
        // end values exact, so they do not print with stray digits.
        if (std::abs(v - from) < 1e-10) v = from;
        if (std::abs(v - to) < 1e-10) v = to;
        out.values.push_back(v);
        (v < 0 ? negative : nonnegative) = true;
        if (std::abs(v - fenwic::NINT(v)) > 1e-10) integers = false;
    }
    std::size_t width = 0;
    for (double v : out.values) {
        std::string text;
        if (integers) lorvex::IntVal_to_CString(text, fenwic::NINT(v));
        else lorvex::DblVal_to_CString(text, v);
        // The width is measured without the minus sign, so that digits are compared with digits.
        width = std::max(width, text.size() - (text[0] == '-' ? 1 : 0));
        out.texts.push_back(text);
    }
    if (integers) return out;
    if (negative) ++width;
    for (std::size_t i = 0; i < out.texts.size(); ++i) {
        std::string& text = out.texts[i];
        // Texts are padded with zeros to equal numbers of digits, with room for the sign only
        // where there is one. With "-0.5" and "0.25" the width is 4, raised to 5 for the sign: the
        // first becomes "-0.50" and the second, allowed 4, stays as it is.
        const std::size_t w = negative && nonnegative && out.values[i] >= 0 ? width - 1 : width;
        // Exponent forms keep their digits.
        if (!text.empty() && text.find('e') == std::string::npos && text.size() < w) text.append(w - text.size(), '0');
    }
    return out;
}

AxisTicks BuildAxisTicks(const AxisTickSettings& a, const std::vector<double>& values, AxisLineSink& sink) {
    AxisTicks out;
    if (a.normal[0] == 0 && a.normal[1] == 0 && a.normal[2] == 0) {
        out.message = "Axis normal not set";
        return out;
    }
    const P3 n = Unit(a.normal);
    const P3 d = Sub(a.end, a.start);
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
        out.message = "Axis start/end points the same";
        return out;
    }
    const P3 u = Unit(d);
    const int K = std::max(0, a.major), m = std::max(0, a.minor);
    const double a1 = a.angle1 * kPi / 180, a2 = a.angle2 * kPi / 180;
    // A tick beyond the end of the values counts as 0, so it is drawn only if the range from first
    // to last includes 0.
    const auto value = [&](int k) { return k < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(k)] : 0.0; };
    out.frames.resize(static_cast<std::size_t>(K + 1));
    // The angle is measured from the axis normal: 0 degrees points the tick along the normal and
    // 90 degrees along the radial direction, which is b for a straight axis and the direction away
    // from the centre for a round one.
    const auto side = [&](const P3& radial, double angle, double length) {
        return Mul(Add(Mul(radial, std::sin(angle)), Mul(n, std::cos(angle))), length);
    };
    if (a.kind != kAxisPhi && a.kind != kAxisTheta) {
        const P3 b = Unit(Cross(n, d));
        out.u = u;
        out.b = b;
        out.n = n;
        sink.Segment(a.start, a.end);
        const P3 t1 = side(b, a1, a.length), t2 = side(b, a2, a.length);
        const P3 m1 = Mul(t1, a.minor_percent / 100), m2 = Mul(t2, a.minor_percent / 100);
        const P3 step = K == 0 ? P3{0, 0, 0} : Mul(d, 1.0 / K);
        // The minor count is the number of intervals between two major ticks, not of ticks. A line
        // of length 10 with 5 major and 2 minor intervals has steps of 2 and 1, hence one minor
        // tick in each gap.
        const P3 minor_step = m == 0 ? P3{0, 0, 0} : Mul(step, 1.0 / m);
        P3 p = a.start;
        for (int k = 0; k <= K; ++k) {
            // The frame is stored before the range test, so ticks that are not drawn have one too
            // and frame k still belongs to value k. Its columns are the two tick vectors, the
            // direction along the axis and the position.
            out.frames[static_cast<std::size_t>(k)] = {t1, t2, u, p};
            if (Drawn(value(k), a.first, a.last)) {
                if (a.first_major) sink.Segment(p, Add(p, t1));
                if (a.second_major) sink.Segment(p, Add(p, t2));
                P3 q = p;
                for (int l = 0; l <= m; ++l) {
                    // Places 0 and m coincide with major ticks, and nothing follows the last major
                    // tick. Being inside the range test, minor ticks appear only if the major tick
                    // before them does.
                    if (l != 0 && l != m && k != K) {
                        if (a.first_minor) sink.Segment(q, Add(q, m1));
                        if (a.second_minor) sink.Segment(q, Add(q, m2));
                    }
                    q = Add(q, minor_step);
                }
            }
            p = Add(p, step);
        }
        return out;
    }
    const P3 w = Mul(Cross(a.normal, d), a.sign);
    out.u = u;
    out.b = Unit(w);
    out.n = n;
    // Doubling a multiple of K * m keeps every tick on a corner of the drawn polygon when both
    // counts are at least 1. With K = 8 and m = 1 the count goes 8, 16, 32, and major tick k sits
    // on corner 4k.
    int segments = K * m;
    if (segments < 1) segments = 1;
    while (segments < 30) segments *= 2;
    std::vector<P3> circle;
    // The start point is the centre, and the end point is where angle 0 lies.
    const auto on_circle = [&](double f) { return Add(Add(a.start, Mul(d, std::cos(f))), Mul(w, std::sin(f))); };
    for (int j = 0; j < segments; ++j) circle.push_back(on_circle(2 * kPi * j / segments));
    sink.Loop(circle);
    // The major ticks divide a full turn, so tick K falls on the place of tick 0 but has its own
    // value and frame.
    const double D = K == 0 ? 0 : 2 * kPi / K;
    for (int k = 0; k <= K; ++k) {
        const double f = k * D;
        const P3 p = on_circle(f);
        const P3 r = Unit(Sub(p, a.start));
        const P3 t1 = side(r, a1, a.length), t2 = side(r, a2, a.length);
        out.frames[static_cast<std::size_t>(k)] = {t1, t2, Unit(Cross(n, r)), p};
        if (!Drawn(value(k), a.first, a.last)) continue;
        if (a.first_major) sink.Segment(p, Add(p, t1));
        if (a.second_major) sink.Segment(p, Add(p, t2));
        for (int l = 0; l <= m; ++l) {
            if (l == 0 || l == m || k == K) continue;
            const P3 q = on_circle(f + l * D / m);
            const P3 rq = Unit(Sub(q, a.start));
            const double minor_length = a.length * a.minor_percent / 100;
            if (a.first_minor) sink.Segment(q, Add(q, side(rq, a1, minor_length)));
            if (a.second_minor) sink.Segment(q, Add(q, side(rq, a2, minor_length)));
        }
    }
    return out;
}

std::vector<LabelFrame> ComputeLabelFrames(const std::vector<TickFrame>& ticks, const std::vector<double>& advances,
                                           double largest_height, double label_size, double label_offset,
                                           bool at_second_ticks) {
    std::vector<LabelFrame> out;
    const double H = largest_height > 0 ? largest_height : 1;
    const double h = label_size, s = h / H;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double w = k < advances.size() ? advances[k] : 0;
        const P3& T = ticks[k][at_second_ticks ? 1 : 0];
        const double length = Norm(T);
        const double g = label_offset + h / 2;
        LabelFrame f;
        // The label's centre lies beyond the tip of the tick by the offset plus half the label
        // height. A tick of zero length gives no direction, so the anchor is then the tick
        // position itself.
        f.anchor = Add(Add(ticks[k][3], T), Mul(T, g / (length == 0 ? 1 : length)));
        f.scale = s;
        // Moves the text back by half its scaled size to centre it. With a largest height of 20, a
        // label size of 5 and an advance of 40, the scale is 0.25 and the offset is (-5, -2.5, 0).
        f.offset = {-s * w / 2, -h / 2, 0};
        out.push_back(f);
    }
    return out;
}

}  // namespace trevik
