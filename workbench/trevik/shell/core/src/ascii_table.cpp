/*
 * Writes a table as blank-separated text and reads such text back into cells, titles, roles and
 * numbers per cell. The import goes through the file in a fixed order: records to skip, size,
 * numbers per cell, titles, roles, data; apart from the data, each is read only when the settings
 * ask for it. All steps share one LineReader, so its position and line number carry from one to
 * the next, and only the search for the column count goes back. A file that cannot be opened
 * throws, while unusable content returns a result with its error text set.
 */
#include "trevik/ascii_table.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "lorvex/conversions.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "platform/text_lines.h"
#include "trevik/cell_numbers.h"
#include "trevik/data_table.h"

namespace trevik {

void ExportAsciiTable(const DataTable& table, const std::filesystem::path& file) {
    platform::replace_file_atomically(file, [&](std::ostream& out) {
        std::string line;
        // Rows count from 0 and columns from 1. Each cell, the last one included, is followed by a
        // blank, which the reader drops as a separator.
        for (int row = 0; row <= table.last_row(); ++row) {
            line.clear();
            for (int c = 1; c <= table.column_count(); ++c) {
                line += table.column(c).cell(row);
                line += ' ';
            }
            line += '\n';
            out << line;
        }
    });
}

namespace {

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\0'; }

// The tokens are views into the line, so its text must outlive them and stay unchanged. A run of
// separators counts as one: "1,, 2" gives two tokens, and a line of separators gives none.
std::vector<std::string_view> tokens_of(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && is_separator(line[k])) ++k;
        if (k >= line.size()) break;
        const std::size_t start = k;
        while (k < line.size() && !is_separator(line[k])) ++k;
        tokens.push_back(line.substr(start, k - start));
    }
    return tokens;
}

bool to_number(std::string_view token, double& value) {
    std::string text(token);
    return lorvex::CString_to_DblVal(text, value) == 1;
}

// Converts without overflow: from 2e9 on, values are clamped to the int limits by sign. The
// negated comparison also catches NaN, which then fails value > 0 and becomes the smallest int.
int rounded(double value) {
    if (!(std::fabs(value) < 2e9)) return value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(value));
}

// A line whose first field starts with '#' is a comment.
bool is_comment(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line[first] == '#';
}

// line_number counts every line read, comments and skipped records included, so that messages give
// the line's place in the file.
struct LineReader {
    std::ifstream& in;
    int line_number = 0;
    // The next line as it stands (the records to skip).
    bool next_raw(std::string& line) {
        if (!platform::read_line(in, line)) return false;
        ++line_number;
        return true;
    }
    // The next line that is not a comment.
    bool next(std::string& line) {
        while (next_raw(line))
            if (!is_comment(line)) return true;
        return false;
    }
};

// A header record of n fields over as many lines as it takes.
std::optional<std::vector<std::string_view>> read_record(LineReader& reader, std::size_t n, std::string& storage) {
    // The returned tokens point into storage, so the caller must keep it alive and unchanged while
    // it uses them.
    storage.clear();
    std::string line;
    std::size_t fields = 0;
    while (fields < n) {
        if (!reader.next(line)) return std::nullopt;
        fields += tokens_of(line).size();
        // The blank keeps the last field of one line from running into the first field of the
        // next.
        if (!storage.empty()) storage += ' ';
        storage += line;
    }
    auto tokens = tokens_of(storage);
    // Lines are taken whole, so the count can overshoot: for n = 3, the lines "1 2" and "3 4" give
    // four fields and the record is refused.
    if (tokens.size() != n) return std::nullopt;
    return tokens;
}

// The result counts from 0 while columns count from 1, hence the [c - 1] in the callers. One field
// that is not a number refuses the whole record.
std::optional<std::vector<int>> read_numbers(LineReader& reader, std::size_t n) {
    std::string storage;
    auto tokens = read_record(reader, n, storage);
    if (!tokens) return std::nullopt;
    std::vector<int> values;
    for (std::string_view token : *tokens) {
        double value = 0.0;
        if (!to_number(token, value)) return std::nullopt;
        values.push_back(rounded(value));
    }
    return values;
}

}  // namespace

