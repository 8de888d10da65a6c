/*
 * Reads and writes polygon text files: a header with the number of faces and the largest number of
 * points, then for each face a line with its count and optional normal, followed by one line per
 * point. The reader fills tables sized from the header, so it checks the header against the file
 * size before allocating. Any failure shows a message, most of them with path and line number,
 * empties the data and returns 0. Missing normals are written as zeros and missing colours or
 * texture coordinates as -1, which the reader turns back into missing values.
 */
#include "trevik/objects/polygon_file.h"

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

// The numbers of a line; false when a word is not a number.
bool Numbers(const std::string& line, std::vector<double>& values) {
    values.clear();
    std::string word;
    const auto flush = [&]() -> bool {
        if (word.empty()) return true;
        double v = 0;
        const bool ok = lorvex::CString_to_DblVal(word, v) == 1;
        // A bad word is counted too, so callers can tell a wrong number of values from an
        // unreadable one: "1,x,3" gives three values and false.
        values.push_back(v);
        word.clear();
        return ok;
    };
    bool ok = true;
    for (char c : line) {
        // flush() comes first so that it runs even after a bad word. Otherwise the words behind it
        // would run together and the count would be wrong.
        if (c == ' ' || c == ',' || c == '\t') ok = flush() && ok;
        else word += c;
    }
    return flush() && ok;
}

// Full precision: a shape written and read again is the same shape.
std::string Real(double v, double none) { return ShapeNumberText(v == kNoValue ? none : v); }

}  // namespace

// Gives every face room for `largest` points, whatever its own count: 2 faces with a largest count
// of 4 take 8 entries per point table. Entries start as kNoValue and counts as 0, so whatever the
// reader does not fill stays marked as missing.
void PolygonData::Resize(int face_count, int largest_count) {
    faces = face_count;
    largest = largest_count;
    const std::size_t n = static_cast<std::size_t>(faces) * static_cast<std::size_t>(largest);
    counts.assign(static_cast<std::size_t>(faces), 0);
    face_normals.assign(static_cast<std::size_t>(faces), {kNoValue, kNoValue, kNoValue});
    points.assign(n, {kNoValue, kNoValue, kNoValue});
    point_normals.assign(n, {kNoValue, kNoValue, kNoValue});
    colours.assign(n, {kNoValue, kNoValue, kNoValue, kNoValue});
    textures.assign(n, {kNoValue, kNoValue});
}

