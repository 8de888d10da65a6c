// A damaged project block: each truncated or inflated count is refused
// with a message naming the record, before anything is sized by it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/archive.h"
#include "trevik/project_block.h"

namespace trevik {
namespace {

// A block part with two data tables.
std::vector<std::uint8_t> TwoTables() {
    platform::Archive archive = platform::Archive::storing();
    archive << std::int32_t{2};
    for (const char* name : {"Data Table 01", "Data Table 02"}) {
        DataTable table(ColumnNaming::by_role, 2);
        table.AppendColumn(kRoleArgument).set_cell(1, "1.5");
        table.AppendColumn(kRoleFunction).set_cell(2, "2 3");
        WriteDataTable(archive, name, WindowPlacement{}, table);
    }
    archive << std::int32_t{7};
    return archive.bytes();
}

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Offsets in the first table: count 0, name 4 (1 + 13 bytes), placement 18,
// table record 62: column count 62, last row 66, order 70...
constexpr std::size_t kTableCount = 0, kColumnCount = 62, kLastRow = 66, kOrder = 70;

TEST(DamagedBlock, TheIntactBlockReads) {
    std::vector<std::uint8_t> bytes = TwoTables();
    platform::Archive in = platform::Archive::loading(bytes);
    StoredDataTables stored = ReadDataTables(in);
    ASSERT_EQ(stored.tables.size(), 2u);
    EXPECT_EQ(stored.tables[1].name, "Data Table 02");
    EXPECT_EQ(stored.tables[0].table->column(2).cell(2), "2 3");
    EXPECT_EQ(stored.running_number, 7);
    EXPECT_TRUE(in.at_end());
}

TEST(DamagedBlock, EveryBadCountIsRefusedNamingTheRecord) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"inflated table count", [](auto& b) { Put(b, kTableCount, 1000000); }, "Data Tables: the count 1000000 does not fit"},
        {"negative table count", [](auto& b) { Put(b, kTableCount, -1); }, "Data Tables: the count -1 is negative"},
        {"inflated column count", [](auto& b) { Put(b, kColumnCount, 50000); },
         "data table 1 (\"Data Table 01\"): the column count 50000 does not fit"},
        {"column count past the bound", [](auto& b) { Put(b, kColumnCount, 1 << 30); },
         "data table 1 (\"Data Table 01\"): the column count 1073741824 lies outside"},
        {"inflated row count", [](auto& b) { Put(b, kLastRow, 90000000); },
         "data table 1 (\"Data Table 01\"): the last row index 90000000 does not fit"},
        {"rows below -1", [](auto& b) { Put(b, kLastRow, -5); }, "the last row index -5 lies outside"},
        {"order not a permutation", [](auto& b) { Put(b, kOrder + 4, 2); Put(b, kOrder + 8, 2); },
         "data table 1 (\"Data Table 01\"): the column order is not an arrangement"},
        {"truncated", [](auto& b) { b.resize(b.size() - 9); }, "unexpected end of archive"},
        {"truncated in the first item", [](auto& b) { b.resize(40); }, "Data Tables: the count 2 does not fit"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = TwoTables();
        c.damage(bytes);
        platform::Archive in = platform::Archive::loading(bytes);
        try {
            ReadDataTables(in);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const platform::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

TEST(DamagedBlock, AColumnWhoseRowsDifferFromTheTableIsRefused) {
    // The second column's record claims 5 rows in a 3-row table.
    std::vector<std::uint8_t> bytes = TwoTables();
    // Find the second column record's row count: after the first column's
    // record (name "X", role, rows, 3 cells, note) and the second's name and
    // role.
    const std::size_t headers = kOrder + 12 + (1 + 1 + 8) + (1 + 4 + 8);
    const std::size_t first_record = 2 + 4 + 4 + 1 + 4 + 1 + 1;
    const std::size_t second_rows = headers + first_record + (1 + 4) + 4;
    Put(bytes, second_rows, 4);
    platform::Archive in = platform::Archive::loading(bytes);
    EXPECT_THROW(
        {
            try {
                ReadDataTables(in);
            } catch (const platform::ArchiveError& error) {
                EXPECT_NE(std::string(error.what()).find("column 2: the last row index 4 differs"), std::string::npos)
                    << error.what();
                throw;
            }
        },
        platform::ArchiveError);
}

}  // namespace
}  // namespace trevik