AsciiImportResult ImportAsciiTable(const std::filesystem::path& file, const AsciiImportSettings& settings) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw platform::FileError("Cannot open the file " + file.string() + ".");
    std::error_code size_error;
    const auto file_size = std::filesystem::file_size(file, size_error);
    const std::uint64_t size = size_error ? 0 : file_size;

    AsciiImportResult result;
    LineReader reader{in};
    std::string line;
    const auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    // Raw lines are taken here, so a comment line counts as one of the records to skip.
    for (int k = 0; k < settings.skip; ++k)
        if (!reader.next_raw(line)) return fail("the file ends within the records to skip");

    int rows = settings.rows, columns = settings.columns;
    if (settings.read_size) {
        std::vector<std::string_view> tokens;
        do {
            if (!reader.next(line)) return fail("the file ends before the record of rows and columns");
            tokens = tokens_of(line);
        } while (tokens.empty());
        double r = 0.0, c = 0.0;
        if (tokens.size() != 2 || !to_number(tokens[0], r) || !to_number(tokens[1], c))
            return fail("line " + std::to_string(reader.line_number) + " does not hold the two numbers nRow, nCol");
        rows = rounded(r);
        columns = rounded(c);
    }
    // Counts left empty mean all the data: every row up to the end of the
    // file, and as many columns as the first data record holds values.
    const bool all_rows = !settings.read_size && rows < 0;
    const bool all_columns = !settings.read_size && columns < 0;
    if (all_columns) {
        // That record has one number for each column, so its length depends on the very count
        // being sought.
        if (settings.read_counts)
            return fail("the number of columns must be set to read the record of numbers per cell");
        // Looks ahead to the first data line, then returns to this place so that headers and data
        // are read in the normal way. Each expected header is taken to be one non-empty line here.
        const std::streampos start = in.tellg();
        const int start_line = reader.line_number;
        std::vector<std::string_view> tokens;
        std::size_t headers = (settings.read_titles ? 1 : 0) + (settings.read_roles ? 1 : 0);
        do {
            if (!reader.next(line)) return fail("the file holds no data to tell the number of columns from");
            tokens = tokens_of(line);
            if (!tokens.empty() && headers > 0) {
                --headers;
                tokens.clear();
            }
        } while (tokens.empty());
        const int argument = settings.argument_count < 1 ? 1 : settings.argument_count;
        // The lower limit of 1 also keeps the remainder below from dividing by zero.
        const int other = settings.other_count < 1 ? 1 : settings.other_count;
        const int fields = static_cast<int>(tokens.size());
        if (fields < argument || (fields - argument) % other != 0)
            return fail("line " + std::to_string(reader.line_number) + " holds " + std::to_string(fields) +
                        " values, which do not make whole cells; set the number of columns");
        // The first column takes the argument values and each further one the other count: with 1
        // and 2, a line of 7 fields gives 1 + 6 / 2 = 4 columns, while one of 6 fields has been
        // refused above.
        columns = 1 + (fields - argument) / other;
        // Reading the last line of a file can leave the stream in a state that blocks the seek, so
        // it is cleared first. The line number has to go back together with the position.
        in.clear();
        in.seekg(start);
        reader.line_number = start_line;
    }
    if ((!all_rows && rows < 1) || columns < 1)
        return fail("the numbers of rows and columns must both be at least 1");
    // Counts from a file are bounded before anything is sized by them.
    if ((!all_rows && rows > kMaxTableRows) || columns > kMaxTableColumns ||
        (!all_rows && static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) > 100000000ull))
        return fail(std::to_string(rows) + " rows of " + std::to_string(columns) + " columns exceed what a table can hold");

    const std::size_t n = static_cast<std::size_t>(columns);
    result.column_count = columns;
    // Slot 0 belongs to no column, so these arrays are indexed directly by the column number from
    // 1.
    result.titles.assign(n + 1, std::string());
    result.roles.assign(n + 1, kRoleFunction);
    result.roles[0] = 0;
    result.roles[1] = kRoleArgument;
    result.counts.assign(n + 1, 0);

    if (settings.read_counts) {
        auto counts = read_numbers(reader, n);
        if (!counts) return fail("the record of numbers per cell does not hold " + std::to_string(n) + " numbers");
        // counts holds the index of the last number in a cell, one less than the record says: 3
        // numbers are stored as 2, and 0 as -1, which marks a column that takes nothing from the
        // file.
        for (std::size_t c = 1; c <= n; ++c) result.counts[c] = (*counts)[c - 1] - 1;
    } else {
        const int argument = settings.argument_count < 0 ? 1 : settings.argument_count;
        const int other = settings.other_count < 0 ? 1 : settings.other_count;
        result.counts[1] = argument - 1;
        for (std::size_t c = 2; c <= n; ++c) result.counts[c] = other - 1;
    }
    for (std::size_t c = 1; c <= n; ++c)
        if (result.counts[c] > 999) return fail("column " + std::to_string(c) + " asks for more than 1000 numbers per cell");
    if (settings.read_titles) {
        std::string storage;
        auto titles = read_record(reader, n, storage);
        if (!titles) return fail("the title record does not hold " + std::to_string(n) + " titles");
        for (std::size_t c = 1; c <= n; ++c) result.titles[c] = std::string((*titles)[c - 1]);
    }
    if (settings.read_roles) {
        auto roles = read_numbers(reader, n);
        if (!roles) return fail("the record of column associations does not hold " + std::to_string(n) + " numbers");
        for (std::size_t c = 1; c <= n; ++c) result.roles[c] = (*roles)[c - 1];
    }

    // Every number takes at least one character and a separator: a size
    // that the file cannot hold is refused before the cells are made.
    std::uint64_t per_row = 0;
    for (std::size_t c = 1; c <= n; ++c) per_row += static_cast<std::uint64_t>(std::max(0, result.counts[c] + 1));
    // The row count set here is only an upper bound, replaced later by the rows found: 100 bytes
    // at 5 values a row give 50 / 5 + 1 = 11.
    if (all_rows) {
        // As many rows as the file can hold, at least one value each.
        rows = static_cast<int>(std::min<std::uint64_t>(per_row == 0 ? 0 : size / 2 / per_row + 1, kMaxTableRows));
    }
    const std::uint64_t total = per_row * static_cast<std::uint64_t>(rows);
    // The extra 1 allows for a last value with no separator after it: "1 2", a line feed and "3 4"
    // are 7 bytes, and 7 / 2 + 1 = 4 values fit.
    if (!all_rows && total > size / 2 + 1) return fail(std::to_string(rows) + " rows do not fit the file's data");

    result.cells.assign(n + 1, std::vector<std::string>());
    // Rows are made as the reading reaches them, so memory follows the data found and not the
    // number of rows asked for.
    const auto make_row = [&](int r) {
        for (std::size_t c = 1; c <= n; ++c)
            if (result.cells[c].size() <= static_cast<std::size_t>(r)) result.cells[c].resize(static_cast<std::size_t>(r) + 1);
    };
    // A line with fields supplies at least one value, so this many lines are enough even at one
    // value a line.
    const std::uint64_t line_limit = std::max<std::uint64_t>(total, 1);
    std::uint64_t lines_used = 0;
    // row, column, taken and cell carry over from line to line, so a row or even a single cell may
    // be spread over several lines.
    int row = 0;
    std::size_t column = 1;
    int taken = 0;
    std::string cell;
    bool last_line_good = true;
    const std::string marker = NumberText(kNoValue);
    // This can leave column at n + 1, which finish_row_if_full takes as the end of the row, so the
    // two are called in that order.
    const auto skip_empty_columns = [&] {
        make_row(row);
        while (column <= n && result.counts[column] < 0) {
            result.cells[column][static_cast<std::size_t>(row)].clear();
            ++column;
        }
    };
    const auto finish_row_if_full = [&] {
        if (column > n) {
            ++row;
            column = 1;
            return true;
        }
        return false;
    };
    if (rows > 0) skip_empty_columns();
    // If no column takes a value there is nothing to read, and all rows count as done.
    if (finish_row_if_full() && per_row == 0) row = rows;
    while (row < rows) {
        if (lines_used >= line_limit) break;
        if (!reader.next(line)) {
            // All rows: the file ends where a row would begin.
            if (all_rows && column == 1 && taken == 0) break;
            return fail("the file ends before row " + std::to_string(row) + " is complete");
        }
        const auto tokens = tokens_of(line);
        if (tokens.empty()) continue;
        ++lines_used;
        // Set afresh for each data line, so after the loop it speaks for the last one alone.
        last_line_good = true;
        for (std::string_view token : tokens) {
            double value = 0.0;
            std::string text;
            if (to_number(token, value)) {
                text = NumberText(value);
            } else {
                last_line_good = false;
                if (result.first_non_number_line == 0) result.first_non_number_line = reader.line_number;
                // The marker holds the place of the bad field, so the values after it still reach
                // their own columns.
                text = marker;
            }
            cell += text;
            cell += "   ";
            // counts is a last index, so a column with 1 there completes its cell at the second
            // number.
            if (++taken == result.counts[column] + 1) {
                result.cells[column][static_cast<std::size_t>(row)] = std::move(cell);
                // A moved-from string has no specified content, so it is emptied before the next
                // cell is built.
                cell.clear();
                taken = 0;
                ++column;
                skip_empty_columns();
                // A complete row drops the rest of its line.
                if (finish_row_if_full()) {
                    // Without this test, make_row would add a row beyond the last one.
                    if (row < rows) skip_empty_columns();
                    break;
                }
            }
        }
    }
    if (all_rows) {
        if (row == 0) return fail("the file holds no data rows");
        if (row == kMaxTableRows) return fail("the file holds more rows than a table can hold");
        // The upper bound gives way to the rows found. The resize cuts off the row that
        // skip_empty_columns had already made for data that did not come.
        rows = row;
        for (std::size_t c = 1; c <= n; ++c) result.cells[c].resize(static_cast<std::size_t>(rows));
    }
    if (row < rows) return fail("the data end before row " + std::to_string(row) + " is complete");
    result.last_row = rows - 1;
    // A bad field on an earlier line is kept as the marker and noted in first_non_number_line; one
    // on the last data line refuses the import.
    if (!last_line_good) return fail("line " + std::to_string(reader.line_number) + " holds a field that is not a number");
    return result;
}

// Counts each line that has fields and is not a comment, header records included: a title line and
// two data lines give 3 rows. The columns are the fields of the last such line, and a single field
// leaves them at their default.
AsciiRowCount CountAsciiRows(const std::filesystem::path& file) {
    const std::vector<std::string> lines = platform::read_text_lines(file);
    AsciiRowCount count;
    int rows = 0;
    const std::string* last = nullptr;
    for (const std::string& line : lines)
        if (!is_comment(line) && !tokens_of(line).empty()) {
            ++rows;
            last = &line;
        }
    if (rows > 0) count.rows = rows;
    if (last != nullptr) {
        const std::size_t fields = tokens_of(*last).size();
        if (fields >= 2) count.columns = static_cast<int>(fields);
    }
    return count;
}

}  // namespace trevik
