#pragma once
// ASCII table files of the data tables.  Export writes one line per row
// with the cell texts of the columns in column-index order, each followed
// by one blank.  Import reads a file of numbers with optional header
// records (size, numbers per cell, titles, roles) into cells: each cell
// takes the numbers of one column of one row, each written as number text
// and followed by three blanks.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace trevik {

class DataTable;

// Writes the table to the file through a temporary file renamed over it, so
// a failed write leaves an old file as it was.  Throws platform::FileError.
void ExportAsciiTable(const DataTable& table, const std::filesystem::path& file);

struct AsciiImportSettings {
    bool read_size = false;    // first record: nRow, nCol
    bool read_counts = false;  // second record: nDat(1..nCol)
    bool read_titles = false;  // third record: Title(1..nCol)
    bool read_roles = false;   // fourth record: nAss(1..nCol)
    int skip = 0;              // records skipped first
    int columns = -1;          // -1: not set
    int rows = -1;
    int argument_count = 1;    // numbers per cell of column 1; -1 counts as 1
    int other_count = 1;       // numbers per cell of the other columns
};

// The table read, in the form of a data hand-over record: columns 1..nCol
// (index 0 is a placeholder), cells[column][row].
struct AsciiImportResult {
    int last_row = -1;
    int column_count = 0;
    std::vector<int> counts;  // numbers per cell minus one
    std::vector<int> roles;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> cells;
    // Empty when the read ended well; otherwise why it did not (the dialog
    // shows "File read error!" with it).
    std::string error;
    // The first data line (1-based) with a field that is not a number; such
    // a field becomes the no-value marker.  0 when there was none.
    int first_non_number_line = 0;
};

// Reads the file; throws platform::FileError when it cannot be opened.
AsciiImportResult ImportAsciiTable(const std::filesystem::path& file, const AsciiImportSettings& settings);

// "Count Rows": the number of non-empty lines and the field count of the
// last of them (-1 when it holds fewer than two fields, or when there is
// none).
struct AsciiRowCount {
    int rows = -1;
    int columns = -1;
};
AsciiRowCount CountAsciiRows(const std::filesystem::path& file);

}  // namespace trevik
