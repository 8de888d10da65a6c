#pragma once
// The model behind the workbenches' item tables (the band workbench's
// atoms, correlated and hybridised states, the correlated-electron
// workbench's levels): a grid of six data columns whose leading rows with a
// non-blank first cell are the items, and one item editor per item holding
// the item's label and numbered text fields.  Field k (2..6) mirrors
// column k of the item's row; the other fields are the property pages'.
// Editors are bound to their rows by position: two items with the same
// texts are two editors, each edited through its own row.
//
// Views (the grid widget, the explorer tree) listen through `Listener` and
// never keep item state of their own.

#include "fenwic/arrays.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace wbshared {

using fenwic::CCharArr;

inline constexpr int kTableColumns = 6;
inline constexpr int kInitialRows = 11;  // rows 0..10 of a new grid

struct ItemEditor {
    std::string label;
    std::vector<std::string> fields;  // numbered from 0

    friend bool operator==(const ItemEditor&, const ItemEditor&) = default;
};

// One grid row: index 0 is unused, columns 1..6 hold the cells.
using GridRow = std::array<std::string, kTableColumns + 1>;

class ItemTable {
public:
    // field_count: the editor's fields (fields 2..6 mirror the columns).
    // label_in_field1: the editor also keeps its label in field 1.
    // count_text: what follows the count in the root's message.
    ItemTable(int field_count, GridRow defaults, bool label_in_field1, std::string count_text);
    // Copies carry rows and editors, not the listener: a copy is a detached
    // model, and assigning to a table keeps its own views and tells them.
    ItemTable(const ItemTable& other);
    ItemTable& operator=(const ItemTable& other);

    int field_count() const { return field_count_; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    const GridRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r)); }
    const std::vector<GridRow>& rows() const { return rows_; }

    int count() const { return static_cast<int>(editors_.size()); }
    const ItemEditor& editor(int i) const { return editors_.at(static_cast<std::size_t>(i)); }
    ItemEditor& editor(int i) { return editors_.at(static_cast<std::size_t>(i)); }

    // A cell edit in the grid (row from 0, column 1..6); rows are appended
    // as needed.  The items follow.
    void set_cell(int row, int column, const std::string& text);
    // Add: the defaults go into the first wholly empty row (a new row at the
    // end when there is none).  Returns that row.
    int add_item();
    // Removes the item's row; the items below move up one place.  Out-of-range
    // indices are refused (false).
    bool delete_item(int index);
    // Blanks every cell and deletes every item.
    void clear();

    // Columns 1..6 of items 0..count-1 into (column, item) of `table`, which
    // must cover 1..6 and 0..count-1.
    void get_table(CCharArr& table) const;
    // Replaces the items by n rows read from (1..6, 0..n-1) of `table` (null
    // with n <= 0 clears); a row whose column 1 is blank ends the list.
    void set_table(const CCharArr* table, int n);
    // Replaces the grid's rows (an archive load); items follow the rows and
    // keep their editors' other fields where they stay.
    void set_rows(std::vector<GridRow> rows);
    // Writes the editor's label and fields 2..6 into item i's row.
    void update_row(int index);

    // Called after any change of items or cells.
    void set_listener(std::function<void()> changed) { changed_ = std::move(changed); }

    // The root's "Properties" message: the count and the count text.
    std::string root_message() const;

    static bool blank(const std::string& cell);

    // The same rows and editors (the listeners are not compared).
    friend bool operator==(const ItemTable& a, const ItemTable& b) {
        return a.field_count_ == b.field_count_ && a.defaults_ == b.defaults_ &&
               a.label_in_field1_ == b.label_in_field1_ && a.count_text_ == b.count_text_ && a.rows_ == b.rows_ &&
               a.editors_ == b.editors_;
    }

private:
    void sync_from_rows();
    void notify() const {
        if (changed_) changed_();
    }

    int field_count_;
    GridRow defaults_;
    bool label_in_field1_;
    std::string count_text_;
    std::vector<GridRow> rows_;
    std::vector<ItemEditor> editors_;
    std::function<void()> changed_;
};

}  // namespace wbshared
