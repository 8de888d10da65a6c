#pragma once
// Line-strip files (".lin"): open polylines in space.  The header record
// holds the line count and the largest point count; each line is a count
// record followed by one record per point with 3, 7 or 8 numbers: x y z,
// the colour red green blue alpha, the texture coordinate s.  Every record
// may end in a "!" comment (a record starting with "*" or "!" is empty);
// numbers are separated by blanks and commas.  A colour with a negative
// red, green or blue, and a negative s, mean none.

#include <array>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"

namespace trevik {

struct LinePoint {
    std::array<double, 3> xyz{kNoValue, kNoValue, kNoValue};
    std::array<double, 4> colour{kNoValue, kNoValue, kNoValue, kNoValue};
    double s = kNoValue;
    bool HasColour() const;
};

struct LineStripData {
    int lines = 0;
    int largest = 0;
    // The count as the file gives it (0 or less: a line without points).
    std::vector<int> counts;
    std::vector<std::vector<LinePoint>> points;  // [line][point]
    bool Empty() const { return lines == 0; }
    friend bool operator==(const LineStripData&, const LineStripData&) = default;
};
bool operator==(const LinePoint& a, const LinePoint& b);

// Reads a line-strip file; on failure shows the reason in an error box
// ("File <path> not found!", "Error in header", "Cannot read header
// info.", "File read error", "Error in # of points definition", "Cannot
// determine # of points", "Error in point coordinates", "Error in point
// coordinate", or "File read error!") and leaves `data` empty.  A header
// count of 0 reads as no lines.  1 on success.
int ReadLineStripFile(const std::string& path, LineStripData& data);

// Writes the data set through a temporary file: colours when asked, and
// texture coordinates after them when asked as well; a missing colour is
// -1 in every channel, a missing s -1, a missing coordinate 0.  An empty
// text, or why it could not be written.
std::string WriteLineStripFile(const std::string& path, const LineStripData& data, bool colours, bool textures);
// The file's text as WriteLineStripFile writes it.
std::string LineStripText(const LineStripData& data, bool colours, bool textures);

}  // namespace trevik
