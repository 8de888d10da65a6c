/*
 * Converts between numbers and texts, creates size-checked tables and writes axis, curve and text
 * specs into the indexed slots of a page record. Input that cannot be used throws a Refusal, which
 * build_guarded turns into a message without a record. A table comes from new_table, then
 * set_column titles its columns; write_curve refers to them by table name and column title, so
 * both must match.
 */
#include "wbshared/page_records.h"

#include <algorithm>

#include <cmath>

#include "lorvex/conversions.h"

namespace wbshared {

std::string number_text(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return text;
}

std::string integer_text(int value) {
    std::string text;
    lorvex::IntVal_to_CString(text, value);
    return text;
}

// Each value is scaled first and the shift is then subtracted, so the shift is in scaled units: 2
// with factor 10 and shift 5 gives 15. A count of 0 gives an empty text and never reads the
// pointer.
std::string joined_numbers(const double* values, std::size_t count, double factor, double shift) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += number_text(values[i] * factor - shift);
    }
    return text;
}

double read_number(const std::string& text, const std::string& message) {
    double value = 0;
    // The conversion reports success as 1. Infinities and NaN are refused too, so callers get a
    // finite number.
    if (lorvex::CString_to_DblVal(text, value) != 1 || !std::isfinite(value)) throw Refusal(message);
    return value;
}

int read_integer(const std::string& text, const std::string& message) {
    int value = 0;
    if (lorvex::CString_to_IntVal(text, value) != 1) throw Refusal(message);
    return value;
}

void check_table_size(std::int64_t rows, std::int64_t columns, const std::string& what) {
    // This test comes first because two negative factors would give a positive product.
    if (rows < 1 || columns < 1) throw Refusal(what + " would have no cells.");
    // Both factors are below 2^31, so the product fits.
    const std::int64_t cells = rows * columns;
    // The limit itself still fits: 2000 rows of 2000 columns make 4000000 cells and pass, 2001
    // rows make 4002000 and are refused.
    if (cells > kMaxTableCells)
        throw Refusal(what + " would have " + std::to_string(rows) + " rows of " + std::to_string(columns) +
                      " columns (" + std::to_string(cells) + " cells); at most " + std::to_string(kMaxTableCells) +
                      " cells fit. Choose fewer divisions or a smaller region.");
}

void check_sample_count(std::int64_t count, std::int64_t limit, const std::string& what) {
    if (count > limit)
        throw Refusal(what + " would take " + std::to_string(count) + " samples; at most " + std::to_string(limit) +
                      " fit. Choose fewer divisions or a smaller region.");
}

std::string column_reference(const std::string& table, const std::string& title) { return table + "::" + title; }

std::unique_ptr<glemmar::CImportData> new_table(const std::string& name, std::int64_t rows, std::int64_t columns) {
    // The check must precede the casts below: with both counts at least 1 and their product at
    // most 4000000, each fits an int.
    check_table_size(rows, columns, "The data table " + name);
    auto table = std::make_unique<glemmar::CImportData>();
    table->Name = name;
    // The first argument is the last row index, not the row count: 101 rows pass 100.
    table->AllocateImportData(static_cast<int>(rows - 1), static_cast<int>(columns));
    return table;
}

void set_column(glemmar::CImportData& table, int column, const std::string& title, int numbers, int role) {
    table.ColumnTitles->SetVal(column, title);
    table.ColumnFlags->SetVal(column, numbers);
    table.ColumnKinds->SetVal(column, role);
}

ViewPalette ViewPalette::defaults() {
    ViewPalette p;
    p.supplementary = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00,
                       0x00FFFF, 0x0080FF, 0xC080FF, 0xFF0080, 0x808080};
    // The 3D fractions are derived from the 2D colours, so entry k is the same colour in both
    // lists. A ViewPalette made without defaults() has both lists all black.
    for (std::size_t k = 0; k < p.supplementary.size(); ++k) p.supplementary_3d[k] = rgb_of(p.supplementary[k]);
    return p;
}

COLORREF ViewPalette::supplementary_color(int k) const {
    // Numbers from 1 map to indexes from 0: k = 3 reads entry 2, k = 12 reads entry 9, and 0 or
    // less reads entry 0.
    return supplementary[static_cast<std::size_t>(std::clamp(k, 1, 10) - 1)];
}

