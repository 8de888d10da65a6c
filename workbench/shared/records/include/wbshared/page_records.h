// What the workbenches' builders of hand-over records share: how a build is
// refused, how numbers become cell texts, the size limit of a table, the
// colours they are given, and the writers of the axes, curves and texts of a
// page record.  No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "glemmar/import_objects.h"

namespace wbshared {

using fenwic::COLORREF;

// A build that stops: the message the user sees (empty: a stop without a
// message of the view's own).
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message) : std::runtime_error(message) {}
    const std::string message() const { return what(); }
};

// A record built, or the message of the build that stopped.
template <class R>
struct Built {
    std::unique_ptr<R> record;
    std::string message;
    bool ok() const { return record != nullptr; }
};

template <class R, class F>
Built<R> build_guarded(F body) {
    Built<R> built;
    try {
        built.record = body();
    } catch (const Refusal& refusal) {
        built.record.reset();
        built.message = refusal.message();
    } catch (const std::bad_alloc&) {
        built.record.reset();
        built.message = "Not enough memory to build the data for the scene workbench.";
    }
    return built;
}

// Numbers as the tables show them.
std::string number_text(double value);
std::string integer_text(int value);
// The numbers joined by "," without blanks.
std::string joined_numbers(const double* values, std::size_t count, double factor = 1.0, double shift = 0.0);

// A number typed into an edit; a text that is not one refuses the build
// with `message`.
double read_number(const std::string& text, const std::string& message);
// A whole number typed into an edit.
int read_integer(const std::string& text, const std::string& message);

// The largest table the views hand over: rows times columns cells, each a
// text, checked in 64-bit arithmetic.  A larger table is refused with a
// message that gives its size.
inline constexpr std::int64_t kMaxTableCells = 4'000'000;
void check_table_size(std::int64_t rows, std::int64_t columns, const std::string& what);
// The same for a count of samples or sites the views would compute.
void check_sample_count(std::int64_t count, std::int64_t limit, const std::string& what);

// "table::column".
std::string column_reference(const std::string& table, const std::string& title);

// A data record of `rows` rows (0..rows-1) and `columns` columns.
std::unique_ptr<glemmar::CImportData> new_table(const std::string& name, std::int64_t rows, std::int64_t columns);
void set_column(glemmar::CImportData& table, int column, const std::string& title, int numbers, int role);

// Colours of the customisation and of the named colour list.
struct RgbFraction {
    double red = 0, green = 0, blue = 0;
};
struct ViewPalette {
    COLORREF base_2d = 0;                      // "Black" by default
    std::array<COLORREF, 10> supplementary{};  // "Red" .. "Gray" by default
    RgbFraction base_3d{0.5, 0.5, 0.5};
    RgbFraction background_3d{1, 1, 1};
    std::array<RgbFraction, 10> supplementary_3d{};
    // Named colours of the colour list.
    COLORREF black = 0x000000, white = 0xFFFFFF, gray = 0x808080, red = 0x0000FF, green = 0x00FF00,
             blue = 0xFF0000, magenta = 0xFF00FF, cyan = 0xFFFF00;
    // The defaults of the customisation.
    static ViewPalette defaults();
    COLORREF supplementary_color(int k) const;         // k = 1..; 10 and more give 10
    const RgbFraction& supplementary_rgb(int k) const;
};
RgbFraction rgb_of(COLORREF colour);

// One axis of a page record's layer.
struct AxisSpec {
    int role = 1, system = 1;
    std::string title;
    double from = 0, to = 1;
    bool graduated = true;
    int pen = 0;
    COLORREF colour = 0;
    int placement = 2;
    int marker = 0;
    double x1 = 0, y1 = 0, x2 = 100, y2 = 0;
};
void write_axis(glemmar::CImportPage& page, int axis, int layer, int graph, int p, const AxisSpec& spec);

// A curve bound to columns of the table; the style of the views' curves.
struct CurveSpec {
    std::string name;
    std::string table;
    std::string x_title, y_title, z_title;  // z empty: no error-bar column
    COLORREF colour = 0;
    int error_bar_type = 0;
    double error_bar_scale = 1.0;
    COLORREF fill = 0xFFFFFF;
};
void write_curve(glemmar::CImportPage& page, int curve, int layer, int graph, int p, const CurveSpec& spec);

struct TextSpec {
    std::string text;
    double angle = 0, size = 20;
    COLORREF colour = 0;
    std::string font = "Arial";
    double x = 0, y = 0;
};
void write_text(glemmar::CImportPage& page, int text, int graph, int p, const TextSpec& spec);

// A range of no width is widened to one unit, so an axis always spans some
// values.
void widen_empty_range(double& from, double& to);

}  // namespace wbshared
