#pragma once
// The small tables embedded in dialogs and pages: a grid of N titled data
// columns (from 1) whose leading rows with a non-blank first cell are its
// entries (rows from 0).

#include "fenwic/arrays.h"

#include <string>
#include <vector>

namespace nalbora::setup {

using fenwic::CCharArr;

class TableWindow {
public:
    TableWindow(std::vector<std::string> titles, int rows);

    int column_count() const { return static_cast<int>(titles_.size()); }
    int row_count() const { return static_cast<int>(cells_.size()); }
    const std::string& title(int column) const { return titles_.at(static_cast<std::size_t>(column - 1)); }
    // index 1..N; out of range throws std::invalid_argument.
    void set_column_title(int column, const std::string& title);

    const std::string& cell(int row, int column) const;
    // Rows are added as needed.
    void set_cell(int row, int column, const std::string& text);

    // Leading rows whose first cell is not blank.
    int count() const;
    // Cells of rows 0..count-1 into (column, row).
    void get(CCharArr& table) const;
    // Blanks every cell, adds rows up to n and fills rows 0..n-1; rows are
    // never removed.
    void set(const CCharArr* table, int n);

    static TableWindow deep_core();   // "State", "n", "l", "j", "# of el.", "Energy (Ry)"
    static TableWindow semi_core();   // "State", "Energy (Ry)"
    static TableWindow group();       // the crystal-group elements
    // The impurity tables of a correlated state of moment l: 4l+2 columns.
    static TableWindow local_levels(int l);
    static TableWindow states_pointers(int l);

private:
    std::vector<std::string> titles_;
    std::vector<std::vector<std::string>> cells_;
};

}  // namespace nalbora::setup
