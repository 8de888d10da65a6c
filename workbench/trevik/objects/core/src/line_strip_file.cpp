/*
 * Reads and writes text files of line strips: a header with the number of lines and the largest
 * number of points, then for each line a count record followed by one record per point. The reader
 * collects into a local structure and hands it over at the end; a failure shows a message, empties
 * the caller's data and returns 0. The writer builds the whole text in memory before it replaces
 * the file. Missing values are written as 0 or -1, and the reader leaves negative colours and
 * texture coordinates unset.
 */
#include "trevik/objects/line_strip_file.h"

#include <filesystem>
#include <fstream>

#include "fenwic/numeric.h"
#include "lorvex/conversions.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "platform/text_lines.h"
#include "trevik/objects/shape_numbers.h"

namespace trevik {

namespace {

// The numbers of a record (blanks and commas separate them); false when a
// word is not a number.
bool Numbers(const std::string& record, std::vector<double>& values) {
    values.clear();
    std::string word;
    bool ok = true;
    const auto flush = [&] {
        if (word.empty()) return;
        double v = 0;
        // The conversion stands before `&& ok` so that it also runs for words after a bad one. A
        // bad word still adds a value, so callers can test the count first: "x,2" gives two values
        // and false, a bad number rather than a wrong count.
        ok = lorvex::CString_to_DblVal(word, v) == 1 && ok;
        values.push_back(v);
        word.clear();
    };
    for (char c : record) {
        if (c == ' ' || c == ',') flush();
        else word += c;
    }
    // The last word has no separator behind it and would otherwise be lost.
    flush();
    return ok;
}

std::string Coordinate(double v) { return ShapeNumberText(v == kNoValue ? 0 : v); }
// -1 marks a missing value because the reader takes a colour only when its first three numbers are
// not negative, and s only from 0 upward.
std::string Optional(double v) { return ShapeNumberText(v == kNoValue ? -1 : v); }

}  // namespace

bool LinePoint::HasColour() const {
    for (double c : colour)
        if (c == kNoValue) return false;
    return true;
}

bool operator==(const LinePoint& a, const LinePoint& b) {
    return a.xyz == b.xyz && a.colour == b.colour && a.s == b.s;
}

int ReadLineStripFile(const std::string& path, LineStripData& data) {
    data = LineStripData{};
    const auto fail = [&](const std::string& text) {
        data = LineStripData{};
        platform::ask(text.empty() ? "File read error!" : text, platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return fail("File " + path + " not found!");
    const auto size = static_cast<double>(std::filesystem::file_size(path, error));
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("");
    std::string record;
    std::vector<double> values;
    const auto next = [&]() -> bool {
        if (!platform::read_line(in, record)) return false;
        lorvex::RemoveComments(record);
        return true;
    };
    if (!next()) return fail("");
    const bool read = Numbers(record, values);
    if (values.size() != 2) return fail("Error in header");
    if (!read) return fail("Cannot read header info.");
    // Every line takes a record of its own and no line holds more points
    // than the file has records: counts beyond the file's size are damage.
    if (values[0] < 0 || values[1] < 0 || values[0] > size || values[1] > size) return fail("Error in header");
    const int lines = fenwic::NINT(values[0]), largest = fenwic::NINT(values[1]);
    // A header such as "0,5" is a valid empty shape: the result is 1 with empty data, and nothing
    // further is read.
    if (lines == 0 || largest == 0) return 1;
    LineStripData out;
    out.lines = lines;
    out.largest = largest;
    out.counts.reserve(static_cast<std::size_t>(lines));
    out.points.reserve(static_cast<std::size_t>(lines));
    for (int l = 0; l < lines; ++l) {
        if (!next()) return fail("File read error");
        const bool ok = Numbers(record, values);
        if (values.size() != 1) return fail("Error in # of points definition");
        if (!ok) return fail("Cannot determine # of points");
        const int count = fenwic::NINT(values[0]);
        if (count > largest)
            return fail("The line of " + std::to_string(count) + " points does not fit the header's largest count of " +
                        std::to_string(largest));
        out.counts.push_back(count);
        auto& line = out.points.emplace_back();
        for (int p = 0; p < count; ++p) {
            if (!next()) return fail("File read error");
            const bool good = Numbers(record, values);
            const std::size_t n = values.size();
            if (n != 3 && n != 7 && n != 8) return fail("Error in point coordinates");
            if (!good) return fail("Error in point coordinate");
            LinePoint point;
            point.xyz = {values[0], values[1], values[2]};
            // A record holds 3 numbers, 7 with a colour, or 8 with s as well. The fourth colour
            // number is not tested. "1,2,3,-1,-1,-1,-1,0.5" thus gives a point with s = 0.5 and no
            // colour.
            if (n >= 7 && values[3] >= 0 && values[4] >= 0 && values[5] >= 0)
                point.colour = {values[3], values[4], values[5], values[6]};
            if (n == 8 && values[7] >= 0) point.s = values[7];
            line.push_back(point);
        }
    }
    data = std::move(out);
    return 1;
}

// The reader knows s by its place as the eighth number, so it can be written only behind four
// colour numbers: `textures` without `colours` has no effect.
std::string LineStripText(const LineStripData& data, bool colours, bool textures) {
    std::string out = std::to_string(data.lines) + "," + std::to_string(data.largest) + "\n";
    for (std::size_t l = 0; l < data.counts.size(); ++l) {
        out += std::to_string(data.counts[l]) + "       ! # of points\n";
        const auto& line = data.points[l];
        for (int p = 0; p < data.counts[l] && p < static_cast<int>(line.size()); ++p) {
            const LinePoint& q = line[static_cast<std::size_t>(p)];
            out += Coordinate(q.xyz[0]) + "," + Coordinate(q.xyz[1]) + "," + Coordinate(q.xyz[2]);
            if (colours) {
                // A colour with one component missing is written as four times -1, so the reader
                // finds no colour instead of a partial one.
                const bool given = q.HasColour();
                for (double c : q.colour) out += "," + Optional(given ? c : kNoValue);
                if (textures) out += "," + Optional(q.s);
            }
            out += "\n";
        }
    }
    return out;
}

// Returns an empty string on success, else the text of the exception; nothing is shown to the user
// here.
std::string WriteLineStripFile(const std::string& path, const LineStripData& data, bool colours, bool textures) {
    try {
        platform::replace_file_atomically(path, std::string_view(LineStripText(data, colours, textures)));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace trevik
