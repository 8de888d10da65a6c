/*
 * Holds a table of text cells, column by column, and reads and writes its archive record. A column
 * has an index, its place in columns_, and a display position, its place in order_, whose entries
 * are indices; both count from 1, with slot 0 kept as a placeholder. Inserting or deleting a
 * column renumbers order_ to match, and row changes resize every column together with last_row_.
 * Edits mark columns as changed, which is what lets RefreshConnections pass new data to the bound
 * connections.
 */
#include "trevik/data_table.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "lorvex/notations.h"
#include "platform/archive.h"
#include "trevik/data_connection.h"

namespace trevik {

namespace {

[[noreturn]] void damaged(const std::string& what, const std::string& problem) {
    throw platform::ArchiveError(what + ": " + problem);
}

// Reads an int32 count and checks it against [low, high] and against the
// bytes still to come, each item taking at least `item_bytes`.
std::int32_t read_count(platform::Archive& archive, const std::string& what, const char* field, std::int64_t low,
                        std::int64_t high, std::uint64_t item_bytes) {
    const std::int32_t value = archive.read_int32();
    if (value < low || value > high)
        damaged(what, std::string("the ") + field + " " + std::to_string(value) + " lies outside " +
                          std::to_string(low) + " to " + std::to_string(high));
    // The product is formed in 64 bits and tested before the caller allocates by the count: 1000
    // items of 22 bytes need 22000 bytes still to come.
    if (value > 0 && static_cast<std::uint64_t>(value) * item_bytes > archive.remaining())
        damaged(what, std::string("the ") + field + " " + std::to_string(value) +
                          " does not fit the data that follow");
    return value;
}

}  // namespace

std::string_view RoleTitle(int role) {
    switch (role) {
        case kRoleArgument: return "Argument";
        case kRoleFunction: return "Function";
        case kRoleErrorBar: return "ErrorBar";
        case kRoleAuxiliary: return "Auxilary";
        default: return "";
    }
}

// ---- column ---------------------------------------------------------------

DataColumn::DataColumn(DataTable& table, std::string name, int role, int width)
    : table_(&table), name_(std::move(name)), role_(role), width_(width) {}

// A null argument stands for every connection, so no connection is left bound to a column that is
// gone.
DataColumn::~DataColumn() { RemoveConnection(nullptr); }

const std::string& DataColumn::cell(int row) const {
    if (row < 0 || row > last_row())
        throw std::out_of_range("row " + std::to_string(row) + " of column " + name_ + " does not exist");
    return cells_[static_cast<std::size_t>(row)];
}

void DataColumn::set_cell(int row, std::string text) {
    if (row < 0 || row > last_row())
        throw std::out_of_range("row " + std::to_string(row) + " of column " + name_ + " does not exist");
    cells_[static_cast<std::size_t>(row)] = std::move(text);
    // Set even if the text is the same as before; RefreshConnections does nothing until this flag
    // is up.
    changed_ = true;
}

// Returns true if the connection was added; null and an already bound connection are refused, so
// each is listed once.
bool DataColumn::AddConnection(DataConnection* connection) {
    if (connection == nullptr || std::find(connections_.begin(), connections_.end(), connection) != connections_.end())
        return false;
    connections_.push_back(connection);
    return true;
}

// Unbinds one connection, or all of them for null, and tells each through DisconnectColumn.
void DataColumn::RemoveConnection(DataConnection* connection) {
    for (std::size_t k = connections_.size(); k-- > 0;) {
        // DisconnectColumn may come back and shorten the list. If three were bound and the first
        // callback empties it, k goes on to 1 and 0 with nothing left there, and both are skipped.
        if (k >= connections_.size()) continue;
        DataConnection* bound = connections_[k];
        if (connection != nullptr && bound != connection) continue;
        // Erased before the call, so that a call back into this column no longer finds the
        // connection.
        connections_.erase(connections_.begin() + static_cast<long>(k));
        bound->DisconnectColumn(this);
    }
}

// Drops the pointer without calling DisconnectColumn, unlike RemoveConnection, for use when the
// connection needs no notice.
void DataColumn::ForgetConnection(DataConnection* connection) { std::erase(connections_, connection); }

// Hands changed data to the bound connections and returns the result of the last one, or 0 if
// nothing changed or nothing is bound.
int DataColumn::RefreshConnections(bool x, bool f, bool e) {
    if (!changed_) return 0;
    int result = 0;
    // The loop runs over a copy, so a change to connections_ during GetData does not invalidate
    // its iterators.
    const std::vector<DataConnection*> bound = connections_;
    for (DataConnection* connection : bound) result = connection->GetData(x, f, e);
    changed_ = false;
    return result;
}

// ---- table ----------------------------------------------------------------

DataTable::DataTable(ColumnNaming naming, int last_row) : naming_(naming), last_row_(std::max(-1, last_row)) {
    // Fills slot 0 with an empty placeholder, so that real columns start at index 1 and 0 is free
    // to mean "not found".
    columns_.emplace_back();
}

DataTable::~DataTable() { DeleteAllColumns(); }

DataColumn& DataTable::column(int index) const {
    if (index < 1 || index > column_count())
        throw std::out_of_range("column index " + std::to_string(index) + " does not exist");
    return *columns_[static_cast<std::size_t>(index)];
}

// Returns 0 for a column that is not in this table; callers must test for it, as column(0) throws.
int DataTable::index_of(const DataColumn* column) const noexcept {
    for (int c = 1; c <= column_count(); ++c)
        if (columns_[static_cast<std::size_t>(c)].get() == column) return c;
    return 0;
}

// Turns a column index into its display position by searching order_, the reverse of column_at.
// With order 0, 3, 1, 2 the index 3 is shown at position 1.
int DataTable::position_of(int index) const {
    const auto at = std::find(order_.begin(), order_.end(), index);
    if (at == order_.end()) throw std::out_of_range("column index " + std::to_string(index) + " is not shown");
    return static_cast<int>(at - order_.begin());
}

// Accepts an order if it holds each of 0 to n exactly once; otherwise it returns false and leaves
// order_ alone.
bool DataTable::set_order(std::vector<int> order) {
    if (order.size() != order_.size()) return false;
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, entry k must equal k; a duplicate, a gap or a negative index breaks the match
    // somewhere.
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k] != static_cast<int>(k)) return false;
    // The placeholder has to be at position 0, so it is moved there: 2, 0, 1 becomes 0, 2, 1.
    const auto zero = std::find(order.begin(), order.end(), 0);
    order.erase(zero);
    order.insert(order.begin(), 0);
    order_ = std::move(order);
    return true;
}

