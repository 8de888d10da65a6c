// The set-up's tables through the table block of the project file.

#include "setup_fixture.h"

#include "setup/table_archive.h"

#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

TEST(TableArchive, ItemTableRowsAndEditorsComeBack) {
    SetupModel s;
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "2.4", ""}, {"Co", "27", "1/2,1/2,1/2", "2", "", "Ispl=kickup"}});
    s.atoms.set_cell(3, 1, "Ni");  // below the first blank row: kept in the grid, no item
    s.atoms.editor(0).fields[atom_field::zval] = "8.0";
    platform::Archive out = platform::Archive::storing();
    StoreItemTable(out, s.atoms, kAtomsColumns);

    // Loaded over a table that holds the same first atom: its editor keeps
    // the page fields; the second atom comes from the block.
    ItemTable back = s.atoms;
    back.set_cell(1, 1, "Mn");
    platform::Archive in = platform::Archive::loading(out.bytes());
    LoadItemTable(in, back);
    EXPECT_TRUE(in.at_end());
    EXPECT_EQ(back.rows(), s.atoms.rows());
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.editor(0).fields[atom_field::zval], "8.0");
    EXPECT_EQ(back.editor(1).label, "Co");
    EXPECT_EQ(back.editor(1).fields[atom_field::options], "Ispl=kickup");

    // The block as the grid keeps it: six columns, the last row, titles.
    platform::Archive raw = platform::Archive::loading(out.bytes());
    EXPECT_EQ(raw.read_int32(), 6);
    EXPECT_EQ(raw.read_int32(), s.atoms.row_count() - 1);
    for (int position = 0; position <= 6; ++position) EXPECT_EQ(raw.read_int32(), position);
    EXPECT_EQ(raw.read_string(), "Element");
}

TEST(TableArchive, DamagedBlocksLeaveTheTableAsItWas) {
    SetupModel s;
    fill_atoms(s, {{"Fe", "26", "0,0,0", "1", "", ""}});
    const auto rows = s.atoms.rows();
    struct Case {
        const char* what;
        std::vector<std::int32_t> head;  // column count, last row, order...
        const char* message;
    };
    const Case cases[] = {
        {"negative column count", {-1, 0}, "column count -1 is outside 0..100000"},
        {"absurd row count", {1, 5'000'000}, "last row 5000000 is outside -1..999999"},
        {"order repeats a column", {2, 0, 0, 1, 1}, "the column order is not an order of the columns 0..2"},
        {"cells missing", {1, 3, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Archive out = platform::Archive::storing();
        for (std::int32_t v : c.head) out << v;
        if (std::string(c.what) == "cells missing") out << "Title" << std::int32_t{50} << std::int32_t{1} << "Cu";
        platform::Archive in = platform::Archive::loading(out.bytes());
        try {
            LoadItemTable(in, s.atoms);
            ADD_FAILURE() << "loaded";
        } catch (const platform::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.atoms.rows(), rows);
        EXPECT_EQ(s.atoms.count(), 1);
    }
}

TEST(TableArchive, BrillouinZonePointsAndNarrowBlocks) {
    BZoneTable points;
    points.set_points({{"G", "0,0,0"}, {"X", "1/2, 0, 0"}});
    platform::Archive out = platform::Archive::storing();
    StoreBZoneTable(out, points);
    BZoneTable back;
    back.rows.resize(30);
    platform::Archive in = platform::Archive::loading(out.bytes());
    LoadBZoneTable(in, back);
    ASSERT_EQ(back.rows.size(), points.rows.size());
    EXPECT_EQ(back.points()[1].coords, "1/2, 0, 0");

    // A block of two columns read into an item table: the other cells empty.
    SetupModel s;
    platform::Archive narrow = platform::Archive::loading(out.bytes());
    LoadItemTable(narrow, s.atoms);
    ASSERT_EQ(s.atoms.count(), 2);
    EXPECT_EQ(s.atoms.editor(1).label, "X");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::charge], "1/2, 0, 0");
    EXPECT_EQ(s.atoms.editor(1).fields[atom_field::position], "");
}

}  // namespace
}  // namespace nalbora::setup::test
