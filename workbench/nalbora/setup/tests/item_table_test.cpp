// The item tables (rows and editors stay in step, deleting an item never
// drops the items below it), the embedded table windows, the check of a
// stored density against the set-up, and how texts are read as numbers.

#include "setup_fixture.h"

#include "setup/engine_files.h"
#include "setup/setup_tables.h"
#include "setup/scf_check.h"
#include "setup/table_window.h"
#include "setup/text_tools.h"

#include <gtest/gtest.h>

namespace nalbora::setup::test {
namespace {

// Grid column numbers double as field indexes here: set_cell(0, 4, "1") must show up as fields[4]
// of editor 0, and column 1 also sets the editor's label. Column 0 of a new row stays blank.
TEST(ItemTable, AddEditDeleteKeepRowsAndEditorsInStep) {
    ItemTable t = make_atoms_table();
    EXPECT_EQ(t.add_item(), 0);
    EXPECT_EQ(t.row(0), (GridRow{"", "El", "0", "0,0,0", "0", "", ""}));
    t.set_cell(0, 1, "Fe");
    t.set_cell(0, 4, "1");
    t.add_item();
    t.add_item();
    t.set_cell(1, 1, "Co");
    t.set_cell(2, 1, "Ni");
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(t.editor(0).label, "Fe");
    EXPECT_EQ(t.editor(0).fields[1], "Fe");
    EXPECT_EQ(t.editor(0).fields[4], "1");

    // Field 20 has no cell in the seven-column row, so its survival shows that the deletion moves
    // the whole editor up, not just the texts visible in the grid.
    t.editor(2).fields[20] = "kept";
    ASSERT_TRUE(t.delete_item(1));
    ASSERT_EQ(t.count(), 2);  // the atom below moved up instead of leaving the list
    EXPECT_EQ(t.editor(1).label, "Ni");
    EXPECT_EQ(t.row(1)[1], "Ni");
    EXPECT_EQ(t.editor(1).fields[20], "kept");
    EXPECT_FALSE(t.delete_item(5));
    EXPECT_FALSE(t.delete_item(-1));

    // A blank first cell typed into the grid ends the list there.
    t.set_cell(0, 1, "  ");
    // Blanks count as empty, so the count drops to 0 although a second row follows. That row is
    // kept, which is why retyping the label brings the count back to 2.
    EXPECT_EQ(t.count(), 0);
    t.set_cell(0, 1, "Fe");
    EXPECT_EQ(t.count(), 2);
}

TEST(ItemTable, TableExchangeUsesColumnsFromOneAndRowsFromZero) {
    ItemTable t = make_cstates_table();
    // The bounds are columns 0 to 12 and rows 0 to 2, both inclusive, and SetVal takes the column
    // first. Column 0 is left unfilled because the exchange starts at column 1.
    CCharArr in(0, 12, 0, 2);
    in.SetVal(1, 0, "Fe@1::3d");
    in.SetVal(5, 0, "global");
    in.SetVal(1, 1, "Co@2::3d");
    in.SetVal(1, 2, "Ni@3::3d");
    t.set_table(&in, 3);
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(t.editor(0).fields[5], "global");
    CCharArr out(0, 12, 0, 2);
    t.get_table(out);
    EXPECT_EQ(out.GetVal(1, 2), "Ni@3::3d");
    EXPECT_EQ(out.GetVal(5, 0), "global");
    t.clear();
    EXPECT_EQ(t.count(), 0);
}

TEST(ScfCheck, ComparesAtomsSortsPointersAndCharges) {
    TempDir dir;
    write_text(dir / "case.scs", "density");
    const auto stored = [](StoredDensity d) { return [d](const fs::path&) { return std::optional<StoredDensity>(d); }; };
    // Three atoms, two sorts, one sort pointer per atom, one charge per sort.
    const StoredDensity good{3, 2, {1, 1, 2}, {26.0, 8.0}};
    struct Case {
        std::vector<std::array<std::string, 6>> atoms;
        StoredDensity density;
        std::string question;  // empty: no question
    };
    const auto atoms = [](const char* s1, const char* s2, const char* s3, const char* z) {
        return std::vector<std::array<std::string, 6>>{
            {"Fe", "26", "0,0,0", s1, "", ""}, {"Fe", "26", "0,0,0", s2, "", ""}, {"O", z, "0,0,0", s3, "", ""}};
    };
    const std::string mismatch = " in current set-up mismatch with self-consistent charge density data stored.\n"
                                 "A new self-consistency is required.\nWould you still like to continue?";
    // Several cases differ in more than one respect, which fixes the order of the checks. Pointers
    // 1,1,1 give one sort against two and also change the third pointer, yet only the sort count
    // is asked about; likewise a differing atom count is reported ahead of the pointers. Charges
    // compare as numbers, so "8.0" matches 8 while "8.01" does not.
    const Case cases[] = {
        {atoms("1", "1", "2", "8"), good, ""},
        {atoms("1", "1", "2", "8.0"), good, ""},
        {atoms("1", "1", "2", "8.01"), good, "Nuclear charges" + mismatch},
        {atoms("1", "2", "2", "8"), good, "Sort pointer" + mismatch},
        {atoms("1", "1", "1", "8"), good, "# of sorts" + mismatch},
        {atoms("1", "1", "x", "8"), good, "Sort pointer array is not recognized.\nWould you still like to continue?"},
        {{}, good, "Atoms not Set!\nWould you still like to continue?"},
        {atoms("1", "1", "2", "8"), StoredDensity{2, 2, {1, 2}, {26.0, 8.0}}, "# of atoms" + mismatch},
    };
    for (const Case& c : cases) {
        SetupModel s;
        fill_atoms(s, c.atoms);
        // The scripted refusal turns any question into result 0, so result 1 with no recorded text
        // means the check passed silently.
        platform::ScriptedPrompt prompt({platform::PromptAnswer::no});
        const int result = CheckScfConsistency(s, dir / "case.scs", stored(c.density), prompt);
        if (c.question.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(prompt.texts().empty());
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(prompt.texts().size(), 1u);
            EXPECT_EQ(prompt.texts()[0], c.question);
        }
    }
    SetupModel s;
    platform::ScriptedPrompt yes({platform::PromptAnswer::yes});
    // The reader would deliver a matching density, but the missing file is asked about first;
    // answering yes yields 1.
    EXPECT_EQ(CheckScfConsistency(s, dir / "missing.scs", stored(good), yes), 1);
    EXPECT_EQ(yes.texts()[0], "ScsFile not found!\nWould you still like to continue?");
}

TEST(TableWindow, EntriesEndAtTheFirstBlankRowAndRowsAreNeverRemoved) {
    TableWindow t = TableWindow::semi_core();
    EXPECT_EQ(t.row_count(), 11);
    EXPECT_EQ(t.count(), 0);
    t.set_cell(0, 1, "0");
    t.set_cell(1, 1, " 1 ");
    t.set_cell(3, 1, "2");  // below a blank row: not an entry
    EXPECT_EQ(t.count(), 2);
    // Room for two rows is enough, since get copies only the entries before the blank row.
    CCharArr out(1, 2, 0, 1);
    t.get(out);
    EXPECT_EQ(out.GetVal(1, 1), " 1 ");

    CCharArr in(1, 2, 0, 14);
    // Fifteen entries exceed the initial 11 rows, so the window has to grow. The later set of
    // three keeps all 15 rows and blanks the leftovers, otherwise the old text in row 3 would
    // still count as an entry.
    for (int i = 0; i < 15; ++i) in.SetVal(1, i, std::to_string(i));
    t.set(&in, 15);
    EXPECT_EQ(t.row_count(), 15);
    t.set(&in, 3);
    EXPECT_EQ(t.row_count(), 15);
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.cell(3, 1), "");

