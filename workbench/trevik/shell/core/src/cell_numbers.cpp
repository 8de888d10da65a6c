/*
 * Turns the text of table cells into numbers and back. A cell may hold several numbers, and
 * for_each_token is the one place that splits them, so counting, checking and reading agree on
 * what a value is. For a whole column, GetDataShape finds the widest cell first and GetNumbers
 * then fills a block of that width.
 */
#include "trevik/cell_numbers.h"

#include <algorithm>

#include "lorvex/conversions.h"

namespace trevik {

namespace {

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// Calls take(token) for each blank- or comma-separated token.
template <class Take>
void for_each_token(const std::string& text, Take take) {
    std::size_t k = 0;
    while (k < text.size()) {
        while (k < text.size() && is_separator(text[k])) ++k;
        if (k >= text.size()) break;
        const std::size_t start = k;
        while (k < text.size() && !is_separator(text[k])) ++k;
        take(std::string_view(text).substr(start, k - start));
    }
}

bool read_number(std::string_view token, double& value) {
    return lorvex::CString_to_DblVal(std::string(token), value) == 1;
}

}  // namespace

// An index and not a count: "1.5, 2" gives 1 and an empty cell gives -1. Tokens that are not
// numbers count too.
int LastValueIndex(const std::string& text) {
    int count = 0;
    for_each_token(text, [&](std::string_view) { ++count; });
    return count - 1;
}

// With more tokens than places, nothing is read and all values stay kNoValue. With fewer, the rest
// stays kNoValue and the result can still be true.
bool ReadCellNumbers(const std::string& text, std::span<double> values) {
    std::fill(values.begin(), values.end(), kNoValue);
    if (static_cast<std::size_t>(LastValueIndex(text) + 1) > values.size()) return false;
    bool all = true;
    std::size_t k = 0;
    for_each_token(text, [&](std::string_view token) {
        double value = 0.0;
        if (read_number(token, value)) values[k] = value;
        else all = false;
        // Advances past a bad token as well, so the values after it keep their places.
        ++k;
    });
    return all;
}

// An empty cell passes, as it has no token that could fail.
bool CellHoldsNumbers(const std::string& text) {
    bool all = true;
    for_each_token(text, [&](std::string_view token) {
        double value = 0.0;
        if (!read_number(token, value)) all = false;
    });
    return all;
}

DataShape GetDataShape(const std::vector<std::string>& cells) {
    DataShape shape;
    shape.last_row = static_cast<int>(cells.size()) - 1;
    for (const std::string& text : cells) shape.last_value = std::max(shape.last_value, LastValueIndex(text));
    return shape;
}

bool GetNumbers(const std::vector<std::string>& cells, const DataShape& shape, ColumnNumbers& out) {
    out.last_row = shape.last_row;
    out.width = shape.last_value + 1;
    // Stored row by row: value k of a row is at row * width + k, so with width 2 row 3 begins at
    // 6.
    out.values.assign(static_cast<std::size_t>(out.last_row + 1) * static_cast<std::size_t>(out.width), kNoValue);
    bool all = true;
    for (int row = 0; row <= shape.last_row && row < static_cast<int>(cells.size()); ++row) {
        std::span<double> values(out.values.data() + static_cast<std::size_t>(row) * out.width,
                                 static_cast<std::size_t>(out.width));
        if (!ReadCellNumbers(cells[static_cast<std::size_t>(row)], values)) all = false;
    }
    return all;
}

std::string NumberText(double value) {
    std::string text;
    lorvex::DblVal_to_CString(text, value);
    return text;
}

}  // namespace trevik
