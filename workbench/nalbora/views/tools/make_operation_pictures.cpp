// Draws the pictures of the crystal group's operations: for every element
// of the cubic (48) and hexagonal (24) groups, the solid of its system, the
// rotation axis with an arc through the angle, and the centre marked for an
// operation with the inversion; and the bare solids shown while no element
// is selected.  One SVG file per picture, named by the picture's number.
//   make_operation_pictures <output folder>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "harmonics/rotation_data.h"
#include "lorvex/expression.h"
#include "views/group_file.h"

namespace {

using Vec = std::array<double, 3>;

// The defaults describe the unit operation, and they also stand for the bare solid. `identity`
// says only that there is no rotation to draw: with `inversion` set as well, the operation is the
// inversion alone. A rotation combined with the inversion has `identity` false and `inversion`
// true.
struct Operation {
    bool identity = true, inversion = false;
    Vec axis{0, 0, 1};
    double angle = 0;
    std::string kind, axis_text, angle_text;
};

// Strips blanks only, not tabs. An all-blank cell has to return early, because `substr` throws
// when its start is npos.
std::string trimmed(std::string s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// `values` is sized and zeroed before the call. Only a positive error code counts as failure; a
// caller then keeps the defaults it already has.
bool evaluate(const std::string& text, std::vector<double>& values, std::size_t count) {
    values.assign(count, 0.0);
    int error = 0;
    std::string message;
    lorvex::UseCalc(text, values, {}, {}, error, message);
    return error <= 0;
}

// Finds the row whose second column holds the number `k`, compared as text. Rows count from 1,
// which leaves 0 free to mean "not found".
int row_of(const harmonics::RotationTextTable& t, int k) {
    for (int r = 1; r <= harmonics::MAX_GROUP_ELEMENTS; ++r)
        if (trimmed(t.cell(r, 2)) == std::to_string(k)) return r;
    return 0;
}

Operation operation(const harmonics::RotationTextTable& t, int k) {
    Operation op;
    int r = row_of(t, k);
    // Number 0 is the picture without an element, so it keeps the defaults and no axis is drawn.
    if (k == 0 || r == 0) return op;
    op.kind = trimmed(t.cell(r, 1));
    if (op.kind == "I") {
        op.inversion = true;
        return op;
    }
    if (op.kind == "C") {
        op.inversion = true;
        // A "C" row holds two element numbers in column 3 instead of an angle. The second names
        // the row that supplies axis and angle, so `r` moves there while `kind` stays "C". If that
        // row is the unit "U", the inversion alone remains.
        std::istringstream pair(t.cell(r, 3));
        int first = 0, second = 0;
        pair >> first >> second;
        r = row_of(t, second);
        if (r == 0 || trimmed(t.cell(r, 1)) == "U") return op;
    } else if (op.kind == "U") {
        return op;
    }
    // Both texts are kept beside their values because the caption prints them as the table writes
    // them.
    op.axis_text = trimmed(t.cell(r, 4));
    op.angle_text = trimmed(t.cell(r, 3));
    std::vector<double> values;
    if (evaluate(op.axis_text, values, 3)) op.axis = {values[0], values[1], values[2]};
    if (evaluate(op.angle_text, values, 1)) op.angle = values[0];
    // The picture needs a unit axis: its length scales the drawn line and the arc's second
    // direction. (1, 1, 1) becomes about 0.577 in each component.
    const double n = std::sqrt(op.axis[0] * op.axis[0] + op.axis[1] * op.axis[1] + op.axis[2] * op.axis[2]);
    if (n > 0)
        for (double& x : op.axis) x /= n;
    op.identity = false;
    return op;
}

// A cabinet view: x to the right, z up, y into the picture.
std::pair<double, double> project(const Vec& p) {
    // The origin lands on (100, 100), the middle of the 200 by 200 view. SVG's y grows downwards,
    // hence the minus: (0, 0, 1) goes to (100, 48).
    return {100 + 52 * (p[0] - 0.45 * p[1]), 100 - 52 * (p[2] - 0.3 * p[1])};
}

std::string line(const Vec& a, const Vec& b, const char* colour, double width, const char* dash = nullptr) {
    const auto [x1, y1] = project(a);
    const auto [x2, y2] = project(b);
    char text[256];
    std::snprintf(text, sizeof text, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"%.1f\"%s/>\n",
                  x1, y1, x2, y2, colour, width, dash != nullptr ? dash : "");
    return text;
}

std::string solid(bool cubic) {
    std::string svg;
    if (cubic) {
        // Each direction `a` has four parallel edges, one per sign pair of the other two
        // coordinates, giving the 12 edges of a cube from -1 to 1.
        for (int a = 0; a < 3; ++a)
            for (int s1 : {-1, 1})
                for (int s2 : {-1, 1}) {
                    Vec p{0, 0, 0}, q{0, 0, 0};
                    const int b = (a + 1) % 3, c = (a + 2) % 3;
                    p[static_cast<std::size_t>(a)] = -1, q[static_cast<std::size_t>(a)] = 1;
                    p[static_cast<std::size_t>(b)] = q[static_cast<std::size_t>(b)] = s1;
                    p[static_cast<std::size_t>(c)] = q[static_cast<std::size_t>(c)] = s2;
                    svg += line(p, q, "#404040", 1.2);
                }
        return svg;
    }
    // Each pass draws a bottom edge, a top edge and one upright, 18 lines in all. At k = 5 the end
    // angle is a full turn, which closes the ring.
    for (int k = 0; k < 6; ++k) {
        const double a0 = std::numbers::pi * k / 3, a1 = std::numbers::pi * (k + 1) / 3;
        for (double z : {-0.8, 0.8}) svg += line({std::cos(a0), std::sin(a0), z}, {std::cos(a1), std::sin(a1), z}, "#404040", 1.2);
        svg += line({std::cos(a0), std::sin(a0), -0.8}, {std::cos(a0), std::sin(a0), 0.8}, "#404040", 1.2);
    }
    return svg;
}

std::string picture(bool cubic, int k, const Operation& op) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 200\">\n"
                      "<rect width=\"200\" height=\"200\" fill=\"white\"/>\n";
    svg += solid(cubic);
    if (!op.identity) {
        const Vec a = op.axis;
        svg += line({-1.6 * a[0], -1.6 * a[1], -1.6 * a[2]}, {1.6 * a[0], 1.6 * a[1], 1.6 * a[2]}, "#c00000", 2.2);
        // An arc around the axis near its tip through the angle, with a head.
        Vec u = std::fabs(a[2]) < 0.9 ? Vec{-a[1], a[0], 0} : Vec{1, 0, 0};
        // This length is never zero: with |a[2]| below 0.9, the other two components of a unit
        // axis cannot both vanish.
        const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u) x /= nu;
        // The cross product of `a` and `u`, so a growing angle turns counter-clockwise seen from
        // the axis tip. For the z axis, `u` is x and `v` is y.
        const Vec v{a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
        // A negative angle is drawn as the equal positive turn, so the arc keeps one sense: -π/2
        // becomes 3π/2.
        const double angle = op.angle > 0 ? op.angle : 2 * std::numbers::pi + op.angle;
        const int steps = 24;
        std::string points;
        Vec last{};
        // The bound is inclusive: 25 points make 24 segments, and the last one lies exactly at the
        // full angle, where the head goes.
        for (int i = 0; i <= steps; ++i) {
            const double t = angle * i / steps;
            Vec p;
            for (std::size_t c = 0; c < 3; ++c) p[c] = 1.3 * a[c] + 0.35 * (u[c] * std::cos(t) + v[c] * std::sin(t));
            const auto [x, y] = project(p);
            char xy[48];
            std::snprintf(xy, sizeof xy, "%.2f,%.2f ", x, y);
            points += xy;
            last = p;
        }
        svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#0040c0\" stroke-width=\"1.6\"/>\n";
        const auto [hx, hy] = project(last);
        char head[120];
        std::snprintf(head, sizeof head, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"#0040c0\"/>\n", hx, hy);
        svg += head;
    }
    // Tested apart from the rotation, so the mark appears with an axis or without one. It sits
    // where `project` puts the origin.
    if (op.inversion)
        svg += "<circle cx=\"100\" cy=\"100\" r=\"5\" fill=\"black\"/>\n"
               "<text x=\"108\" y=\"96\" font-family=\"sans-serif\" font-size=\"12\">I</text>\n";
    std::string caption = k == 0 ? (cubic ? "Cubic system" : "Hexagonal system") : "Element " + std::to_string(k);
    if (!op.identity) caption += ": " + op.angle_text + " about (" + op.axis_text + ")";
    else if (k != 0) caption += op.inversion ? ": inversion" : ": unit";
    // The inversion alone is already named in its caption, so only a rotation gets this suffix.
    if (op.inversion && !op.identity) caption += ", inverted";
    svg += "<text x=\"100\" y=\"192\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"11\">" + caption + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_operation_pictures <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    int written = 0;
    for (bool cubic : {true, false}) {
        harmonics::RotationTextTable table;
        if (cubic) harmonics::LIB_ROTTAB_CUB(table);
        else harmonics::LIB_ROTTAB_HEX(table);
        const std::string system = cubic ? "Cubic" : "Hexagonal";
        // Starts at 0 for the bare solid, so the cubic group gives 49 files and the hexagonal 25.
        for (int k = 0; k <= (cubic ? 48 : 24); ++k) {
            // Both systems write into one folder, so these numbers must differ between them or a
            // later picture would replace an earlier one.
            const int number = nalbora::views::operation_picture(system, k);
            std::ofstream out(folder / ("op" + std::to_string(number) + ".svg"), std::ios::binary);
            out << picture(cubic, k, operation(table, k));
            // A failed open is caught here too, since the stream stays in its failed state.
            // Pictures written before the failure remain in the folder.
            if (!out) {
                std::fprintf(stderr, "make_operation_pictures: cannot write %s\n", (folder / ("op" + std::to_string(number) + ".svg")).c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("make_operation_pictures: %d pictures in %s\n", written, folder.c_str());
    return 0;
}
