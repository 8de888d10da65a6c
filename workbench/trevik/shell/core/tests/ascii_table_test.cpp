// ASCII table files: export, the import of files with header records, and
// export followed by import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "trevik/ascii_table.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_table.h"

namespace trevik {
namespace {

namespace fs = std::filesystem;

// Each test works in its own scratch directory, made in SetUp and removed with its contents in
// TearDown. Write reuses one file name, so a later call replaces the text of an earlier one, and a
// returned path stands for whatever was written last.
class AsciiTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        dir_ = fs::temp_directory_path() / ("trevik-ascii-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Binary mode keeps line ends as the test spells them, which the CR LF case relies on. The
    // stream is a temporary, closed at the end of its statement, so the text is on disk before the
    // path is returned.
    fs::path Write(const std::string& text) {
        const fs::path file = dir_ / "t.dat";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// With read_counts the file itself says how many numbers a cell holds, one count per column. The
// records "1 2" and "2 2" thus give the counts 1, 2, 2, 2 for four columns, and a row takes 1 + 2
// + 2 + 2 = 7 numbers.
AsciiImportSettings Sample() {
    AsciiImportSettings settings;
    settings.rows = 3;
    settings.columns = 4;
    settings.read_counts = true;
    return settings;
}

TEST_F(AsciiTable, TheMultidataSampleFillsTheCellsOfTheDialog) {
    // Three layouts of one row: blanks and commas mixed, a row wrapped onto a second line, and a
    // line with 99 and 98 beyond the seventh number. The surplus is dropped with its line instead
    // of starting the next row, and the blank line after it is passed over.
    for (const char* data : {"1 0.1,0.2 1,2 10,20\n", "1 0.1\n0.2 1 2 10 20\n", "1 0.1,0.2 1,2 10,20 99 98\n\n"}) {
        const std::string text = std::string("1 2\n2 2\n") + data + "2 0 0 0 0 0 0\n3 1 1 2 2 3 3\n";
        const AsciiImportResult result = ImportAsciiTable(Write(text), Sample());
        ASSERT_EQ(result.error, "") << data;
        EXPECT_EQ(result.column_count, 4);
        EXPECT_EQ(result.last_row, 2);
        // Columns count from 1 and rows from 0. Each number in a cell is followed by three blanks,
        // the last one too.
        EXPECT_EQ(result.cells[1][0], "1.0   ");
        EXPECT_EQ(result.cells[2][0], "0.1   0.2   ");
        EXPECT_EQ(result.cells[3][0], "1.0   2.0   ");
        EXPECT_EQ(result.cells[4][0], "10.0   20.0   ");
        EXPECT_EQ(result.cells[4][2], "3.0   3.0   ");
        EXPECT_EQ(result.roles, (std::vector<int>{0, 1, 2, 2, 2}));
    }
}

TEST_F(AsciiTable, HeaderRecordsGiveSizeTitlesAndRoles) {
    AsciiImportSettings settings;
    settings.skip = 1;
    settings.read_size = true;
    settings.read_titles = true;
    settings.read_roles = true;
    // The skip passes the comment line, then the blank line is ignored. "2, 3" means 2 rows and 3
    // columns, so three titles are read over two lines, then three roles (1 2 and 4) over two
    // lines. The last row takes 4 5 6 and drops the 7.
    const std::string text = "comment line\n\n2, 3\nE F\nG\n1 2\n4\n1 2 3\n4 5 6 7\n";
    const AsciiImportResult result = ImportAsciiTable(Write(text), settings);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.titles, (std::vector<std::string>{"", "E", "F", "G"}));
    EXPECT_EQ(result.roles, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(result.cells[3][1], "6.0   ");
}

TEST_F(AsciiTable, ReadErrorsAndWordsInTheData) {
    AsciiImportSettings settings;
    settings.read_size = true;
    // Three numbers in the size record, a short file, a non-number last.
    EXPECT_NE(ImportAsciiTable(Write("1 2 3\n1 2\n"), settings).error, "");
    // The size record promises three rows and two follow.
    EXPECT_NE(ImportAsciiTable(Write("3 2\n1 2\n3 4\n"), settings).error, "");
    EXPECT_NE(ImportAsciiTable(Write("1 2\n1 x\n"), settings).error, "");
    // An inflated size is refused before cells are made for it.
    EXPECT_NE(ImportAsciiTable(Write("90000000 1000\n1 2\n"), settings).error.find("exceed"), std::string::npos);
    // 900000 rows get past the bound that the size above breaks, but the few bytes of data left
    // cannot hold that many numbers.
    EXPECT_NE(ImportAsciiTable(Write("900000 2\n1 2\n"), settings).error.find("do not fit"), std::string::npos);
    // A word on an earlier line is no value, and the line is reported.
    const AsciiImportResult result = ImportAsciiTable(Write("2 2\n1 word\n3 4\n"), settings);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.first_non_number_line, 2);
    // The word still takes up its place in the row. Were it dropped, 3 would slide into row 0 and
    // the file would end too early.
    EXPECT_EQ(result.cells[2][0], NumberText(kNoValue) + "   ");
}

// Counts left empty read all the data: the rows up to the end of the file
// and the columns of the first data record.  Lines starting with '#' are
// comments wherever records are read (the records to skip are lines as
// they stand).
TEST_F(AsciiTable, EmptyCountsReadEverythingAndHashLinesAreComments) {
    // In rows and columns -1 stands for a count left empty. argument and other are the numbers per
    // cell in the argument column and in each other column. last_row is an index, so three rows
    // give 2.
    struct Case {
        const char* what;
        std::string text;
        int skip, rows, columns, argument, other;
        int last_row, column_count;
        std::string last_cell;  // of the last column in the last row
    };
    // In "cells of two" the first record has five numbers: one for the argument and two for each
    // other column, (5 - 1) / 2 = 2, so three columns in all.
    const std::vector<Case> cases{
        {"both empty", "1 2 3\n4 5 6\n\n7 8 9\n", 0, -1, -1, 1, 1, 2, 3, "9.0   "},
        {"comments", "# E  DOS  IDOS\n1 2 3\n  # between\n4 5 6\n", 0, -1, -1, 1, 1, 1, 3, "6.0   "},
        {"rows given", "# header\n1 2\n3 4\n5 6\n", 0, 2, -1, 1, 1, 1, 2, "4.0   "},
        {"columns given", "1 2 3\n4 5 6\n", 0, -1, 2, 1, 1, 1, 2, "5.0   "},
        {"skip counts raw lines", "title line\n# comment\n1 2\n", 1, -1, -1, 1, 1, 0, 2, "2.0   "},
        {"cells of two", "1 2 3 4 5\n6 7 8 9 10\n", 0, -1, -1, 1, 2, 1, 3, "9.0   10.0   "},
        {"CR LF", "1 2\r\n3 4\r\n", 0, -1, -1, 1, 1, 1, 2, "4.0   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AsciiImportSettings settings;
        settings.skip = c.skip;
        settings.rows = c.rows;
        settings.columns = c.columns;
        settings.argument_count = c.argument;
        settings.other_count = c.other;
        const AsciiImportResult result = ImportAsciiTable(Write(c.text), settings);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.last_row, c.last_row);
        EXPECT_EQ(result.column_count, c.column_count);
        // The extra entry is index 0, which stands ahead of the columns.
        ASSERT_EQ(result.cells.size(), static_cast<std::size_t>(c.column_count) + 1);
        for (int k = 1; k <= c.column_count; ++k)
            EXPECT_EQ(result.cells[static_cast<std::size_t>(k)].size(), static_cast<std::size_t>(c.last_row) + 1);
        EXPECT_EQ(result.cells.back().back(), c.last_cell);
        EXPECT_EQ(result.first_non_number_line, 0);
    }

    // What cannot be told from the data says so.
    AsciiImportSettings settings;
    // The first record sets three columns, so the second row, index 1, lacks a number when the
    // file ends.
    EXPECT_NE(ImportAsciiTable(Write("1 2 3\n4 5\n"), settings).error.find("before row 1 is complete"), std::string::npos);
    EXPECT_NE(ImportAsciiTable(Write("# only a comment\n"), settings).error, "");
    settings.other_count = 2;
    // After one number for the argument, three are left, which cells of two cannot divide evenly.
    EXPECT_NE(ImportAsciiTable(Write("1 2 3 4\n"), settings).error.find("set the number of columns"), std::string::npos);
    settings.other_count = 1;
    settings.read_counts = true;
    // The count record holds one number per column, so its length is unknown until the number of
    // columns is.
    EXPECT_NE(ImportAsciiTable(Write("1 1\n1 2\n"), settings).error.find("number of columns must be set"),
              std::string::npos);
    settings.read_counts = false;
    // Zero is a wrong count, not the mark for an empty one.
    settings.rows = 0;
    EXPECT_NE(ImportAsciiTable(Write("1 2\n"), settings).error.find("at least 1"), std::string::npos);

    // Count Rows passes comments by.
    const fs::path file = Write("# E DOS\n1 2\n3 4\n# end\n");
    EXPECT_EQ(CountAsciiRows(file).rows, 2);
    EXPECT_EQ(CountAsciiRows(file).columns, 2);
}

TEST_F(AsciiTable, ExportWritesColumnIndexOrderAndReadsBack) {
    DataTable table(ColumnNaming::by_role, 1);
    DataColumn& x = table.AppendColumn(kRoleArgument);
    DataColumn& f = table.AppendColumn(kRoleFunction);
    x.set_cell(0, "1");
    f.set_cell(0, "2 3");
    x.set_cell(1, "0.5");
    f.set_cell(1, "-4");
    table.move_column(2, 1);  // shown reordered: export keeps index order
    const fs::path file = dir_ / "out.dat";
    // Text already in the file must be replaced, not added to.
    std::ofstream(file) << "old content";
    ExportAsciiTable(table, file);
    EXPECT_EQ(Read(file), "1 2 3 \n0.5 -4 \n");

    // With one number in each cell, every line has two numbers, as the two columns asked for and
    // the count below expect.
    f.set_cell(0, "2");
    ExportAsciiTable(table, file);
    AsciiImportSettings settings;
    settings.rows = 2;
    settings.columns = 2;
    const AsciiImportResult result = ImportAsciiTable(file, settings);
    ASSERT_EQ(result.error, "");
    // The values survive the trip but the spelling does not: "1" comes back as "1.0" with its
    // trailing blanks.
    EXPECT_EQ(result.cells[1], (std::vector<std::string>{"1.0   ", "0.5   "}));
    EXPECT_EQ(result.cells[2], (std::vector<std::string>{"2.0   ", "-4.0   "}));

    EXPECT_EQ(CountAsciiRows(file).rows, 2);
    EXPECT_EQ(CountAsciiRows(file).columns, 2);
}

}  // namespace
}  // namespace trevik
