/*
 * Links up to three table columns, as argument, function and error bar, to arrays of numbers, and
 * stores, loads and copies the link together with its fits. In mode 1 the numbers come from bound
 * columns through GetData; otherwise the connection carries its own arrays, and these go into the
 * archive. Bind and Unbind keep the columns informed of who uses them. The fits list is created on
 * demand by a registered creator, which has to be set before fits can be loaded.
 */
#include "trevik/data_connection.h"

#include <limits>

#include "lorvex/notations.h"
#include "platform/archive.h"
#include "trevik/data_table.h"

namespace trevik {

namespace {

[[noreturn]] void damaged(const std::string& what, const std::string& problem) {
    throw platform::ArchiveError(what + ": " + problem);
}

const char* const kNotSet[3] = {"Argument: not set!", "Function: not set!", "ErrorBar: not set."};

// A local static is made on first use, so a creator can be registered even during the static
// initialisation of another source file.
ConnectionFitsCreator& fits_creator() {
    static ConnectionFitsCreator creator;
    return creator;
}

}  // namespace

void RegisterConnectionFits(ConnectionFitsCreator creator) { fits_creator() = std::move(creator); }

// Tables count from 1, so 0 is free to mean that the table is not in the directory; Store writes
// such a role as not linked.
int TableDirectory::IndexOf(const DataTable* table) const {
    for (int i = 1; i <= TableCount(); ++i)
        if (TableAt(i) == table) return i;
    return 0;
}

DataConnection::DataConnection(int owner_kind) : owner_kind_(owner_kind) {}

DataConnection::~DataConnection() {
    // The fits go first, while the connection they were created for is still whole. The roles are
    // then unbound, so that no column keeps a pointer to a destroyed connection.
    fits_.reset();
    for (int role = 0; role < 3; ++role)
        if (columns_[static_cast<std::size_t>(role)] != nullptr) Unbind(role);
}

void DataConnection::Bind(int role, DataTable* table, DataColumn* column) {
    // The old column has to forget this connection before its slot is overwritten. A null column
    // leaves the role without one.
    Unbind(role);
    tables_.at(static_cast<std::size_t>(role)) = table;
    columns_.at(static_cast<std::size_t>(role)) = column;
    if (column != nullptr) column->AddConnection(this);
}

void DataConnection::Unbind(int role) {
    DataColumn* column = columns_.at(static_cast<std::size_t>(role));
    // The slot is cleared before the search below, which would otherwise find the column in the
    // very role being unbound.
    tables_[static_cast<std::size_t>(role)] = nullptr;
    columns_[static_cast<std::size_t>(role)] = nullptr;
    if (column == nullptr) return;
    // Still registered elsewhere under another role?
    bool still = false;
    for (DataColumn* other : columns_) still = still || other == column;
    // A column can serve two roles: if it is both argument and function, unbinding the argument
    // keeps it registered and unbinding the function then ends that.
    if (!still) column->ForgetConnection(this);
}

void DataConnection::SetOwnArray(int role, ColumnNumbers numbers) { arrays_.at(static_cast<std::size_t>(role)) = std::move(numbers); }

void DataConnection::FreeArrays(bool x, bool f, bool e) {
    const bool want[3] = {x, f, e};
    for (int role = 0; role < 3; ++role)
        if (want[role]) arrays_[static_cast<std::size_t>(role)] = ColumnNumbers{};
}

// Clears every role that uses the column. Unlike Unbind, it also frees the numbers read from it
// and updates the tree, and it does not call ForgetConnection on the column.
void DataConnection::DisconnectColumn(DataColumn* column) {
    for (int role = 0; role < 3; ++role) {
        if (columns_[static_cast<std::size_t>(role)] != column) continue;
        tables_[static_cast<std::size_t>(role)] = nullptr;
        columns_[static_cast<std::size_t>(role)] = nullptr;
        FreeArrays(role == 0, role == 1, role == 2);
        UpdateTreeItems(role == 0, role == 1, role == 2);
    }
}

bool DataConnection::GetData(bool x, bool f, bool e) {
    const bool want[3] = {x, f, e};
    bool result = true;
    for (int role = 0; role < 3; ++role) {
        // Roles that are not bound are passed over: their arrays stay as they are and do not make
        // the result false.
        if (!want[role] || !bound(role)) continue;
        const std::vector<std::string>& cells = column(role)->cells();
        ColumnNumbers& numbers = arrays_[static_cast<std::size_t>(role)];
        // A failure does not stop the loop, so the other wanted roles are still read.
        if (!GetNumbers(cells, GetDataShape(cells), numbers)) result = false;
        if (role == kArgumentRole && CheckArgument() == 0) result = false;
    }
    return result;
}

std::string DataConnection::RoleNodeText(int role, const TableDirectory& tables) const {
    if (!bound(role)) return kNotSet[role];
    const int index = tables.IndexOf(table(role));
    // A table outside the directory gives an empty name, and the text then begins with "::".
    return (index > 0 ? tables.TableName(index) : std::string()) + "::" + column(role)->name();
}

// Load reads these fields back in the same order, so the two must change together.
void DataConnection::Store(platform::Archive& archive, const TableDirectory& tables) const {
    archive << static_cast<std::int32_t>(mode_);
    for (int role = 0; role < 3; ++role) {
        if (mode_ == 1) {
            // The link is written as places in the directory and in the table, since pointers mean
            // nothing in an archive. If either place is not found, three zeros are written.
            const int table_index = bound(role) ? tables.IndexOf(table(role)) : 0;
            const int column_index = table_index > 0 ? table(role)->index_of(column(role)) : 0;
            const bool linked = table_index > 0 && column_index > 0;
            archive << static_cast<std::int32_t>(linked ? 1 : 0) << static_cast<std::int32_t>(linked ? table_index : 0)
                    << static_cast<std::int32_t>(linked ? column_index : 0);
        } else {
            const ColumnNumbers& numbers = arrays_[static_cast<std::size_t>(role)];
            const bool empty = numbers.width <= 0;
            // The last indices are written and not the counts: 5 rows of 2 values give 1 and 4,
            // followed by 10 numbers. The pair -1, -1 stands for an empty array, which has no
            // numbers after it.
            archive << static_cast<std::int32_t>(empty ? -1 : numbers.width - 1)
                    << static_cast<std::int32_t>(empty ? -1 : numbers.last_row);
            if (!empty)
                for (double value : numbers.values) archive << value;
        }
    }
    // The last fit index goes ahead of the fits because Load needs it to read them; -1 says that
    // there is no list.
    archive << static_cast<std::int32_t>(fits_ ? fits_->LastFitIndex() : -1) << static_cast<std::int32_t>(fit_number_);
    StoreFits(archive);
    for (std::int32_t count : analysis_counts) archive << count;
    for (double range : analysis_ranges) archive << range;
}

// In mode 1 the tables must already be in the directory with their columns, as the stored numbers
// are resolved against them at once.
void DataConnection::Load(platform::Archive& archive, const TableDirectory& tables, const std::string& what) {
    // The record says in which mode it was written; reading it in another
    // would take its arrays for table numbers.
    const std::int32_t mode = archive.read_int32();
    if (mode != 0 && mode != 1) damaged(what, "the connection mode " + std::to_string(mode) + " is neither 0 nor 1");
    mode_ = mode;
    static const char* const kRoleNames[3] = {"argument", "function", "error bar"};
    for (int role = 0; role < 3; ++role) {
        const std::string role_what = what + ", " + kRoleNames[role];
        if (mode_ == 1) {
            const std::int32_t linked = archive.read_int32();
            const std::int32_t table_index = archive.read_int32();
            const std::int32_t column_index = archive.read_int32();
            // All three numbers have been read by now, so the archive stands at the next role even
            // when this one is not linked.
            if (linked == 0 || table_index == 0 || column_index == 0) {
                Unbind(role);
                continue;
            }
            if (table_index < 1 || table_index > tables.TableCount())
                damaged(role_what, "the table number " + std::to_string(table_index) + " names no data table");
            DataTable* bound_table = tables.TableAt(table_index);
            if (column_index < 1 || column_index > bound_table->column_count())
                damaged(role_what, "the column number " + std::to_string(column_index) + " names no column of " +
                                       tables.TableName(table_index));
            Bind(role, bound_table, &bound_table->column(column_index));
        } else {
            const std::int32_t last_value = archive.read_int32();
            const std::int32_t last_row = archive.read_int32();
            ColumnNumbers numbers;
            if (!(last_value == -1 && last_row == -1)) {
                if (last_value < 0 || last_row < 0 || last_value > 1000 || last_row > kMaxTableRows)
                    damaged(role_what, "the array bounds " + std::to_string(last_value) + ", " +
                                           std::to_string(last_row) + " are not a shape");
                // The bounds were limited above, so the product cannot overflow: 1 and 4 give 2 *
                // 5 = 10 values, which need 80 bytes.
                const std::uint64_t count =
                    static_cast<std::uint64_t>(last_value + 1) * static_cast<std::uint64_t>(last_row + 1);
                // Tested before the resize, so that a damaged count cannot ask for memory far
                // beyond the data.
                if (count * 8 > archive.remaining())
                    damaged(role_what, "the array of " + std::to_string(count) + " values does not fit the data that follow");
                numbers.width = last_value + 1;
                numbers.last_row = last_row;
                numbers.values.resize(count);
                for (double& value : numbers.values) value = archive.read_double();
            }
            arrays_[static_cast<std::size_t>(role)] = std::move(numbers);
            if (role == kArgumentRole) CheckArgument();
        }
    }
    // A mode 1 record holds no numbers, so they are read from the columns once all roles are
    // bound.
    if (mode_ == 1) GetData(true, true, true);
    UpdateTreeItems(true, true, true);
    const std::int32_t last_fit = archive.read_int32();
    const std::int32_t fit_number = archive.read_int32();
    if (last_fit < -1 || last_fit > 100000) damaged(what, "the last fit index " + std::to_string(last_fit) + " is out of range");
    fit_number_ = fit_number;
    LoadFits(archive, last_fit, what);
    for (std::int32_t& count : analysis_counts) count = archive.read_int32();
    for (double& range : analysis_ranges) range = archive.read_double();
}

void DataConnection::LoadFits(platform::Archive& archive, int last_fit, const std::string& what) {
    if (last_fit < 0) return;
    ConnectionFits* list = fits();
    // Without a list to read them, the position after the fits is unknown and the rest of the
    // record could not be read.
    if (list == nullptr) damaged(what, "the record holds fits, and no fits list is bound (internal error: DataConnection::LoadFits).");
    list->Load(archive, last_fit, what);
}

void DataConnection::StoreFits(platform::Archive& archive) const {
    if (fits_) fits_->Store(archive);
}

// Creates the list at the first call and returns null while no creator is registered. Methods that
// only look at existing fits use fits_ directly and so create none.
ConnectionFits* DataConnection::fits() {
    if (!fits_ && fits_creator()) fits_ = fits_creator()(*this);
    return fits_.get();
}

bool DataConnection::FitTreeEvent(int code, fenwic::HTREEITEM item) { return fits_ && fits_->TreeEvent(code, item); }

std::string DataConnection::NextFitName() {
    std::string name;
    // Counts up before use: after 2 the next name gets 3. The counter is stored and copied with
    // the connection, so the numbering goes on from there.
    lorvex::GetRegionTitle(name, ++fit_number_, "Fit");
    return name;
}

void DataConnection::CopyTo(DataConnection& target) const {
    target.mode_ = mode_;
    for (int role = 0; role < 3; ++role) {
        if (mode_ == 1) {
            // The target shares the columns but reads arrays of its own. A role that is not bound
            // here is unbound in the target too.
            target.Bind(role, tables_[static_cast<std::size_t>(role)], columns_[static_cast<std::size_t>(role)]);
            if (target.bound(role)) {
                target.GetData(role == 0, role == 1, role == 2);
                target.UpdateTreeItems(role == 0, role == 1, role == 2);
            }
        } else {
            target.arrays_[static_cast<std::size_t>(role)] = arrays_[static_cast<std::size_t>(role)];
            if (role == kArgumentRole && target.has_array(role)) target.CheckArgument();
        }
    }
    target.fit_number_ = fit_number_;
    // The fits follow after the data of all roles. The target's list is created if need be, and
    // without a creator no fits are copied.
    if (fits_)
        if (ConnectionFits* copies = target.fits()) fits_->CopyTo(*copies);
    target.analysis_counts = analysis_counts;
    target.analysis_ranges = analysis_ranges;
}

}  // namespace trevik