void DataTable::move_column(int from, int to) {
    const int n = column_count();
    if (from < 1 || from > n || to < 1 || to > n) throw std::out_of_range("display position out of range");
    const int index = order_[static_cast<std::size_t>(from)];
    order_.erase(order_.begin() + from);
    // The target counts after the removal, so it is the final position: in 0, 1, 2, 3 moving 1 to
    // 3 gives 0, 2, 3, 1.
    order_.insert(order_.begin() + to, index);
}

// Makes a title for a column inserted without one. All numbered titles draw on one counter,
// whatever their role, so the numbers run on from F to E to U; an argument column is "X" and uses
// no number.
std::string DataTable::DefaultName(int role) {
    std::string name;
    if (naming_ == ColumnNaming::plain) {
        lorvex::GetRegionTitle(name, ++auto_name_, "Col");
        return name;
    }
    switch (role) {
        case kRoleArgument: return "X";
        case kRoleFunction: lorvex::GetRegionTitle(name, ++auto_name_, "F"); return name;
        case kRoleErrorBar: lorvex::GetRegionTitle(name, ++auto_name_, "E"); return name;
        case kRoleAuxiliary: lorvex::GetRegionTitle(name, ++auto_name_, "U"); return name;
        default: return "";
    }
}

// Adds a column at an index from 1 to n + 1 and shows it at the display position of the same
// number. The returned reference stays good when other columns come or go, since each column is
// held by its own pointer.
DataColumn& DataTable::InsertColumn(int index, int role, int width, const std::string& title) {
    const int n = column_count();
    if (index < 1 || index > n + 1) throw std::out_of_range("column index " + std::to_string(index) + " cannot be inserted");
    if (naming_ == ColumnNaming::by_role && role == -1) role = kRoleFunction;
    std::string name = title.empty() ? DefaultName(role) : title;
    auto column = std::make_unique<DataColumn>(*this, std::move(name), role, width);
    // Every column must have last_row_ + 1 cells, which is none at all when last_row_ is -1.
    column->cells().assign(static_cast<std::size_t>(last_row_ + 1), std::string());
    DataColumn& made = *column;
    columns_.insert(columns_.begin() + index, std::move(column));
    // Indices from the new one upward move up before it is entered: inserting index 2 into order
    // 0, 2, 1 gives 0, 3, 1 and then 0, 3, 2, 1.
    for (int& shown : order_)
        if (shown >= index) ++shown;
    order_.insert(order_.begin() + std::min(index, n + 1), index);
    return made;
}

// Removes a column by index, not by display position, and throws on a bad index before anything
// has changed.
void DataTable::DeleteColumn(int index) {
    DataColumn& gone = column(index);
    // Connections are told while the column is still in the table and its index still holds.
    gone.RemoveConnection(nullptr);
    columns_.erase(columns_.begin() + index);
    order_.erase(std::find(order_.begin(), order_.end(), index));
    // Closes the gap in the numbering: deleting index 1 from order 0, 3, 1, 2 leaves 0, 3, 2 and
    // then 0, 2, 1.
    for (int& shown : order_)
        if (shown > index) --shown;
}

void DataTable::DeleteAllColumns() {
    // Runs from the last index down, so the indices still to be deleted keep their numbers. The
    // row count stays as it is.
    for (int c = column_count(); c >= 1; --c) DeleteColumn(c);
}