int ReadPolygonFile(const std::string& path, PolygonData& data) {
    data = PolygonData{};
    std::error_code error;
    const auto fail = [&](const std::string& text) {
        data = PolygonData{};
        platform::ask(text.empty() ? "File read error!" : text, platform::PromptKind::ok, platform::PromptSeverity::error);
        return 0;
    };
    if (!std::filesystem::is_regular_file(path, error)) return fail("File " + path + " not found!");
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int number = 1;
    const auto where = [&] { return " (" + path + ", line " + std::to_string(number) + ")"; };
    if (!platform::read_line(in, line)) return fail("");
    // Only the header has its comments removed. On a later line a remark would count as extra
    // words: "4 ! # of points" gives five values and is refused.
    lorvex::RemoveComments(line);
    std::vector<double> values;
    const bool read = Numbers(line, values);
    if (values.size() != 2) return fail("Error in header" + where());
    if (!read) return fail("Cannot read header info." + where());
    const double faces = values[0], largest = values[1];
    // Every face and point takes a line, so a count beyond the file's size
    // is damage, not a shape.
    if (faces < 0 || largest < 0 || faces > static_cast<double>(size) || largest > static_cast<double>(size))
        return fail("Error in header" + where());
    const int face_count = fenwic::NINT(faces), largest_count = fenwic::NINT(largest);
    if (face_count == 0 || largest_count == 0) {
        data.faces = face_count;
        data.largest = largest_count;
        return 1;
    }
    // Resize allocates the product, so both numbers being plausible is not enough: in a file of
    // 10000 bytes the header "5000,5000" passes the test above but asks for 25 million points. The
    // product is formed in double because it can exceed an int.
    if (static_cast<double>(face_count) * largest_count > static_cast<double>(size)) return fail("Error in header" + where());
    data.Resize(face_count, largest_count);
    for (int f = 0; f < face_count; ++f) {
        ++number;
        if (!platform::read_line(in, line)) return fail("File read error" + where());
        const bool ok = Numbers(line, values);
        if (values.size() != 1 && values.size() != 4) return fail("Error in # of points definition" + where());
        if (!ok) return fail("Cannot determine # of points" + where());
        const int count = fenwic::NINT(values[0]);
        // A count above the header's largest would run into the next face's entries; a count of 0
        // is accepted.
        if (count < 0 || count > largest_count)
            return fail("The face of " + std::to_string(count) + " points does not fit the header's largest count of " +
                        std::to_string(largest_count) + where());
        data.counts[static_cast<std::size_t>(f)] = count;
        // A normal of three zeros means that none is given, which is also how the writer marks a
        // missing one.
        if (values.size() == 4 && (values[1] != 0 || values[2] != 0 || values[3] != 0))
            data.face_normals[static_cast<std::size_t>(f)] = {values[1], values[2], values[3]};
        for (int p = 0; p < count; ++p) {
            ++number;
            if (!platform::read_line(in, line)) return fail("File read error" + where());
            const bool good = Numbers(line, values);
            const std::size_t n = values.size();
            // The groups build on one another: 3 coordinates, 6 with a normal, 10 with a colour,
            // 12 with texture coordinates. A later group needs the earlier ones in front of it,
            // with zeros or -1 where they are missing.
            if (n != 3 && n != 6 && n != 10 && n != 12) return fail("Error in point coordinates" + where());
            if (!good) return fail("Error in point coordinate" + where());
            const std::size_t at = data.At(f, p);
            data.points[at] = {values[0], values[1], values[2]};
            if (n >= 6 && (values[3] != 0 || values[4] != 0 || values[5] != 0))
                data.point_normals[at] = {values[3], values[4], values[5]};
            // The first three colour numbers decide whether there is a colour; the fourth is taken
            // as it is.
            if (n >= 10 && values[6] >= 0 && values[7] >= 0 && values[8] >= 0)
                data.colours[at] = {values[6], values[7], values[8], values[9]};
            if (n == 12 && values[10] >= 0 && values[11] >= 0) data.textures[at] = {values[10], values[11]};
        }
    }
    return 1;
}

// The flags are nested to match the line lengths the reader accepts: colours are written only
// together with normals, and textures only together with both. Returns an empty string on success,
// else the error text.
std::string WritePolygonFile(const std::string& path, const PolygonData& data, bool normals, bool colours, bool textures) {
    std::string out = std::to_string(data.faces) + "," + std::to_string(data.largest) + "\n";
    for (int f = 0; f < data.faces; ++f) {
        const int count = data.counts[static_cast<std::size_t>(f)];
        const auto& n = data.face_normals[static_cast<std::size_t>(f)];
        out += std::to_string(count) + "," + Real(n[0], 0) + "," + Real(n[1], 0) + "," + Real(n[2], 0) + "\n";
        for (int p = 0; p < count; ++p) {
            const std::size_t at = data.At(f, p);
            const auto& q = data.points[at];
            out += Real(q[0], 0) + "," + Real(q[1], 0) + "," + Real(q[2], 0);
            if (normals) {
                const auto& pn = data.point_normals[at];
                out += ", " + Real(pn[0], 0) + "," + Real(pn[1], 0) + "," + Real(pn[2], 0);
                if (colours) {
                    const auto& c = data.colours[at];
                    out += ",  " + Real(c[0], -1) + "," + Real(c[1], -1) + "," + Real(c[2], -1) + "," + Real(c[3], -1);
                    if (textures) {
                        const auto& s = data.textures[at];
                        out += ",  " + Real(s[0], -1) + "," + Real(s[1], -1);
                    }
                }
            }
            out += "\n";
        }
    }
    try {
        // The text is complete before the file is touched, so formatting cannot leave a partly
        // written file.
        platform::replace_file_atomically(path, std::string_view(out));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace trevik
