/*
 * Detects whether the rows of an argument table form a complete 2D or 3D grid and records how to
 * find the row of a grid point. The first two kept rows show which argument runs fastest; one pass
 * then counts the steps of lines and planes and rejects the table when they differ. Spacing is not
 * tested, only repetition. On success, Position and Row use the stored order code and kept rows to
 * turn grid indices back into table rows.
 */
#include "trevik/graphs3d/grid_recognition.h"

#include <algorithm>
#include <array>

namespace trevik {

namespace {

bool HasNoValue(const ColumnNumbers& a, int row) {
    for (int c = 0; c < a.width; ++c)
        if (a.at(row, c) == kNoValue) return true;
    return false;
}

// The grid points in table order, no-value rows left out.
std::vector<int> KeptRows(const ColumnNumbers& a) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(a.last_row + 1));
    for (int r = 0; r <= a.last_row; ++r)
        if (!HasNoValue(a, r)) rows.push_back(r);
    return rows;
}

// Needs g.rows filled and not empty, because the first kept row seeds the box. Only the limits of
// the a.width arguments are written, so a 2D grid leaves zmin and zmax alone.
void FillBox(const ColumnNumbers& a, GridDescription& g) {
    double* lo[3] = {&g.xmin, &g.ymin, &g.zmin};
    double* hi[3] = {&g.xmax, &g.ymax, &g.zmax};
    for (int c = 0; c < a.width; ++c) *lo[c] = *hi[c] = a.at(g.rows.front(), c);
    for (int r : g.rows)
        for (int c = 0; c < a.width; ++c) {
            *lo[c] = std::min(*lo[c], a.at(r, c));
            *hi[c] = std::max(*hi[c], a.at(r, c));
        }
}

}  // namespace

