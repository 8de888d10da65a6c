/*
 * Turns settings text into fixed-width records and holds the small text helpers used on them. Each
 * line passes through make_record, which gives it the one width that later column arithmetic
 * relies on. load_all gathers the records, preferring kept text to the file on disk, and serves
 * both the record count and the record list, so the two agree for the same contents.
 */
#include "keyinput/records.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/settings_rewrites.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zivazo {

// Drops one trailing carriage return, so CRLF files read like LF ones, then cuts or pads to the
// fixed width. A tab becomes a single blank, not a jump to a tab stop: in "a<tab>b" the b stays in
// column 3.
Record make_record(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Record rec(line.substr(0, std::min<std::size_t>(line.size(), RECORD_WIDTH)));
    for (auto& c : rec)
        if (c == '\t') c = ' ';
    rec.resize(RECORD_WIDTH, ' ');
    return rec;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

std::string label40(std::string_view text) { return padded(text, 40); }

std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string lower_without_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

namespace {

bool blank_record(const Record& rec) { return rec.find_first_not_of(' ') == std::string::npos; }

std::vector<Record> load_all(const std::string& path) {
    // Kept text wins over the disk and loses its trailing blank records by the same rule as a
    // file. Blank records between others stay, so record positions still match line numbers.
    if (auto kept = kept_settings_records(path)) {
        while (!kept->empty() && blank_record(kept->back())) kept->pop_back();
        return std::move(*kept);
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        engine::stop_in("FILE_LENGHT", {"Error during file openning:", path, "cannot be found."});
    std::ifstream in(path, std::ios::binary);
    if (!in)
        engine::stop_in("FILE_LENGHT", {"Error during file openning:", path, "cannot be found."});
    std::vector<Record> records;
    std::string line;
    while (std::getline(in, line)) records.push_back(make_record(line));
    while (!records.empty() && blank_record(records.back())) records.pop_back();
    return records;
}

}  // namespace

int FILE_LENGHT(const std::string& path) { return static_cast<int>(load_all(path).size()); }

std::vector<Record> read_records(const std::string& path) { return load_all(path); }

// Works on the first N characters and leaves later ones alone. A '*' or '!' in column 1 blanks
// them all; otherwise blanking starts at the first '!'. With N = 10, "lift=3 ! a" loses indexes 7
// to 9. A record shorter than N is first padded to N.
void CUT_COMMENT(std::string& record, int N) {
    if (N <= 0) return;
    if (static_cast<int>(record.size()) < N) record.resize(static_cast<std::size_t>(N), ' ');
    const auto n = static_cast<std::size_t>(N);
    if (record[0] == '*' || record[0] == '!') {
        std::fill(record.begin(), record.begin() + static_cast<long>(n), ' ');
        return;
    }
    auto bang = record.find('!');
    if (bang != std::string::npos && bang < n)
        std::fill(record.begin() + static_cast<long>(bang), record.begin() + static_cast<long>(n), ' ');
}

void SQUEEZE_COUNT(std::string& text, int N, int& NKEEP) {
    if (N <= 0) {
        NKEEP = N;
        return;
    }
    kernels::SQUEEZE_BLANKS(text, N);
    NKEEP = kernels::TRIM_LENGTH(text, N);
    // Characters kept are N minus the blanks removed; trailing positions of
    // the squeezed text are all blanks, so the trimmed length is that count.
}

// Only the record is lowered, so the flag must be passed in lower case. A match has to start
// within the first 80 columns but may run past them.
bool header_flag(std::string_view record1, std::string_view flag, bool remove_blanks) {
    std::string text(record1);
    text.resize(std::max<std::size_t>(text.size(), RECORD_WIDTH), ' ');
    const int n = static_cast<int>(text.size());
    kernels::LOWER_CASE(text, n);
    if (remove_blanks) kernels::SQUEEZE_BLANKS(text, n);
    for (std::size_t col = 0; col < 80 && col + flag.size() <= text.size(); ++col)
        if (text.compare(col, flag.size(), flag) == 0) return true;
    return false;
}

}  // namespace zivazo
