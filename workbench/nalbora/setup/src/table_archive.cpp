/*
 * Stores item tables and k-point tables in an archive as one common block and loads them back. The
 * store functions copy a table into a column-by-column Block, which store_block writes as two
 * counts, a column order, the column headings and then the cells. The load functions go through
 * load_block, which reads the same sequence and throws on bad counts or a bad order, and they
 * replace the table only after it returns. The two block functions must be changed together,
 * because values are recognised by their position in the stream alone.
 */
#include "setup/table_archive.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace nalbora::setup {
namespace {

// Written with every column heading and discarded by load_block, so changing it does not affect
// loading.
constexpr std::int32_t kColumnWidth = 50;
// Limits of a sound block: a damaged count must not exhaust memory before
// the first cell is read.
constexpr std::int32_t kMaxColumns = 100'000;
// Row numbers start at 0, so the highest last row accepted is 999,999.
constexpr std::int32_t kMaxRows = 1'000'000;

// The columns must have equal length: the row count is taken from the first one and then used to
// index the others.
struct Block {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> cells;  // [column][row]
};

// Puts the archive's name in front of the reason. Since it never returns, load_block can go on
// after a check as if the value were good.
[[noreturn]] void bad_block(const platform::Archive& ar, const std::string& what) {
    throw platform::ArchiveError(ar.name() + ": table block: " + what);
}

void store_block(platform::Archive& ar, const Block& b) {
    const auto columns = static_cast<std::int32_t>(b.titles.size());
    const auto rows = b.cells.empty() ? 0 : static_cast<std::int32_t>(b.cells.front().size());
    // The index of the last row is stored rather than the count: three rows give 2 and an empty
    // table gives -1.
    ar << columns << static_cast<std::int32_t>(rows - 1);
    // One more entry than there are columns: six columns write 0 to 6. The ids below run from 1,
    // so 0 has no title of its own.
    for (std::int32_t position = 0; position <= columns; ++position) ar << position;
    for (std::int32_t c = 0; c < columns; ++c) ar << b.titles[static_cast<std::size_t>(c)] << kColumnWidth << c + 1;
    for (const auto& column : b.cells)
        for (const std::string& text : column) ar << text;
}

// The whole block is read and checked before anything is changed.
Block load_block(platform::Archive& ar) {
    const std::int32_t columns = ar.read_int32();
    const std::int32_t last_row = ar.read_int32();
    if (columns < 0 || columns > kMaxColumns)
        bad_block(ar, "column count " + std::to_string(columns) + " is outside 0.." + std::to_string(kMaxColumns));
    if (last_row < -1 || last_row >= kMaxRows)
        bad_block(ar, "last row " + std::to_string(last_row) + " is outside -1.." + std::to_string(kMaxRows - 1));
    std::vector<std::int32_t> order;
    for (std::int32_t position = 0; position <= columns; ++position) order.push_back(ar.read_int32());
    std::vector<std::int32_t> expected(order.size());
    std::iota(expected.begin(), expected.end(), 0);
    // With two columns, 0,2,1 is accepted and 0,1,1 is refused. The order is only checked, not
    // applied: titles and cells are taken in stored sequence.
    if (!std::is_permutation(order.begin(), order.end(), expected.begin()))
        bad_block(ar, "the column order is not an order of the columns 0.." + std::to_string(columns));
    Block b;
    for (std::int32_t c = 0; c < columns; ++c) {
        b.titles.push_back(ar.read_string());
        // Both values are dropped but must still be read, otherwise the next title would be taken
        // from the wrong place in the stream.
        ar.read_int32();  // width
        ar.read_int32();  // id
    }
    for (std::int32_t c = 0; c < columns; ++c) {
        std::vector<std::string> column;
        for (std::int32_t r = 0; r <= last_row; ++r) column.push_back(ar.read_string());
        b.cells.push_back(std::move(column));
    }
    return b;
}

// A column the block does not have reads as empty text, so a block with fewer columns still loads.
// The row is not checked and must be below row_count.
std::string cell(const Block& b, std::size_t column, std::size_t row) {
    return column < b.cells.size() ? b.cells[column][row] : std::string();
}

std::size_t row_count(const Block& b) { return b.cells.empty() ? 0 : b.cells.front().size(); }

}  // namespace

// StoreItemTable pairs the first title with grid column 1, so the order here has to follow the
// grid's columns.
const ColumnTitles kAtomsColumns = {"Element", "Charge", "Position", "Sort #", "MT Sphere", "Options"};
const ColumnTitles kCStatesColumns = {"Orbital", "Axis", "Angle", "Inversion", "Rotate", "Slater Integrals"};
const ColumnTitles kHStatesColumns = {"Orbital", "Axis", "Angle", "Inversion", "Rotate", "Options"};

void StoreItemTable(platform::Archive& archive, const ItemTable& table, const ColumnTitles& titles) {
    Block b;
    b.titles.assign(titles.begin(), titles.end());
    b.cells.resize(titles.size());
    // Grid columns start at 1 while the block's start at 0, hence c - 1. Slot 0 of a row is not
    // stored, and loading leaves it as a new GridRow has it.
    for (int c = 1; c <= kTableColumns; ++c)
        for (const GridRow& r : table.rows()) b.cells[static_cast<std::size_t>(c - 1)].push_back(r[static_cast<std::size_t>(c)]);
    store_block(archive, b);
}

void LoadItemTable(platform::Archive& archive, ItemTable& table) {
    const Block b = load_block(archive);
    std::vector<GridRow> rows(row_count(b));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 1; c <= kTableColumns; ++c) rows[r][c] = cell(b, c - 1, r);
    table.set_rows(std::move(rows));
}

void StoreBZoneTable(platform::Archive& archive, const BZoneTable& table) {
    Block b;
    b.titles = {"Title", "kx, ky, kz"};
    b.cells.resize(2);
    // Takes rows directly rather than points(), so entries below a blank title are stored too.
    for (const BZonePoint& p : table.rows) {
        b.cells[0].push_back(p.title);
        b.cells[1].push_back(p.coords);
    }
    store_block(archive, b);
}

void LoadBZoneTable(platform::Archive& archive, BZoneTable& table) {
    const Block b = load_block(archive);
    std::vector<BZonePoint> rows(row_count(b));
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = {cell(b, 0, r), cell(b, 1, r)};
    table.rows = std::move(rows);
}

}  // namespace nalbora::setup
