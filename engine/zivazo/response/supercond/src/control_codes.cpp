/*
 * Checks control strings, lines of codes joined by '+', and picks fields out of them.
 * check_control_codes normalises the caller's line in place and stops the run on text that no code
 * accounts for. The column helpers count from 1 and treat columns past the end as blanks, so short
 * lines need no padding first.
 */
#include "supercond/control_codes.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"

namespace supercond {

namespace {
constexpr int WIDTH = 130;
}

// The search cuts the word out, so it runs on a copy and the caller's line stays whole.
bool names_code(const std::string& line, std::string_view code) {
    std::string copy = line;
    int found = 0;
    kernels::CUT_CHAR(found, copy, static_cast<int>(copy.size()), code, static_cast<int>(code.size()));
    return found != 0;
}

bool cut_word(std::string& line, std::string_view word) {
    int found = 0;
    kernels::CUT_CHAR(found, line, static_cast<int>(line.size()), word, static_cast<int>(word.size()));
    return found != 0;
}

char char_at(const std::string& line, int pos) {
    return pos >= 1 && pos <= static_cast<int>(line.size()) ? line[static_cast<std::size_t>(pos - 1)] : ' ';
}

int next_plus(const std::string& line, int after) {
    for (int p = after + 1; p <= static_cast<int>(line.size()); ++p)
        if (line[static_cast<std::size_t>(p - 1)] == '+') return p;
    // One past the last column, so a final field also ends at the result minus 1: "ini+str" gives
    // 4 after 0, then 131 after 4.
    return WIDTH + 1;
}

// Both ends are included; from > to gives an empty string.
std::string columns(const std::string& line, int from, int to) {
    std::string out;
    for (int p = from; p <= to; ++p) out.push_back(char_at(line, p));
    return out;
}

void check_control_codes(std::string& line, std::span<const std::string_view> codes, std::string_view name,
                         std::string_view stop_text) {
    line.resize(WIDTH, ' ');
    kernels::LOWER_CASE(line, WIDTH);
    kernels::SQUEEZE_BLANKS(line, WIDTH);
    std::string work = line;
    // An empty line would pass the leftover test below, so a message takes its place and brings
    // about the stop.
    if (work[0] == ' ') {
        work = "Error: Blank " + std::string(name) + " String!";
        work.resize(WIDTH, ' ');
    }
    for (auto code : codes) {
        int found = 0;
        kernels::CUT_CHAR(found, work, WIDTH, code, static_cast<int>(code.size()));
    }
    if (work.find_first_not_of(" +") == std::string::npos) return;
    engine::write_line("Terminated in <CTRLINF>:");
    engine::write_line(std::string(name) + " string contains errors.");
    engine::write_line(std::string(name) + " string read      :" + line);
    engine::write_line(std::string(name) + " string translated:" + work);
    engine::TERMINATE(stop_text);
}

void check_name_field(std::string_view field, std::string_view value) {
    // A single dot passes: "a.b" is accepted, "a..b" stops the run.
    const bool bad = value.find('/') != std::string_view::npos || value.find("..") != std::string_view::npos ||
                     value.find_first_of("*?[]") != std::string_view::npos;
    if (bad)
        engine::TERMINATE("The control-string field " + std::string(field) + " (" + std::string(value) +
                          ") becomes part of a file name and must not hold '/', '..' or wildcards.");
}

}  // namespace supercond
