#pragma once
// The grid in the argument column of a curve or surface, and the order in
// which its rows run through the grid.  A 2D curve's argument is a list of
// numbers; a surface's cells hold two coordinates forming a rectilinear
// grid whose first or second coordinate varies fastest (codes 8 and 7); a
// cross-section's cells hold three (codes 1 to 6, by which coordinate
// varies fastest, then next fastest).

#include <array>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"

namespace trevik {

// The dimensions (0-based) from the fastest to the slowest of an ordering
// code; {0, 1, 2} for 1D and code 6.
std::array<int, 3> GridOrder(int code, int dimensions);

struct ArgumentGrid {
    int dimensions = 0;
    int code = 0;  // 0 for 1D
    // Per dimension its coordinates, in the order the rows run through them.
    std::array<std::vector<double>, 3> coordinates;
    // The row of each point, first index fastest: point (i, j, k) at
    // i + n1 (j + n2 k).  1D: the rows holding an argument.
    std::vector<int> rows;
    std::string problem;  // why no grid was found
    int count(int d) const { return static_cast<int>(coordinates[static_cast<std::size_t>(d)].size()); }
};

// Rows 0..last_row of the argument's numbers as a grid of 1, 2 or 3
// dimensions.  A 2D or 3D grid needs every row: a row without its
// coordinates, or one that breaks the pattern of the first rows, gives the
// problem "2D Grid is not recoginized in the argument column" or
// "Argument column does not contain proper 2D Grid" (3D alike).
ArgumentGrid AnalyseArgumentGrid(const ColumnNumbers& argument, int last_row, int dimensions);

// The position of point (i, j, k) in a list of points that runs through a
// grid of `counts` in the order of `code`.
int PointRow(const std::array<int, 3>& indices, const std::array<int, 3>& counts, int code, int dimensions);

}  // namespace trevik
