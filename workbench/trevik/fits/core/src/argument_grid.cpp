/*
 * Works out how the rows of an argument column run through a grid, and converts grid points to
 * rows. In 2D and 3D the first rows suggest which coordinate varies fastest, the places where the
 * others first change give the number of points per dimension, and PointRow then serves both to
 * read the coordinates and to test every row against that guess. Numbers are compared for exact
 * equality. A refused column yields a problem text with neither rows nor coordinates.
 */
#include "trevik/fits/argument_grid.h"

#include "trevik/fits/transform.h"

namespace trevik {

namespace {

// (fastest, next, slowest) of the 3D codes 1 to 6, and of the 2D codes.
constexpr std::array<std::array<int, 3>, 7> kOrders3D = {{{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}}};

int CodeOf(const std::array<int, 3>& order, int dimensions) {
    if (dimensions == 2) return order[0] == 0 ? 8 : 7;
    // The search starts at 1 because entry 0 repeats the order of code 6: {0, 1, 2} has to give 6,
    // as code 0 stands for 1D.
    for (int code = 1; code <= 6; ++code)
        if (kOrders3D[static_cast<std::size_t>(code)] == order) return code;
    return 0;
}

std::string NotRecognised(int dimensions) {
    return std::to_string(dimensions) + "D Grid is not recoginized in the argument column";
}
std::string NotProper(int dimensions) {
    return "Argument column does not contain proper " + std::to_string(dimensions) + "D Grid";
}

}  // namespace

std::array<int, 3> GridOrder(int code, int dimensions) {
    // In 2D every code but 7 counts as first coordinate fastest. In 3D the range test keeps other
    // codes from indexing past the table; they get the natural order.
    if (dimensions == 2) return code == 7 ? std::array<int, 3>{1, 0, 2} : std::array<int, 3>{0, 1, 2};
    if (dimensions == 3 && code >= 1 && code <= 6) return kOrders3D[static_cast<std::size_t>(code)];
    return {0, 1, 2};
}

int PointRow(const std::array<int, 3>& indices, const std::array<int, 3>& counts, int code, int dimensions) {
    const std::array<int, 3> order = GridOrder(code, dimensions);
    int row = 0;
    // Runs from the slowest dimension to the fastest, multiplying by each count before adding the
    // index. Code 7 with counts {3, 2} and point (2, 1): dimension 0 gives 2, then dimension 1
    // gives 2 * 2 + 1 = row 5.
    for (int level = dimensions - 1; level >= 0; --level) {
        const auto d = static_cast<std::size_t>(order[static_cast<std::size_t>(level)]);
        row = row * counts[d] + indices[d];
    }
    return row;
}

ArgumentGrid AnalyseArgumentGrid(const ColumnNumbers& argument, int last_row, int dimensions) {
    ArgumentGrid grid;
    grid.dimensions = dimensions;
    const int rows = std::min(last_row, argument.last_row) + 1;
    if (dimensions == 1) {
        // Rows without a number are skipped, not refused, so rows[i] belongs to coordinates[0][i]
        // and is not always i. A column without numbers gives an empty grid and no problem text.
        for (int r = 0; r < rows; ++r)
            if (argument.width > 0 && !IsMissing(argument.at(r, 0))) {
                grid.rows.push_back(r);
                grid.coordinates[0].push_back(argument.at(r, 0));
            }
        return grid;
    }
    const auto c = [&](int r, int d) { return argument.at(r, d); };
    // Two rows are the minimum because the fastest coordinate is found by comparing row 0 with row
    // 1.
    if (argument.width < dimensions || rows < 2) {
        grid.problem = NotRecognised(dimensions);
        return grid;
    }
    // Done before any comparison, since the no-value marker is an ordinary double and would
    // otherwise pass as a coordinate.
    for (int r = 0; r < rows; ++r)
        for (int d = 0; d < dimensions; ++d)
            if (IsMissing(c(r, d))) {
                grid.problem = NotProper(dimensions);
                return grid;
            }
    // The fastest coordinate is the only one that changes from row 0 to 1.
    std::array<int, 3> order{0, 1, 2};
    int changed = 0;
    for (int d = 0; d < dimensions; ++d)
        if (c(1, d) != c(0, d)) {
            order[0] = d;
            ++changed;
        }
    // No change means a repeated point, several changes mean no single fastest coordinate. The
    // fastest dimension therefore has at least two points.
    if (changed != 1) {
        grid.problem = NotRecognised(dimensions);
        return grid;
    }
    // The run of the fastest coordinate ends where another one changes; in
    // 3D that one is the next fastest.
    const auto first_change = [&](int from, int step, auto&& other) {
        // Returns the row count when nothing changes, which the callers read as one run that fills
        // the column.
        for (int r = from; r < rows; r += step)
            if (other(r)) return r;
        return rows;
    };
    std::array<int, 3> runs{1, 1, 1};  // rows per step of each level
    runs[1] = first_change(1, 1, [&](int r) {
        for (int d = 0; d < dimensions; ++d)
            if (d != order[0] && c(r, d) != c(0, d)) return true;
        return false;
    });
    if (dimensions == 2) {
        order[1] = 1 - order[0];
    } else {
        // next becomes 3 when both remaining coordinates change in the same row, which leaves the
        // next fastest undecided and is refused below. A 3D column in which neither changes is
        // refused too.
        int next = -1;
        for (int d = 0; d < 3 && runs[1] < rows; ++d)
            if (d != order[0] && c(runs[1], d) != c(0, d)) next = next < 0 ? d : 3;
        if (runs[1] >= rows || next < 0 || next > 2) {
            grid.problem = NotRecognised(dimensions);
            return grid;
        }
        order[1] = next;
        // The three dimension numbers add up to 3, so the remaining one follows by subtraction.
        order[2] = 3 - order[0] - order[1];
        // Looks only at the first row of each run of the fastest coordinate. If the slowest one
        // never changes, runs[2] is the row count and that dimension gets a single point.
        runs[2] = first_change(runs[1], runs[1], [&](int r) { return c(r, order[2]) != c(0, order[2]); });
    }
    const int block = dimensions == 2 ? runs[1] : runs[2];
    // An incomplete last block is refused here. The second test matters when runs[2] is the row
    // count, as any other runs[2] was reached in steps of runs[1].
    if (rows % block != 0 || (dimensions == 3 && runs[2] % runs[1] != 0)) {
        grid.problem = NotProper(dimensions);
        return grid;
    }
    // Twelve 3D rows with runs[1] = 2 and runs[2] = 6 give 2 points for the fastest, 6 / 2 = 3 for
    // the next and 12 / 6 = 2 for the slowest dimension.
    std::array<int, 3> counts{1, 1, 1};
    counts[static_cast<std::size_t>(order[0])] = runs[1];
    if (dimensions == 2) {
        counts[static_cast<std::size_t>(order[1])] = rows / runs[1];
    } else {
        counts[static_cast<std::size_t>(order[1])] = runs[2] / runs[1];
        counts[static_cast<std::size_t>(order[2])] = rows / runs[2];
    }
    // Each dimension's coordinates as the rows show them, then every row
    // checked against the pattern.
    const int code = CodeOf(order, dimensions);
    for (int d = 0; d < dimensions; ++d) {
        // Walks along one axis with the other indices at 0, so it starts afresh for each
        // dimension.
        std::array<int, 3> at{0, 0, 0};
        for (int k = 0; k < counts[static_cast<std::size_t>(d)]; ++k) {
            at[static_cast<std::size_t>(d)] = k;
            grid.coordinates[static_cast<std::size_t>(d)].push_back(c(PointRow(at, counts, code, dimensions), d));
        }
    }
    const int n1 = counts[0], n2 = counts[1], n3 = dimensions == 3 ? counts[2] : 1;
    // The counts are exact quotients, so their product is the number of rows and the loops below
    // visit each row once.
    grid.rows.resize(static_cast<std::size_t>(n1 * n2 * n3));
    for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n1; ++i) {
                const std::array<int, 3> at{i, j, k};
                const int r = PointRow(at, counts, code, dimensions);
                for (int d = 0; d < dimensions; ++d)
                    if (c(r, d) != grid.coordinates[static_cast<std::size_t>(d)][static_cast<std::size_t>(at[static_cast<std::size_t>(d)])]) {
                        // Coordinates were filled before this test, so they are cleared again to
                        // leave no half-valid grid behind.
                        grid.problem = NotProper(dimensions);
                        grid.rows.clear();
                        for (auto& axis : grid.coordinates) axis.clear();
                        return grid;
                    }
                grid.rows[static_cast<std::size_t>(i + n1 * (j + n2 * k))] = r;
            }
    grid.code = code;
    return grid;
}

}  // namespace trevik