// nx, ny and nz count steps, so a line has one point more. With order 6, nx = 2 and ny = 1, the
// point (1, 1, 1) lies at 1 + 3 * (1 + 2 * 1) = 10. A code outside 1 to 8 is read like 6.
std::int64_t GridDescription::Position(int i, int j, int k) const {
    const std::int64_t n[3] = {nx + 1, ny + 1, nz + 1};
    const int index[3] = {i, j, k};
    if (order == 7) return static_cast<std::int64_t>(i) * n[1] + j;
    if (order == 8) return i + static_cast<std::int64_t>(j) * n[0];
    // Fastest, middle, slowest argument of each 3D order.
    static constexpr int kOrder[7][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    const auto& o = kOrder[order >= 1 && order <= 6 ? order : 6];
    return index[o[0]] + n[o[0]] * (index[o[1]] + n[o[1]] * static_cast<std::int64_t>(index[o[2]]));
}

// The detour through rows is needed because positions count kept rows only; the indices must lie
// within the recognised grid.
int GridDescription::Row(int i, int j, int k) const { return rows[static_cast<std::size_t>(Position(i, j, k))]; }

GridRecognition RecognizeGrid2D(const ColumnNumbers* arguments, GridDescription& g) {
    g.nx = g.ny = g.nz = 0;
    g.rows.clear();
    if (arguments == nullptr) return {0, "No pointer to argument column"};
    const ColumnNumbers& a = *arguments;
    if (a.width != 2) return {0, "Argument column does not contain proper 2D Grid"};
    if (a.last_row < 2) return {0, "# of rows is too small"};
    const GridRecognition failed{0, "2D Grid is not recoginized in the argument column"};
    const std::vector<int> rows = KeptRows(a);
    if (rows.size() < 2) return failed;
    const double dx = a.at(rows[1], 0) - a.at(rows[0], 0), dy = a.at(rows[1], 1) - a.at(rows[0], 1);
    // Exactly one argument must change between the first two rows: both would be a diagonal step,
    // neither a repeated point.
    if ((dx != 0) == (dy != 0)) return {0, ""};
    const int order = dx != 0 ? 8 : 7;
    const int fast = order == 8 ? 0 : 1, slow = 1 - fast;
    double slow_value = a.at(rows[0], slow);
    const double restart = a.at(rows[0], fast);
    // Two separate counts must agree at the end: run and changes follow the slow argument,
    // fast_run and restarts the return of the fast one. For x = 0, 1, 2, 0, 1, 2 with y = 0, 0, 0,
    // 1, 1, 1 both find one change and a last run of 2, so nx = 2, ny = 1 and 2 * 3 matches the
    // six rows.
    int changes = 0, run = -1, last_run = -1, restarts = -1, fast_run = 0, last_fast_run = 0;
    for (int r : rows) {
        if (a.at(r, slow) == slow_value) ++run;
        else {
            ++changes;
            slow_value = a.at(r, slow);
            if (last_run != -1 && last_run != run) return failed;
            last_run = run;
            run = 0;
        }
        if (a.at(r, fast) == restart) {
            ++restarts;
            if (last_fast_run != 0 && last_fast_run != fast_run) return failed;
            last_fast_run = fast_run;
            fast_run = 0;
        } else {
            ++fast_run;
        }
    }
    if (changes != restarts || run != fast_run) return failed;
    const int lines = changes, points = run;
    // A grid that lost points of its last line would pass the line
    // counts as a smaller grid: every kept row must be a grid point.
    if (static_cast<std::size_t>(lines + 1) * static_cast<std::size_t>(points + 1) != rows.size()) return failed;
    g.order = order;
    g.nx = order == 7 ? lines : points;
    g.ny = order == 7 ? points : lines;
    g.rows = rows;
    FillBox(a, g);
    return {1, ""};
}

GridRecognition RecognizeGrid3D(const ColumnNumbers* arguments, GridDescription& g) {
    g.nx = g.ny = g.nz = 0;
    g.rows.clear();
    if (arguments == nullptr) return {0, "No pointer to argument column"};
    const ColumnNumbers& a = *arguments;
    if (a.width != 3) return {0, "Argument column does not contain proper 3D Grid"};
    if (a.last_row < 3) return {0, "# of rows is too small"};
    const GridRecognition failed{0, "3D Grid is not recoginized in the argument column"};
    const std::vector<int> rows = KeptRows(a);
    if (rows.size() < 2) return failed;
    const int r0 = rows[0];
    std::array<double, 3> d{};
    int moving = 0, fastest = -1;
    for (int c = 0; c < 3; ++c) {
        d[static_cast<std::size_t>(c)] = a.at(rows[1], c) - a.at(r0, c);
        if (d[static_cast<std::size_t>(c)] != 0) {
            ++moving;
            fastest = c;
        }
    }
    if (moving != 1) return {0, ""};
    // The other two: (x1, x2) for x3 fastest, (x3, x1) for x2, (x3, x2) for x1.
    const int p = fastest == 2 ? 0 : 2, q = fastest == 2 ? 1 : fastest == 1 ? 0 : 1;
    std::array<double, 3> ref{a.at(r0, 0), a.at(r0, 1), a.at(r0, 2)};
    std::array<int, 3> count{0, 0, 0}, done{-1, -1, -1};
    int middle = -1;
    const auto F = static_cast<std::size_t>(fastest), P = static_cast<std::size_t>(p), Q = static_cast<std::size_t>(q);
    // A row off the reference of the fastest argument only lengthens the line; a return to it
    // closes the line. For the eight points 000, 001, 010 and on to 111, x3 is fastest, row 010
    // makes x2 the middle argument and row 100 closes the first plane, giving one step along each
    // axis.
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const int r = rows[n];
        if (a.at(r, fastest) != ref[F]) {
            ++count[F];
            continue;
        }
        if (done[F] != -1 && done[F] != count[F]) return failed;
        done[F] = count[F];
        count[F] = 0;
        const bool p_same = a.at(r, p) == ref[P], q_same = a.at(r, q) == ref[Q];
        const bool p_step = p_same && !q_same, q_step = !p_same && q_same;
        if (middle < 0) {
            if (p_step) middle = q;
            else if (q_step) middle = p;
            else return failed;
        }
        const auto M = static_cast<std::size_t>(middle), S = middle == q ? P : Q;
        const bool in_plane = middle == q ? p_step : q_step;
        if (in_plane) {
            ++count[M];
        } else {
            if (done[M] != -1 && done[M] != count[M]) return failed;
            done[M] = count[M];
            count[M] = 0;
            ++count[S];
            done[S] = count[S];
            // The value of the new plane becomes the reference; otherwise its later lines would
            // look like further plane changes.
            ref[S] = a.at(r, static_cast<int>(S));
        }
    }
    if (middle < 0) return {0, ""};
    const int slowest = 3 - fastest - middle;
    g.nx = done[0];
    g.ny = done[1];
    g.nz = done[2];
    if (g.nx < 1 || g.ny < 1 || g.nz < 1) return {0, ""};
    // The scan checks each finished line and plane against the one before;
    // the last line and plane must be complete as well.
    const std::size_t points = static_cast<std::size_t>(g.nx + 1) * static_cast<std::size_t>(g.ny + 1) *
                               static_cast<std::size_t>(g.nz + 1);
    if (points != rows.size()) {
        g.nx = g.ny = g.nz = 0;
        return failed;
    }
    // The codes must match kOrder in Position: fastest 2, middle 1, slowest 0 gives code 1, whose
    // entry there is {2, 1, 0}. Zeros mark combinations that repeat an axis.
    static constexpr int kCode[3][3][3] = {
        // [fastest][middle][slowest]
        {{0, 0, 0}, {0, 0, 6}, {0, 4, 0}},
        {{0, 0, 5}, {0, 0, 0}, {2, 0, 0}},
        {{0, 3, 0}, {1, 0, 0}, {0, 0, 0}}};
    g.order = kCode[fastest][middle][slowest];
    g.rows = rows;
    FillBox(a, g);
    return {1, ""};
}

}  // namespace trevik
