/*
 * Writes small grids as table rows in a known order and checks that the recognizer finds that
 * order, the counts and the extents. A GridDescription then turns grid indices back into table
 * rows through Row, which is the test of a right answer: the row found must hold the arguments of
 * that point. Broken grids are refused in two ways, with a message or with only a result of 0.
 */
#include "trevik/graphs3d/grid_recognition.h"

#include <gtest/gtest.h>

#include <functional>

namespace trevik {
namespace {

// Joins the rows into one row-major list. Each row must have exactly width numbers, or all later
// rows shift.
ColumnNumbers Rows(int width, const std::vector<std::vector<double>>& rows) {
    ColumnNumbers c;
    c.width = width;
    c.last_row = static_cast<int>(rows.size()) - 1;
    for (const auto& r : rows) c.values.insert(c.values.end(), r.begin(), r.end());
    return c;
}

// A grid of n[0] x n[1] x n[2] points written with the arguments in the
// given order, fastest first; x1 = 10 i, x2 = 20 j, x3 = 30 k.
std::vector<std::vector<double>> Grid3(std::array<int, 3> n, std::array<int, 3> order) {
    std::vector<std::vector<double>> rows;
    std::array<int, 3> idx{};
    // order[0] is the innermost loop and so the fastest argument, while the columns always stay
    // x1, x2, x3. With the order {2, 0, 1} the rows begin (0, 0, 0), (0, 0, 30), (0, 0, 60).
    for (idx[order[2]] = 0; idx[order[2]] < n[order[2]]; ++idx[order[2]])
        for (idx[order[1]] = 0; idx[order[1]] < n[order[1]]; ++idx[order[1]])
            for (idx[order[0]] = 0; idx[order[0]] < n[order[0]]; ++idx[order[0]])
                rows.push_back({10.0 * idx[0], 20.0 * idx[1], 30.0 * idx[2]});
    return rows;
}

TEST(GridRecognition, ThreeDimensionalOrdersGiveTheirCodesCountsAndRows) {
    struct Case {
        std::array<int, 3> order;
        int code;
    };
    // These are all six orders of three arguments, each with its own code.
    for (const Case& c : std::vector<Case>{{{0, 1, 2}, 6}, {{2, 0, 1}, 3}, {{2, 1, 0}, 1}, {{1, 2, 0}, 2},
                                           {{0, 2, 1}, 4}, {{1, 0, 2}, 5}}) {
        // Three different point counts, so that mixing up two axes shows in nx, ny and nz.
        const ColumnNumbers a = Rows(3, Grid3({3, 4, 5}, c.order));
        GridDescription g;
        const GridRecognition r = RecognizeGrid3D(&a, g);
        ASSERT_EQ(r.result, 1) << c.code << r.message;
        EXPECT_EQ(g.order, c.code);
        // nx is the last index of x1, 2 for its 3 points; the same holds for ny and nz.
        EXPECT_EQ(g.nx, 2);
        EXPECT_EQ(g.ny, 3);
        EXPECT_EQ(g.nz, 4);
        for (int k = 0; k <= 4; ++k)
            for (int j = 0; j <= 3; ++j)
                for (int i = 0; i <= 2; ++i) {
                    const int row = g.Row(i, j, k);
                    EXPECT_EQ(a.at(row, 0), 10.0 * i);
                    EXPECT_EQ(a.at(row, 1), 20.0 * j);
                    EXPECT_EQ(a.at(row, 2), 30.0 * k);
                }
        EXPECT_EQ(g.xmax, 20);
        EXPECT_EQ(g.zmax, 120);
    }
    // x1 fastest: row i + 3 (j + 4 k).
    const ColumnNumbers a = Rows(3, Grid3({3, 4, 5}, {0, 1, 2}));
    GridDescription g;
    RecognizeGrid3D(&a, g);
    // That is row 43, counted from zero.
    EXPECT_EQ(g.Row(1, 2, 3), 1 + 3 * (2 + 4 * 3));
}

TEST(GridRecognition, BrokenThreeDimensionalGridsAreRefused) {
    const std::string refused = "3D Grid is not recoginized in the argument column";
    auto rows = Grid3({3, 4, 5}, {0, 1, 2});
    GridDescription g;
    // A point missing in the middle, at the end of the last line, or the
    // whole last line.
    for (std::size_t drop : {std::size_t{17}, rows.size() - 1}) {
        auto r = rows;
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(drop));
        const ColumnNumbers a = Rows(3, r);
        EXPECT_EQ(RecognizeGrid3D(&a, g).message, refused) << drop;
    }
    auto short_plane = rows;
    // Removes one whole x1 line of three points, leaving 57 rows. Every remaining line is
    // complete, but the last plane has three lines instead of four.
    short_plane.resize(rows.size() - 3);
    ColumnNumbers a = Rows(3, short_plane);
    EXPECT_EQ(RecognizeGrid3D(&a, g).message, refused);
    // After a refusal the count is 0, so an old grid is not taken for the new one.
    EXPECT_EQ(g.nx, 0);
    // Silent refusals: two arguments change at the first step; one plane.
    a = Rows(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}});
    // A result of 0 can come with an empty message, so callers must test the result and not the
    // text.
    EXPECT_EQ(RecognizeGrid3D(&a, g).result, 0);
    EXPECT_EQ(RecognizeGrid3D(&a, g).message, "");
    a = Rows(3, Grid3({3, 4, 1}, {0, 1, 2}));
    EXPECT_EQ(RecognizeGrid3D(&a, g).result, 0);
    EXPECT_EQ(RecognizeGrid3D(&a, g).message, "");
    // Shape messages.
    EXPECT_EQ(RecognizeGrid3D(nullptr, g).message, "No pointer to argument column");
    a = Rows(2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    EXPECT_EQ(RecognizeGrid3D(&a, g).message, "Argument column does not contain proper 3D Grid");
    a = Rows(3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(RecognizeGrid3D(&a, g).message, "# of rows is too small");
}

TEST(GridRecognition, NoValueRowsAreNoGridPointsAnywhere) {
    auto rows = Grid3({3, 3, 3}, {0, 1, 2});
    rows.insert(rows.begin() + 5, {kNoValue, 7, 7});
    // One missing argument rules out the whole row; otherwise 1e6 would become zmax.
    rows.push_back({1, kNoValue, 1e6});
    const ColumnNumbers a = Rows(3, rows);
    GridDescription g;
    ASSERT_EQ(RecognizeGrid3D(&a, g).result, 1);
    EXPECT_EQ(g.ymax, 40);  // not the 7 nor the marker of the rows left out
    EXPECT_EQ(g.zmax, 60);
    EXPECT_EQ(g.Row(2, 0, 0), 2);
    // Without the extra row this point would be row 2 + 3 = 5. The row inserted at index 5 pushes
    // it to 6, while row 2 above lies before it and keeps its number.
    EXPECT_EQ(g.Row(2, 1, 0), 6);  // past the no-value row
}

TEST(GridRecognition, TwoDimensionalGridsAndTheirLastLine) {
    // x falls from -1 to -3 as i grows, so xmin and xmax must come from comparing values, not from
    // the first and last point.
    std::vector<std::vector<double>> x_fast, y_fast;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) x_fast.push_back({-1.0 - i, 5.0 * j});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) y_fast.push_back({-1.0 - i, 5.0 * j});
    GridDescription g;
    ColumnNumbers a = Rows(2, x_fast);
    ASSERT_EQ(RecognizeGrid2D(&a, g).result, 1);
    // In two dimensions the code is 8 with x fastest and 7 with y fastest.
    EXPECT_EQ(g.order, 8);
    EXPECT_EQ(g.nx, 2);
    EXPECT_EQ(g.ny, 3);
    EXPECT_EQ(g.Row(1, 2), 1 + 3 * 2);
    EXPECT_EQ(g.xmax, -1);
    EXPECT_EQ(g.xmin, -3);
    a = Rows(2, y_fast);
    ASSERT_EQ(RecognizeGrid2D(&a, g).result, 1);
    EXPECT_EQ(g.order, 7);
    // With y fastest each step in i skips the 4 points of y, so (1, 2) is row 6; with x fastest
    // above it was row 7.
    EXPECT_EQ(g.Row(1, 2), 1 * 4 + 2);
    const std::string refused = "2D Grid is not recoginized in the argument column";
    // 3 x 3 without the middle point, and without the last point: the
    // last line is incomplete, not a smaller grid.
    std::vector<std::vector<double>> nine;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) nine.push_back({double(i), double(j)});
    for (std::size_t drop : {std::size_t{4}, std::size_t{8}}) {
        auto r = nine;
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(drop));
        a = Rows(2, r);
        EXPECT_EQ(RecognizeGrid2D(&a, g).message, refused) << drop;
    }
    a = Rows(2, {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(RecognizeGrid2D(&a, g).result, 0);
    EXPECT_EQ(RecognizeGrid2D(&a, g).message, "");
    // One line: no cells.
    a = Rows(2, {{0, 0}, {1, 0}, {2, 0}});
    // A single line is accepted here with ny = 0, whereas a single plane in three dimensions is
    // refused. Code that loops over cells must cope with none.
    ASSERT_EQ(RecognizeGrid2D(&a, g).result, 1);
    EXPECT_EQ(g.nx, 2);
    EXPECT_EQ(g.ny, 0);
}

}  // namespace
}  // namespace trevik