const RgbFraction& ViewPalette::supplementary_rgb(int k) const {
    return supplementary_3d[static_cast<std::size_t>(std::clamp(k, 1, 10) - 1)];
}

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0080FF gives red 255/255 = 1,
// green 128/255 = 0.502 and blue 0.
RgbFraction rgb_of(COLORREF colour) {
    return {static_cast<double>(colour & 0xFF) / 255.0, static_cast<double>((colour >> 8) & 0xFF) / 255.0,
            static_cast<double>((colour >> 16) & 0xFF) / 255.0};
}

void write_axis(glemmar::CImportPage& page, int a, int l, int g, int p, const AxisSpec& s) {
    page.AxisRoles->SetVal(a, l, g, p, s.role);
    page.AxisSystems->SetVal(a, l, g, p, s.system);
    page.AxisTitles->SetVal(a, l, g, p, s.title);
    page.AxisRanges->SetVal(1, a, l, g, p, s.from);
    page.AxisRanges->SetVal(2, a, l, g, p, s.to);
    page.AxisGraduated->SetVal(a, l, g, p, s.graduated ? 1 : 0);
    page.AxisPenStyles->SetVal(a, l, g, p, s.pen);
    page.AxisColors->SetVal(a, l, g, p, s.colour);
    page.AxisPlacements->SetVal(a, l, g, p, s.placement);
    page.AxisMarkerFlags->SetVal(a, l, g, p, s.marker);
    page.AxisEnds->SetVal(1, a, l, g, p, fenwic::CCmpVal{s.x1, s.y1});
    page.AxisEnds->SetVal(2, a, l, g, p, fenwic::CCmpVal{s.x2, s.y2});
}

void write_curve(glemmar::CImportPage& page, int k, int l, int g, int p, const CurveSpec& s) {
    page.CurveNames->SetVal(k, l, g, p, s.name);
    page.XBound->SetVal(k, l, g, p, 1);
    page.YBound->SetVal(k, l, g, p, 1);
    page.ZBound->SetVal(k, l, g, p, s.z_title.empty() ? 0 : 1);
    page.TableName->SetVal(k, l, g, p, s.table);
    page.XColumn->SetVal(k, l, g, p, column_reference(s.table, s.x_title));
    page.YColumn->SetVal(k, l, g, p, column_reference(s.table, s.y_title));
    if (!s.z_title.empty()) page.ZColumn->SetVal(k, l, g, p, column_reference(s.table, s.z_title));
    page.CurveLineTypes->SetVal(k, l, g, p, 1);
    page.CurveLineStyles->SetVal(k, l, g, p, 0);
    page.CurveColors->SetVal(k, l, g, p, s.colour);
    page.CurveSymbols->SetVal(k, l, g, p, 0);
    page.ErrorBarTypes->SetVal(k, l, g, p, s.error_bar_type);
    page.ErrorBarScales->SetVal(k, l, g, p, s.error_bar_scale);
    page.ErrorBarAreaFilled->SetVal(k, l, g, p, 1);
    page.CurveFillColors->SetVal(k, l, g, p, s.fill);
    page.CurveLimited->SetVal(k, l, g, p, 1);
}

void write_text(glemmar::CImportPage& page, int t, int g, int p, const TextSpec& s) {
    page.Texts->SetVal(t, g, p, s.text);
    page.TextAngles->SetVal(t, g, p, s.angle);
    page.TextSizes->SetVal(t, g, p, s.size);
    page.TextColors->SetVal(t, g, p, s.colour);
    page.TextFonts->SetVal(t, g, p, s.font);
    page.TextPositions->SetVal(t, g, p, fenwic::CCmpVal{s.x, s.y});
}

void widen_empty_range(double& from, double& to) {
    // The tolerance grows with the size of from: at 1000000 it is 0.0001, so an end of
    // 1000000.00005 counts as equal and becomes 1000001. The negated comparison also catches a NaN
    // difference, and fabs leaves a reversed range such as 5 to 2 as it is.
    if (!(std::fabs(to - from) > 1e-10 * std::max(1.0, std::fabs(from)))) to = from + 1.0;
}

}  // namespace wbshared
