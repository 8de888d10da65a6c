/*
 * Keeps a table in two forms: rows_ holds the cell texts of the grid rows, and editors_ holds one
 * record for each item, an item being a leading row whose first cell is not blank. Changes go into
 * rows_ first, and sync_from_rows then brings the editors in line by position; update_row copies
 * the other way. The notification comes last, so that a listener reads rows and editors that
 * agree. Code that moves rows must move the editors itself, because the sync leaves the fields
 * without a column where they are.
 */
#include "wbshared/item_table.h"

#include "lorvex/text_split.h"

namespace wbshared {

ItemTable::ItemTable(int field_count, GridRow defaults, bool label_in_field1, std::string count_text)
    : field_count_(field_count), defaults_(std::move(defaults)), label_in_field1_(label_in_field1),
      count_text_(std::move(count_text)), rows_(kInitialRows) {}

ItemTable::ItemTable(const ItemTable& other)
    : field_count_(other.field_count_), defaults_(other.defaults_), label_in_field1_(other.label_in_field1_),
      count_text_(other.count_text_), rows_(other.rows_), editors_(other.editors_) {}

// Takes over the data but not a listener: whoever listens to this table stays connected and is
// told of the new contents.
ItemTable& ItemTable::operator=(const ItemTable& other) {
    if (this != &other) {
        field_count_ = other.field_count_;
        defaults_ = other.defaults_;
        label_in_field1_ = other.label_in_field1_;
        count_text_ = other.count_text_;
        rows_ = other.rows_;
        editors_ = other.editors_;
        notify();
    }
    return *this;
}

std::string ItemTable::root_message() const {
    return std::to_string(count()) + count_text_;
}

bool ItemTable::blank(const std::string& cell) {
    std::string text = cell;
    lorvex::RemoveBlanksAndContinuations(text);
    return text.empty();
}

void ItemTable::set_cell(int row, int column, const std::string& text) {
    if (row < 0 || column < 1 || column > kTableColumns) return;
    while (row_count() <= row) rows_.emplace_back();
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    sync_from_rows();
    notify();
}

int ItemTable::add_item() {
    int target = -1;
    // Only a row with six truly empty cells is reused; a cell holding just spaces counts as used
    // here, although blank() would call it blank.
    for (int r = 0; r < row_count() && target < 0; ++r) {
        bool empty = true;
        for (int c = 1; c <= kTableColumns; ++c) empty = empty && row(r)[static_cast<std::size_t>(c)].empty();
        if (empty) target = r;
    }
    if (target < 0) {
        rows_.emplace_back();
        target = row_count() - 1;
    }
    for (int c = 1; c <= kTableColumns; ++c)
        rows_[static_cast<std::size_t>(target)][static_cast<std::size_t>(c)] = defaults_[static_cast<std::size_t>(c)];
    sync_from_rows();
    notify();
    return target;
}

bool ItemTable::delete_item(int index) {
    if (index < 0 || index >= count()) return false;
    // Removing the row (not blanking it) keeps the items below in the list.
    rows_.erase(rows_.begin() + index);
    // Erased at the same index as the row, so that the fields without a column go with it; the
    // sync alone would leave them one item off.
    editors_.erase(editors_.begin() + index);
    while (row_count() < kInitialRows) rows_.emplace_back();
    sync_from_rows();
    notify();
    return true;
}

// With -1 no row is added, and the null table skips the copy: the cells are emptied, the rows stay
// and no item is left.
void ItemTable::clear() { set_table(nullptr, -1); }

void ItemTable::get_table(CCharArr& table) const {
    for (int i = 0; i < count(); ++i) {
        table.SetVal(1, i, editors_[static_cast<std::size_t>(i)].label);
        for (int c = 2; c <= kTableColumns; ++c)
            table.SetVal(c, i, editors_[static_cast<std::size_t>(i)].fields[static_cast<std::size_t>(c)]);
    }
}

void ItemTable::set_table(const CCharArr* table, int n) {
    while (row_count() < n) rows_.emplace_back();
    for (auto& r : rows_)
        for (int c = 1; c <= kTableColumns; ++c) r[static_cast<std::size_t>(c)].clear();
    // Dropped before the refill, so that fields the table does not carry start empty instead of
    // keeping an earlier item's values.
    editors_.clear();
    for (int i = 0; table && i < n; ++i)
        for (int c = 1; c <= kTableColumns; ++c)
            rows_[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = table->GetVal(c, i);
    sync_from_rows();
    notify();
}

void ItemTable::set_rows(std::vector<GridRow> rows) {
    rows_ = std::move(rows);
    sync_from_rows();
    notify();
}

void ItemTable::update_row(int index) {
    if (index < 0 || index >= count()) return;
    ItemEditor& e = editors_[static_cast<std::size_t>(index)];
    GridRow& r = rows_[static_cast<std::size_t>(index)];
    r[1] = e.label;
    for (int c = 2; c <= kTableColumns; ++c) r[static_cast<std::size_t>(c)] = e.fields[static_cast<std::size_t>(c)];
    if (label_in_field1_) e.fields[1] = e.label;
    notify();
}

// Matches editors to rows by position up to the first blank label: labels A, B, blank, D give two
// items, and D stays a plain row until the gap is filled. The fields are written by index, so
// field_count_ must be greater than kTableColumns.
void ItemTable::sync_from_rows() {
    int i = 0;
    for (; i < row_count(); ++i) {
        const GridRow& r = rows_[static_cast<std::size_t>(i)];
        if (blank(r[1])) break;
        if (i >= count()) editors_.push_back(ItemEditor{r[1], std::vector<std::string>(static_cast<std::size_t>(field_count_))});
        ItemEditor& e = editors_[static_cast<std::size_t>(i)];
        e.label = r[1];
        if (label_in_field1_) e.fields[1] = r[1];
        for (int c = 2; c <= kTableColumns; ++c) e.fields[static_cast<std::size_t>(c)] = r[static_cast<std::size_t>(c)];
    }
    // Items end at the first row with a blank first cell.
    editors_.resize(static_cast<std::size_t>(i), ItemEditor{});
}

}  // namespace wbshared
