#pragma once
// Polygon files (".pol"): the text form of a polygon shape.  The header
// line holds the face count and the largest point count of a face (a "!"
// starts a comment on this line only); each face is a line with its point
// count (and optionally its normal), then one line per point with 3, 6, 10
// or 12 numbers: x y z, the normal, the colour red green blue alpha, the
// texture coordinates s t.  Numbers are separated by blanks and commas.
// A group of values that is not given holds kNoValue in every component.

#include <array>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"

namespace trevik {

struct PolygonData {
    int faces = 0;
    int largest = 0;
    std::vector<int> counts;                          // [face]
    std::vector<std::array<double, 3>> face_normals;  // [face]
    // [face * largest + point]
    std::vector<std::array<double, 3>> points, point_normals;
    std::vector<std::array<double, 4>> colours;
    std::vector<std::array<double, 2>> textures;

    void Resize(int face_count, int largest_count);
    friend bool operator==(const PolygonData&, const PolygonData&) = default;
    std::size_t At(int face, int point) const { return static_cast<std::size_t>(face) * static_cast<std::size_t>(largest) + static_cast<std::size_t>(point); }
};

template <std::size_t N>
bool Complete(const std::array<double, N>& values) {
    for (double v : values)
        if (v == kNoValue) return false;
    return true;
}

// Reads a polygon file; on failure shows the reason (an error box naming
// the file and line) and leaves `data` empty.  1 on success.
int ReadPolygonFile(const std::string& path, PolygonData& data);
// Writes the data set (normals, colours and texture coordinates as far as
// asked, each needing the one before) through a temporary file; an empty
// text, or why it could not be written.
std::string WritePolygonFile(const std::string& path, const PolygonData& data, bool normals, bool colours,
                             bool textures);

}  // namespace trevik