    const TableWindow d = TableWindow::local_levels(2);
    EXPECT_EQ(d.column_count(), 10);
    EXPECT_EQ(d.row_count(), 1);
    EXPECT_EQ(TableWindow::states_pointers(0).column_count(), 2);
    EXPECT_EQ(TableWindow::states_pointers(0).row_count(), 2);
    TableWindow k = TableWindow::states_pointers(1);
    k.set_column_title(6, "z-dn");
    EXPECT_EQ(k.title(6), "z-dn");
    // Title 6 is the last one for this argument; an index past it throws instead of being ignored.
    EXPECT_THROW(k.set_column_title(7, "x"), std::invalid_argument);
}

TEST(TextTools, NumbersAreReadWholeOrNotAtAll) {
    // A Fortran d exponent is accepted, but fractions, trailing characters and "nan" give no value
    // rather than the part that could be read.
    const std::pair<const char*, std::optional<double>> reals[] = {
        {"1.5", 1.5}, {" -2 ", -2.0}, {"1e-6", 1e-6}, {"1.5d0", 1.5}, {"+3", 3.0},
        {"1/2", std::nullopt}, {"2.5x", std::nullopt}, {"", std::nullopt}, {"1 2", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& [text, value] : reals) EXPECT_EQ(parse_real(text), value) << text;
    // "1e-6" must not be cut to 1, and 99999999999 does not fit a 32-bit int, so both give no
    // value.
    const std::pair<const char*, std::optional<int>> ints[] = {
        {"7", 7}, {"-5", -5}, {" 12 ", 12}, {"x7", std::nullopt}, {"1e-6", std::nullopt},
        {"2.5", std::nullopt}, {"", std::nullopt}, {"99999999999", std::nullopt}};
    for (const auto& [text, value] : ints) EXPECT_EQ(parse_int(text), value) << text;
    // Trailing zeros are dropped, but a whole number keeps one decimal.
    EXPECT_EQ(real_text(0.00100), "0.001");
    EXPECT_EQ(real_text(2.0), "2.0");
}

}  // namespace
}  // namespace nalbora::setup::test
