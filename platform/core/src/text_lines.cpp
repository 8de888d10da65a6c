/*
 * Cuts text into lines without their LF or CRLF endings, taken from a stream, from blocks or from
 * a whole file. The block splitter keeps the unfinished tail in pending_ between feeds, so finish
 * must follow the last feed to get a final line that has no newline. Whole texts and files run
 * through the same splitter.
 */
#include "platform/text_lines.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace platform {

bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::vector<std::string> LineAssembler::feed(std::string_view block) {
    std::vector<std::string> lines;
    pending_.append(block);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::size_t stop = end;
        // The carriage return may have come with an earlier block; it is still here because a line
        // leaves pending_ once its newline is found.
        if (stop > start && pending_[stop - 1] == '\r') --stop;
        lines.emplace_back(pending_, start, stop - start);
    }
    pending_.erase(0, start);
    return lines;
}

std::optional<std::string> LineAssembler::finish() {
    if (pending_.empty()) return std::nullopt;
    std::string line = std::move(pending_);
    // A moved-from string has an unspecified value; clearing it makes a second finish return
    // nullopt.
    pending_.clear();
    if (line.back() == '\r') line.pop_back();
    return line;
}

std::vector<std::string> split_text_lines(std::string_view text) {
    LineAssembler assembler;
    std::vector<std::string> lines = assembler.feed(text);
    if (auto last = assembler.finish()) lines.push_back(std::move(*last));
    return lines;
}

std::vector<std::string> read_text_lines(const std::filesystem::path& file) {
    std::error_code error;
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file, error)) throw FileError("Cannot read " + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileError("Cannot read " + file.string());
    return split_text_lines(text);
}

std::string tabs_to_blanks(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '\t', ' ');
    return result;
}

}  // namespace platform
