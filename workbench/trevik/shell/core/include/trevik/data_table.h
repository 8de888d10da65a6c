#pragma once
// A data table of the scene workbench without its window: columns with a
// role, a title, a header width, a note and their cell texts, the display
// order of the columns, and the archive records of the table and of its
// columns.  The spreadsheet view shows one; curves and surfaces read its
// columns through data connections.
//
// Columns are addressed by their column index 1..N; index 0 is the
// row-number column, which has no cells and always stays at display
// position 0.  The order array gives, for each display position 0..N, the
// column index shown there.  Rows are 0..R (R = -1: no rows).  Every column
// holds R+1 cell texts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Archive;
}

namespace trevik {

class DataConnection;
class DataTable;

// Column roles of the data tables.
enum ColumnRole : int { kRoleArgument = 1, kRoleFunction = 2, kRoleErrorBar = 3, kRoleAuxiliary = 4 };

inline constexpr int kNewColumnWidth = 50;
// Bounds on what a stored table may claim before anything is sized; the
// counts are also checked against the bytes that follow.
inline constexpr std::int64_t kMaxTableColumns = 100000;
inline constexpr std::int64_t kMaxTableRows = 100000000;

// One column: its cells and what the header and the explorer show of it.
class DataColumn {
public:
    DataColumn(DataTable& table, std::string name, int role, int width);
    ~DataColumn();
    DataColumn(const DataColumn&) = delete;
    DataColumn& operator=(const DataColumn&) = delete;

    DataTable& table() const noexcept { return *table_; }
    const std::string& name() const noexcept { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    int role() const noexcept { return role_; }
    void set_role(int role) noexcept { role_ = role; }
    int width() const noexcept { return width_; }
    void set_width(int width) noexcept { width_ = width; }
    const std::string& note() const noexcept { return note_; }
    void set_note(std::string note) { note_ = std::move(note); }

    int last_row() const noexcept { return static_cast<int>(cells_.size()) - 1; }
    // Throws std::out_of_range for a row outside 0..last_row().
    const std::string& cell(int row) const;
    void set_cell(int row, std::string text);
    std::vector<std::string>& cells() noexcept { return cells_; }
    const std::vector<std::string>& cells() const noexcept { return cells_; }

    // Set whenever cells change; cleared by RefreshConnections.
    bool changed() const noexcept { return changed_; }
    void mark_changed(bool changed = true) noexcept { changed_ = changed; }

    // The data connections bound to this column (not owned).
    const std::vector<DataConnection*>& connections() const noexcept { return connections_; }
    // false when it is registered already.
    bool AddConnection(DataConnection* connection);
    // Unbinds and forgets that connection, or every one for nullptr.
    void RemoveConnection(DataConnection* connection);
    // Drops a connection from the list without telling it (it unbinds
    // itself).
    void ForgetConnection(DataConnection* connection);
    // GetData(flags) on every connection when the column changed; clears the
    // mark.  Returns the last result, 0 when nothing was called.
    int RefreshConnections(bool x, bool f, bool e);

    // The explorer item of the column (the window side sets it).
    void* tree_item() const noexcept { return tree_item_; }
    void set_tree_item(void* item) noexcept { tree_item_ = item; }

private:
    DataTable* table_;
    std::string name_;
    int role_;
    int width_;
    std::string note_;
    std::vector<std::string> cells_;
    bool changed_ = true;
    std::vector<DataConnection*> connections_;
    void* tree_item_ = nullptr;
};

// How a table names a column inserted without a title: the plain table
// view numbers "Col 01", "Col 02"; the data view names by role (X, F 01,
// E 02, U 03) and turns role -1 into a function column.
enum class ColumnNaming { plain, by_role };

class DataTable {
public:
    explicit DataTable(ColumnNaming naming = ColumnNaming::by_role, int last_row = 10);
    ~DataTable();
    DataTable(const DataTable&) = delete;
    DataTable& operator=(const DataTable&) = delete;

    int column_count() const noexcept { return static_cast<int>(columns_.size()) - 1; }
    int last_row() const noexcept { return last_row_; }
    int row_count() const noexcept { return last_row_ + 1; }
    // Column index 1..N; throws std::out_of_range otherwise.
    DataColumn& column(int index) const;
    // The column index of a column of this table, 0 when it is not one.
    int index_of(const DataColumn* column) const noexcept;

    // Display order: order()[p] is the column index at display position p.
    const std::vector<int>& order() const noexcept { return order_; }
    int column_at(int position) const { return order_.at(static_cast<std::size_t>(position)); }
    int position_of(int index) const;
    // Applies a new order: a permutation of 0..N; column 0 is moved back to
    // position 0 when it is elsewhere.  false (nothing changed) otherwise.
    bool set_order(std::vector<int> order);
    // Moves the column at display position `from` to position `to` (both
    // 1..N).
    void move_column(int from, int to);

    int auto_name_counter() const noexcept { return auto_name_; }

    // Inserts a column at index c (1..N+1), placed at display position c;
    // an empty title gets the default name.  Returns the column.
    DataColumn& InsertColumn(int index, int role, int width, const std::string& title);
    // Appends a column of that role with the default name.
    DataColumn& AppendColumn(int role) { return InsertColumn(column_count() + 1, role, kNewColumnWidth, ""); }
    // Deletes column index c; its connections are unbound first.
    void DeleteColumn(int index);
    void DeleteAllColumns();

    // Empty rows first..first+count-1; later rows move down.
    void InsertRows(int first, int count);
    // Removes rows first..first+count-1.
    void DeleteRows(int first, int count);
    // Resizes every column to rows 0..last (new rows empty).
    void SetLastRow(int last);

    // The table record (header, order, widths, roles, then the column
    // records; with_notes: the data view's columns carry their note).
    void Store(platform::Archive& archive, bool with_notes = true) const;
    // Reads a table record into a new table; every count is checked against
    // the bytes that follow and the bounds above before anything is sized.
    // Throws platform::ArchiveError naming `what` (for example the table)
    // and the field.
    static std::unique_ptr<DataTable> Load(platform::Archive& archive, const std::string& what,
                                           ColumnNaming naming = ColumnNaming::by_role, bool with_notes = true);

    // Marks every column changed (after a structural change).
    void MarkAllChanged();

private:
    std::string DefaultName(int role);

    ColumnNaming naming_;
    int last_row_;
    int auto_name_ = 0;
    std::vector<std::unique_ptr<DataColumn>> columns_;  // entry 0: null
    std::vector<int> order_{0};
};

// The role text of the explorer and the column information.
std::string_view RoleTitle(int role);

}  // namespace trevik
