// Grids in argument columns, and the spline routine's fit.

#include <gtest/gtest.h>

#include "trevik/fits/argument_grid.h"
#include "trevik/fits/spline_fit.h"
#include "trevik/fits/transform.h"

namespace trevik {
namespace {

// The rows of a grid with `counts` points per dimension written in the
// order of `code`: coordinate d of index k is 10 d + k.
ColumnNumbers GridRows(const std::array<int, 3>& counts, int code, int dimensions) {
    ColumnNumbers n;
    n.width = dimensions;
    int total = 1;
    for (int d = 0; d < dimensions; ++d) total *= counts[static_cast<std::size_t>(d)];
    n.last_row = total - 1;
    n.values.assign(static_cast<std::size_t>(total * dimensions), kNoValue);
    for (int k = 0; k < (dimensions > 2 ? counts[2] : 1); ++k)
        for (int j = 0; j < counts[1]; ++j)
            for (int i = 0; i < counts[0]; ++i) {
                const std::array<int, 3> at{i, j, k};
                const int row = PointRow(at, counts, code, dimensions);
                for (int d = 0; d < dimensions; ++d)
                    n.values[static_cast<std::size_t>(row * dimensions + d)] = 10.0 * d + at[static_cast<std::size_t>(d)];
            }
    return n;
}

TEST(ArgumentGrid, EveryOrderingCode) {
    const struct {
        int dimensions, code;
    } cases[] = {{2, 8}, {2, 7}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}};
    const std::array<int, 3> counts{3, 4, 2};
    for (const auto& c : cases) {
        const ColumnNumbers rows = GridRows(counts, c.code, c.dimensions);
        const ArgumentGrid grid = AnalyseArgumentGrid(rows, rows.last_row, c.dimensions);
        ASSERT_EQ(grid.problem, "") << c.code;
        EXPECT_EQ(grid.code, c.code);
        for (int d = 0; d < c.dimensions; ++d) {
            ASSERT_EQ(grid.count(d), counts[static_cast<std::size_t>(d)]) << c.code << " " << d;
            EXPECT_EQ(grid.coordinates[static_cast<std::size_t>(d)].back(), 10.0 * d + counts[static_cast<std::size_t>(d)] - 1);
        }
        // The row of point (2, 1, 1) holds its coordinates.
        const int point = 2 + 3 * (1 + 4 * (c.dimensions == 3 ? 1 : 0));
        const int row = grid.rows[static_cast<std::size_t>(point)];
        EXPECT_EQ(rows.at(row, 0), 2.0);
        EXPECT_EQ(rows.at(row, 1), 11.0);
    }
}

TEST(ArgumentGrid, RowsThatAreNoGrid) {
    ColumnNumbers rows = GridRows({3, 2, 1}, 8, 2);
    rows.values[2 * 4 + 1] = 99;  // row 4 breaks the pattern
    EXPECT_EQ(AnalyseArgumentGrid(rows, rows.last_row, 2).problem, "Argument column does not contain proper 2D Grid");
    rows = GridRows({3, 2, 1}, 8, 2);
    rows.values[2] = rows.values[0];  // nothing changes from row 0 to 1
    rows.values[3] = rows.values[1];
    EXPECT_EQ(AnalyseArgumentGrid(rows, rows.last_row, 2).problem, "2D Grid is not recoginized in the argument column");
    rows = GridRows({3, 2, 2}, 6, 3);
    rows.values[3 * 5] = kNoValue;
    EXPECT_EQ(AnalyseArgumentGrid(rows, rows.last_row, 3).problem, "Argument column does not contain proper 3D Grid");
    // 1D: the rows that hold an argument.
    ColumnNumbers line;
    line.width = 1;
    line.last_row = 3;
    line.values = {0.5, kNoValue, 1.5, 2.5};
    const ArgumentGrid grid = AnalyseArgumentGrid(line, 3, 1);
    EXPECT_EQ(grid.rows, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(grid.coordinates[0], (std::vector<double>{0.5, 1.5, 2.5}));
}

TEST(SplineFit, StatusesAndMessages) {
    FitCall call;
    call.arguments[0] = {0, 1, 2, 3};
    call.values = {0, 1, 8, 27};
    call.outputs[0] = {0.5, 1.5};
    call.result.assign(2, 0.0);
    ASSERT_EQ(SplineFit(call), 1);
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.message, "");
    EXPECT_NEAR(call.result[1], 3.375, 1e-13);
    // Output beyond the data: status 3 with the kernel's text, no blanks.
    call.outputs[0] = {0.5, 3.5};
    EXPECT_EQ(SplineFit(call), 0);
    EXPECT_EQ(call.status, 3);
    EXPECT_EQ(call.message, "Argument to be used in interpolation above range");
    // Counts that do not match.
    call.outputs[0] = {0.5};
    call.values = {0, 1, 8};
    call.status = -5;
    EXPECT_EQ(SplineFit(call), 0);
    EXPECT_EQ(call.message, "Error!");
    EXPECT_EQ(call.status, -5);
}

}  // namespace
}  // namespace trevik
