/*
 * Reads and writes the parts of the scene workbench block: item counts, window placements, data
 * tables and running numbers. A data table is its name followed by placement and table record,
 * either straight in the block or, in the digested form, packed as one byte string with a 64-bit
 * content digest. Readers test counts against the bytes left before allocating, and report damage
 * as an ArchiveError that names the item.
 */
#include "trevik/project_block.h"

#include "platform/archive.h"
#include "platform/digest.h"

namespace trevik {

namespace {

[[noreturn]] void damaged(const std::string& what, const std::string& problem) {
    throw platform::ArchiveError(what + ": " + problem);
}

std::string block_what(WindowKind kind) { return std::string("scene workbench block, ") + KindPlural(kind); }

}  // namespace

// The switch has no default, so a compiler can warn when a new kind is not handled; the last
// return catches values outside the enumeration.
const char* KindName(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return "data table";
        case WindowKind::scene: return "scene";
        case WindowKind::plot_page: return "plot page";
        case WindowKind::form: return "form window";
        case WindowKind::fits: return "fits window";
    }
    return "";
}

const char* KindPlural(WindowKind kind) {
    switch (kind) {
        case WindowKind::data_table: return "Data Tables";
        case WindowKind::scene: return "Scenes";
        case WindowKind::plot_page: return "Plot Pages";
        case WindowKind::form: return "Form Frames";
        case WindowKind::fits: return "Fits Windows";
    }
    return "";
}

// Writes eleven int32 values, 44 bytes, in the order in which Load reads them back.
void WindowPlacement::Store(platform::Archive& archive) const {
    for (std::int32_t value : {flags, length, max_x, max_y, min_x, min_y, left, top, right, bottom, show}) archive << value;
}

WindowPlacement WindowPlacement::Load(platform::Archive& archive, const std::string& what) {
    if (archive.remaining() < 44) damaged(what, "the window placement record is shorter than 44 bytes");
    WindowPlacement placement;
    for (std::int32_t* value : {&placement.flags, &placement.length, &placement.max_x, &placement.max_y, &placement.min_x,
                                &placement.min_y, &placement.left, &placement.top, &placement.right, &placement.bottom,
                                &placement.show})
        *value = archive.read_int32();
    placement.length = 44;  // applied with its own length, whatever the record holds
    return placement;
}

// Reads how many items of a kind follow. The item size passed in must be a true minimum, or intact
// blocks would be refused.
std::int32_t ReadKindCount(platform::Archive& archive, WindowKind kind, std::uint64_t item_bytes) {
    const std::string what = block_what(kind);
    const std::int32_t count = archive.read_int32();
    if (count < 0) damaged(what, "the count " + std::to_string(count) + " is negative");
    // Each item is followed at least by the running number of its kind.
    if (static_cast<std::uint64_t>(count) * item_bytes + 4 > archive.remaining())
        damaged(what, "the count " + std::to_string(count) + " does not fit the data that follow");
    return count;
}

std::int32_t ReadRunningNumber(platform::Archive& archive, WindowKind kind) {
    const std::int32_t number = archive.read_int32();
    if (number < 0) damaged(block_what(kind), "the running number " + std::to_string(number) + " is negative");
    return number;
}

// Two versions have digested records; any other string, known or not, is taken as plain.
BlockForm BlockFormOf(const std::string& version) {
    return version == kBlockVersion || version == kDigestedBlockVersion ? BlockForm::digested : BlockForm::plain;
}

void WriteDigestedRecord(platform::Archive& archive, const std::vector<std::uint8_t>& record) {
    const std::string bytes(record.begin(), record.end());
    const std::uint64_t digest = platform::StoredBytesDigest(bytes);
    // The digest goes out as two halves, low first: 0x1122334455667788 is written as 0x55667788
    // and then 0x11223344.
    archive << bytes << static_cast<std::uint32_t>(digest & 0xFFFFFFFFu) << static_cast<std::uint32_t>(digest >> 32);
}

// Returns the record as an archive of its own, or nullopt if the digest differs. By then the outer
// archive stands behind the record, so a caller can skip it and read on. A record cut short throws
// instead, as the start of the next one is unknown.
std::optional<platform::Archive> ReadIntactRecord(platform::Archive& archive, const std::string& what) {
    std::string bytes;
    std::uint32_t low = 0, high = 0;
    try {
        bytes = archive.read_string();
        archive >> low >> high;
    } catch (const platform::ArchiveError& error) {
        damaged(what, error.what());
    }
    // The high half is widened first, since shifting a 32-bit value by 32 bits is undefined.
    if (platform::StoredBytesDigest(bytes) != ((static_cast<std::uint64_t>(high) << 32) | low)) return std::nullopt;
    return platform::Archive::loading(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The strict form of ReadIntactRecord, for callers that cannot go on without the record: a digest
// mismatch throws.
platform::Archive ReadDigestedRecord(platform::Archive& archive, const std::string& what) {
    std::optional<platform::Archive> record = ReadIntactRecord(archive, what);
    if (!record)
        damaged(what, "its bytes in the scene workbench block differ from those that were saved (content digest "
                      "mismatch): the project file is damaged");
    return std::move(*record);
}

// For records with an archive of their own, where leftover bytes mean that reader and writer
// disagree about the layout. A plain record has no such end to check.
void CheckRecordEnd(platform::Archive& record, const std::string& what) {
    if (!record.at_end()) damaged(what, std::to_string(record.remaining()) + " bytes follow its record");
}

StoredDataTables ReadDataTables(platform::Archive& archive, BlockForm form) {
    StoredDataTables stored;
    // A name, the placement and an empty table record: 1 + 44 + 12 bytes.
    const std::int32_t count = ReadKindCount(archive, WindowKind::data_table, 57);
    stored.tables.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i) {
        StoredDataTable item;
        item.name = archive.read_string();
        // Numbered from 1 and built before the record is read, so that every error in it can name
        // the table.
        const std::string what = "data table " + std::to_string(i) + " (\"" + item.name + "\")";
        try {
            if (form == BlockForm::digested) {
                platform::Archive record = ReadDigestedRecord(archive, what);
                item.placement = WindowPlacement::Load(record, what);
                item.table = DataTable::Load(record, what);
                CheckRecordEnd(record, what);
            } else {
                item.placement = WindowPlacement::Load(archive, what);
                item.table = DataTable::Load(archive, what);
            }
        } catch (const platform::ArchiveError& error) {
            // An archive that ends early says so; the record is named here.
            if (std::string(error.what()).rfind(what, 0) == 0) throw;
            damaged(what, error.what());
        }
        stored.tables.push_back(std::move(item));
    }
    stored.running_number = ReadRunningNumber(archive, WindowKind::data_table);
    return stored;
}

// Writes one item as ReadDataTables expects it; the count before the items and the running number
// after them are left to the caller.
void WriteDataTable(platform::Archive& archive, const std::string& name, const WindowPlacement& placement,
                    const DataTable& table, BlockForm form) {
    // The name stays outside the digested record, so the reader has it at hand when the record
    // turns out damaged.
    archive << name;
    if (form == BlockForm::plain) {
        placement.Store(archive);
        table.Store(archive);
        return;
    }
    // Placement and table are collected in a separate archive first, because the digest covers
    // their finished bytes.
    platform::Archive record = platform::Archive::storing();
    placement.Store(record);
    table.Store(record);
    WriteDigestedRecord(archive, record.bytes());
}

}  // namespace trevik
