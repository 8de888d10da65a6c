#pragma once
// Numbers of data cells.  A cell holds one or more numbers separated by
// blanks or commas ("1, 2 3" holds three); a cell with several numbers is
// one multi-valued point.  Where a cell has no number at a position, the
// arrays read from columns hold the no-value marker.

#include <span>
#include <string>
#include <vector>

namespace trevik {

inline constexpr double kNoValue = 1.111222e12;

// Index of the last number of a text (-1 when it has none).
int LastValueIndex(const std::string& text);

// Reads the numbers of a cell into values[0..]: every position first gets
// the marker; a token that is not a number keeps the marker at its
// position.  Returns true when every token was a number.  A cell with more
// numbers than values.size() is not read (all markers) and gives false.
bool ReadCellNumbers(const std::string& text, std::span<double> values);

// True when the text is empty, blank, or holds numbers only.
bool CellHoldsNumbers(const std::string& text);

// Row-major numbers of a column: rows 0..last_row, values 0..width-1.
struct ColumnNumbers {
    int last_row = -1;
    int width = 0;  // numbers per row
    std::vector<double> values;
    double at(int row, int k) const { return values[static_cast<std::size_t>(row) * width + k]; }
};

// The shape of cells: the largest last-value index over the cells (-1
// counted as 0), and the last row.
struct DataShape {
    int last_value = 0;
    int last_row = -1;
};
DataShape GetDataShape(const std::vector<std::string>& cells);

// Fills the numbers of the cells in the shape given; false when a cell held
// a token that is not a number (its position keeps the marker) or did not
// fit the shape.
bool GetNumbers(const std::vector<std::string>& cells, const DataShape& shape, ColumnNumbers& out);

// The text of a number as cells and files write it (six decimals, trailing
// zeros dropped down to one decimal).
std::string NumberText(double value);

}  // namespace trevik
