#pragma once
// Recognition of the grid that the argument rows of a surface (two values
// per row) or a cross-section (three per row) describe: which argument
// varies fastest, how many grid lines each argument has, where each grid
// point's row is, and the box the arguments span.  Rows holding a no-value
// marker are not grid points: they are left out of the counts, of the box
// and of the row lookup alike, and the grid must account for every other
// row (a missing point anywhere, the last line included, is no grid).

#include <cstdint>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"

namespace trevik {

struct GridDescription {
    // Highest index along each argument (nx = points along x1 less one).
    int nx = 0, ny = 0, nz = 0;
    // 2D: 7 y fastest, 8 x fastest.  3D: 1..6 by the order of the
    // arguments from fastest to slowest: (x3 x2 x1) 1, (x2 x3 x1) 2,
    // (x3 x1 x2) 3, (x1 x3 x2) 4, (x2 x1 x3) 5, (x1 x2 x3) 6.
    int order = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    // The table row of each grid point, by grid position.
    std::vector<int> rows;

    // The table row of grid point (i, j[, k]).
    int Row(int i, int j, int k = 0) const;
    // The grid position of (i, j, k) in the reading order.
    std::int64_t Position(int i, int j, int k) const;
};

struct GridRecognition {
    int result = 0;       // 1 a grid
    std::string message;  // shown in an error box when not empty
};

// Two arguments per row.  The messages: "Argument column does not contain
// proper 2D Grid", "# of rows is too small", "No pointer to argument
// column", "2D Grid is not recoginized in the argument column"; a table
// whose first step changes both arguments or neither fails silently.
GridRecognition RecognizeGrid2D(const ColumnNumbers* arguments, GridDescription& grid);
// Three arguments per row, the same messages with "3D Grid"; an axis with
// a single value fails silently.
GridRecognition RecognizeGrid3D(const ColumnNumbers* arguments, GridDescription& grid);

}  // namespace trevik
