#pragma once
// The scene workbench's block of a project file, without windows: the
// version, then for each kind of window (data tables, scenes, plot pages,
// form windows, fits windows) its count, its items and its running number.
// A data-table item is its name, the frame placement record and the table
// record.  Every count is checked against the bytes that follow before it
// is used; a damaged block raises platform::ArchiveError naming the record.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trevik/data_table.h"

namespace platform {
class Archive;
}

namespace trevik {

inline constexpr const char* kBlockVersion = "3.2";
// Digested blocks whose items carry nothing after their window's records;
// from 3.2 on a plot page's item may add what its regions keep beside their
// records (the axes the layers of a hand-over share).
inline constexpr const char* kDigestedBlockVersion = "3.1";
// Blocks written before the items carried their digest; they are read in
// their own form.
inline constexpr const char* kPlainBlockVersion = "3.0";

// How a block lays out its items.  Plain (before version 3.1): the item's
// record follows its name.  Digested: after the name, the record as one
// length-prefixed byte string and its 64-bit content digest (low, high
// half), so that bytes damaged in the project file are told apart from the
// bytes that were saved.
enum class BlockForm { plain, digested };
// The form a block of this version was written in: digested in 3.1 and 3.2,
// every other version as before.
BlockForm BlockFormOf(const std::string& version);

// The kinds of workbench windows, in the order of the block.
enum class WindowKind : int { data_table = 0, scene = 1, plot_page = 2, form = 3, fits = 4 };
inline constexpr int kWindowKindCount = 5;
inline constexpr std::array<WindowKind, 5> kBlockOrder = {WindowKind::data_table, WindowKind::scene,
                                                          WindowKind::plot_page, WindowKind::form, WindowKind::fits};
// "data table", "scene", ... for messages; "Data Tables", ... as roots.
const char* KindName(WindowKind kind);
const char* KindPlural(WindowKind kind);

// A frame placement record: 44 bytes, the flags before the length.
struct WindowPlacement {
    std::int32_t flags = 0;
    std::int32_t length = 44;
    std::int32_t max_x = -1, max_y = -1;
    std::int32_t min_x = -1, min_y = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t show = 1;  // 1 normal, 2 minimised, 3 maximised

    void Store(platform::Archive& archive) const;
    static WindowPlacement Load(platform::Archive& archive, const std::string& what);
    bool operator==(const WindowPlacement&) const = default;
};

// A data-table item read from a block.
struct StoredDataTable {
    std::string name;
    WindowPlacement placement;
    std::unique_ptr<DataTable> table;
};

// Reads a kind's count; each item takes at least `item_bytes`.
std::int32_t ReadKindCount(platform::Archive& archive, WindowKind kind, std::uint64_t item_bytes);
// Reads a kind's running number (0 or more).
std::int32_t ReadRunningNumber(platform::Archive& archive, WindowKind kind);

// The data tables of a block: count, items, running number.
struct StoredDataTables {
    std::vector<StoredDataTable> tables;
    std::int32_t running_number = 0;
};
StoredDataTables ReadDataTables(platform::Archive& archive, BlockForm form = BlockForm::plain);
void WriteDataTable(platform::Archive& archive, const std::string& name, const WindowPlacement& placement,
                    const DataTable& table, BlockForm form = BlockForm::plain);

// The digested form of an item's record: written, and read back with its
// digest checked.  A record that is cut short or whose digest does not match
// raises platform::ArchiveError naming `what`; the record read is a memory
// archive of the bytes that were saved.
void WriteDigestedRecord(platform::Archive& archive, const std::vector<std::uint8_t>& record);
platform::Archive ReadDigestedRecord(platform::Archive& archive, const std::string& what);
// The same, except that a record read whole whose digest does not match
// gives nothing: the block's framing holds and the items after it can be
// read.  A record cut short still raises platform::ArchiveError.
std::optional<platform::Archive> ReadIntactRecord(platform::Archive& archive, const std::string& what);
// Bytes left in a record its reader has finished are damage too.
void CheckRecordEnd(platform::Archive& record, const std::string& what);

}  // namespace trevik
