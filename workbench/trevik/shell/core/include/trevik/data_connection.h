#pragma once
// The binding of a plotted object (a 2D curve, a 3D curve, a cross-section,
// a surface) to data-table columns: three roles (argument, function, error
// bar), each bound to one column of one table, whose numbers the
// connection reads, or holding numbers of its own.  The connection writes
// and reads its binding in the workbench archive by table and column
// position, so tables are read before the objects that bind to them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fenwic/handles.h"
#include "trevik/cell_numbers.h"

namespace platform {
class Archive;
}

namespace trevik {

class DataColumn;
class DataTable;

// The workbench's data tables in list order, 1-based.
class TableDirectory {
public:
    virtual ~TableDirectory() = default;
    virtual int TableCount() const = 0;
    virtual DataTable* TableAt(int index) const = 0;
    virtual std::string TableName(int index) const = 0;
    // The name under which the data last handed over as the table
    // `record_name` were received: another when the user kept a table of
    // that name and took them as a new one.
    virtual std::string ReceivedAs(const std::string& record_name) const { return record_name; }
    // 1-based position of a table, 0 when it is not listed.
    int IndexOf(const DataTable* table) const;
};

class DataConnection;

// The fit records of a connection.  The fits keep them and register how a
// connection's list is made; without that a record holding fits is
// refused.
class ConnectionFits {
public:
    virtual ~ConnectionFits() = default;
    // The index of the last fit, -1 when there is none.
    virtual int LastFitIndex() const = 0;
    // The fits 0..last_fit of a connection record; a damaged record throws
    // platform::ArchiveError naming `what`.
    virtual void Load(platform::Archive& archive, int last_fit, const std::string& what) = 0;
    virtual void Store(platform::Archive& archive) const = 0;
    virtual void CopyTo(ConnectionFits& target) const = 0;
    // An explorer event (select, rename, context menu) on an item of a fit;
    // false when the item is none of the fits'.
    virtual bool TreeEvent(int code, fenwic::HTREEITEM item) = 0;
};
using ConnectionFitsCreator = std::function<std::unique_ptr<ConnectionFits>(DataConnection&)>;
void RegisterConnectionFits(ConnectionFitsCreator creator);

enum ConnectionRole : int { kArgumentRole = 0, kFunctionRole = 1, kErrorBarRole = 2 };
// Owners of connections.
enum ConnectionOwner : int { kOwnerCurve2D = 1, kOwnerCurve3D = 2, kOwnerCross3D = 3, kOwnerSurface3D = 4 };

class DataConnection {
public:
    explicit DataConnection(int owner_kind);
    virtual ~DataConnection();
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;

    int owner_kind() const noexcept { return owner_kind_; }
    // 1 linked (the arrays follow the bound columns), 0 own data.
    int mode() const noexcept { return mode_; }
    void set_mode(int mode) noexcept { mode_ = mode; }

    // Binds a role to a column of a table and registers with the column.
    void Bind(int role, DataTable* table, DataColumn* column);
    void Unbind(int role);
    DataTable* table(int role) const { return tables_.at(static_cast<std::size_t>(role)); }
    DataColumn* column(int role) const { return columns_.at(static_cast<std::size_t>(role)); }
    bool bound(int role) const { return table(role) != nullptr && column(role) != nullptr; }

    // The role's numbers; has_array false while the role has none.
    bool has_array(int role) const { return arrays_.at(static_cast<std::size_t>(role)).width > 0; }
    const ColumnNumbers& array(int role) const { return arrays_.at(static_cast<std::size_t>(role)); }
    void SetOwnArray(int role, ColumnNumbers numbers);
    void FreeArrays(bool x, bool f, bool e);

    // The column tells the connection it goes: the roles bound to it end
    // unbound and their arrays are freed.
    void DisconnectColumn(DataColumn* column);

    // Reloads the requested bound roles from their columns.  false when a
    // cell held a token that is not a number (its position holds the
    // marker) or when the argument check failed.
    bool GetData(bool x, bool f, bool e);

    // The text of a role's explorer node: "table::column", or the role's
    // "not set" text.
    std::string RoleNodeText(int role, const TableDirectory& tables) const;

    // Owner hooks.
    virtual void UpdateOwner(int /*index*/, int /*flag*/) {}
    // The owner's check of a freshly loaded argument array; 0 refuses it.
    virtual int CheckArgument() { return 0; }
    virtual void UpdateTreeItems(bool /*x*/, bool /*f*/, bool /*e*/) {}

    // The connection record.  Store writes the binding by position; Load
    // checks every number against the tables and the bytes that follow and
    // throws platform::ArchiveError naming `what` and the field.
    void Store(platform::Archive& archive, const TableDirectory& tables) const;
    void Load(platform::Archive& archive, const TableDirectory& tables, const std::string& what);

    // The name of the next unnamed fit: "Fit 00", "Fit 01", ... counted per
    // connection; the count is stored with the record.
    std::string NextFitName();

    // The target takes the binding (or the own arrays), the fits and the
    // analysis.
    void CopyTo(DataConnection& target) const;

    // The fits, made on first use; null when fits are not in this build.
    ConnectionFits* fits();
    const ConnectionFits* fits() const { return fits_.get(); }
    // The owner's explorer node, under which its fits show their items.
    virtual fenwic::HTREEITEM OwnerTreeItem() const { return nullptr; }
    // Hands an explorer event on an item below the owner to the fits; true
    // when a fit took it.
    bool FitTreeEvent(int code, fenwic::HTREEITEM item);

    std::array<std::int32_t, 4> analysis_counts{};
    std::array<double, 6> analysis_ranges{};
    int interpolation_points = 50;

protected:
    // The fits of the record, through the registered fits; without them a
    // record holding fits is refused.
    virtual void LoadFits(platform::Archive& archive, int last_fit, const std::string& what);
    virtual void StoreFits(platform::Archive& archive) const;
    int fit_number_ = -1;
    std::unique_ptr<ConnectionFits> fits_;

private:
    void AllocateRole(int role);
    int owner_kind_;
    int mode_ = 1;
    std::array<DataTable*, 3> tables_{};
    std::array<DataColumn*, 3> columns_{};
    std::array<ColumnNumbers, 3> arrays_{};
};

}  // namespace trevik