void DataTable::InsertRows(int first, int count) {
    if (count <= 0) return;
    // One past the last row is allowed and appends; in a table without rows that is row 0.
    if (first < 0 || first > last_row_ + 1) throw std::out_of_range("row " + std::to_string(first) + " cannot be inserted");
    for (int c = 1; c <= column_count(); ++c) {
        std::vector<std::string>& cells = columns_[static_cast<std::size_t>(c)]->cells();
        cells.insert(cells.begin() + first, static_cast<std::size_t>(count), std::string());
    }
    last_row_ += count;
    MarkAllChanged();
}

void DataTable::DeleteRows(int first, int count) {
    if (count <= 0) return;
    if (first < 0 || first + count - 1 > last_row_) throw std::out_of_range("rows to delete do not exist");
    for (int c = 1; c <= column_count(); ++c) {
        std::vector<std::string>& cells = columns_[static_cast<std::size_t>(c)]->cells();
        cells.erase(cells.begin() + first, cells.begin() + first + count);
    }
    last_row_ -= count;
    MarkAllChanged();
}

// Cuts rows off the end or adds empty ones; any value below -1 counts as -1, a table without rows.
void DataTable::SetLastRow(int last) {
    last = std::max(-1, last);
    for (int c = 1; c <= column_count(); ++c) columns_[static_cast<std::size_t>(c)]->cells().resize(static_cast<std::size_t>(last + 1));
    last_row_ = last;
    MarkAllChanged();
}

void DataTable::MarkAllChanged() {
    for (int c = 1; c <= column_count(); ++c) columns_[static_cast<std::size_t>(c)]->mark_changed();
}

// ---- records --------------------------------------------------------------

void DataTable::Store(platform::Archive& archive, bool with_notes) const {
    // The field order here is the record format and must match Load: counts, display order with
    // its 0 entry, a header for each column, then a record for each column with its cells. Name
    // and role are written twice, and with_notes has to be the same on both sides.
    const int n = column_count();
    archive << static_cast<std::int32_t>(n) << static_cast<std::int32_t>(last_row_);
    for (int shown : order_) archive << static_cast<std::int32_t>(shown);
    for (int c = 1; c <= n; ++c) {
        const DataColumn& col = column(c);
        archive << col.name() << static_cast<std::int32_t>(col.width()) << static_cast<std::int32_t>(col.role());
    }
    for (int c = 1; c <= n; ++c) {
        const DataColumn& col = column(c);
        archive << col.name() << static_cast<std::int32_t>(col.role()) << static_cast<std::int32_t>(col.last_row());
        for (const std::string& text : col.cells()) archive << text;
        if (with_notes) archive << col.note();
    }
}

std::unique_ptr<DataTable> DataTable::Load(platform::Archive& archive, const std::string& what, ColumnNaming naming,
                                           bool with_notes) {
    // Each column takes at least a title, a width and a role in the header
    // and a name, a role and a row count in its record: 18 bytes.
    const std::int32_t n = read_count(archive, what, "column count", 0, kMaxTableColumns, 4 + 18);
    const std::int32_t last = archive.read_int32();
    // Checked before the product below, where a negative row count turned unsigned would become
    // huge.
    if (last < -1 || last > kMaxTableRows)
        damaged(what, "the last row index " + std::to_string(last) + " lies outside -1 to " + std::to_string(kMaxTableRows));
    // Every cell is at least its one-byte length.
    if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(last + 1) > archive.remaining())
        damaged(what, "the last row index " + std::to_string(last) + " does not fit the data that follow");
    std::vector<int> order(static_cast<std::size_t>(n) + 1);
    for (int& shown : order) shown = archive.read_int32();
    auto table = std::make_unique<DataTable>(naming, last);
    struct Header {
        std::string title;
        int width, role;
    };
    std::vector<Header> headers(static_cast<std::size_t>(n));
    for (Header& header : headers) {
        header.title = archive.read_string();
        header.width = archive.read_int32();
        header.role = archive.read_int32();
    }
    for (std::int32_t c = 1; c <= n; ++c) {
        const std::string column_what = what + ", column " + std::to_string(c);
        const Header& header = headers[static_cast<std::size_t>(c - 1)];
        std::string name = archive.read_string();
        const std::int32_t role = archive.read_int32();
        const std::int32_t rows = archive.read_int32();
        // The cells are read by the table's own row count, so a differing count would put every
        // later field out of step.
        if (rows != last)
            damaged(column_what, "the last row index " + std::to_string(rows) + " differs from the table's " +
                                     std::to_string(last));
        // The header and the column record carry the same title and role;
        // the header's are the ones shown.
        (void)name;
        (void)role;
        DataColumn& column = table->InsertColumn(c, header.role, header.width, header.title);
        // InsertColumn invents a name for an empty title and can turn role -1 into kRoleFunction;
        // the stored values are put back here and below.
        column.set_name(header.title);
        table->auto_name_ = 0;  // a stored empty title is kept, not renamed
        column.set_role(header.role);
        for (std::string& text : column.cells()) text = archive.read_string();
        if (with_notes) column.set_note(archive.read_string());
    }
    // Applied last, because each InsertColumn edits the order itself and set_order needs the full
    // number of columns.
    if (!table->set_order(order)) damaged(what, "the column order is not an arrangement of the columns 0 to " + std::to_string(n));
    return table;
}

}  // namespace trevik
