/*
 * Fills a column with the points of a regular grid, and takes back the last recorded change.
 * SetGrid finds the target, checks the settings and the number of points, records the old cells,
 * and then writes one row per point through the same WriteColumn that Transform uses. Undo works
 * from the record left by either of them and uses it up.
 */
#include <algorithm>
#include <cstdint>

#include "trevik/data_table.h"
#include "trevik/fits/transform.h"

namespace trevik {

// Gives divisions + 1 points; 4 divisions from 0 to 1 give 0, 0.25, 0.5, 0.75 and 1. The last
// point is set to maximum itself, as minimum + step * divisions could differ from it by rounding.
// With no divisions the result is the minimum alone.
std::vector<double> GridCoordinates(int divisions, double minimum, double maximum) {
    std::vector<double> points(static_cast<std::size_t>(std::max(divisions, 0)) + 1);
    const double step = divisions > 0 ? (maximum - minimum) / divisions : 0.0;
    for (int k = 0; k < divisions; ++k) points[static_cast<std::size_t>(k)] = minimum + step * k;
    points.back() = divisions > 0 ? maximum : minimum;
    return points;
}

// Looks only at the dimensions in use, so leftover settings of the others cannot refuse a grid. A
// minimum above the maximum is accepted and gives falling coordinates. An empty string means no
// problem.
std::string CheckGridDimensions(int dimensions, const std::array<int, 3>& divisions,
                                const std::array<double, 3>& minimum, const std::array<double, 3>& maximum) {
    for (std::size_t d = 0; d < static_cast<std::size_t>(dimensions) && d < 3; ++d) {
        if (divisions[d] < 1) return "# of division should be > 0";
        if (minimum[d] == maximum[d]) return "Set min different from max.";
    }
    return {};
}

// The first kind equal to 1 decides: {0, 1, 0} gives 2, and no 1 at all gives 0.
int GridDimensions(const std::array<int, 3>& kinds) {
    for (int d = 0; d < 3; ++d)
        if (kinds[static_cast<std::size_t>(d)] == 1) return d + 1;
    return 0;
}

int CTransform::SetGrid(const GridSettings& grid, std::string& message, UndoRecording undo) {
    const TableDirectory& tables = host_.Tables();
    DataColumn* target = FindColumn(tables, grid.target, "");
    if (target == nullptr) {
        message = "Column not found.";
        return 0;
    }
    const int dimensions = GridDimensions(grid.kinds);
    message = dimensions == 0 ? "Which grid: 1D,2D,3D?"
                              : CheckGridDimensions(dimensions, grid.divisions, grid.minimum, grid.maximum);
    // The product is 64 bits wide and tested after each factor: three axes of 10001 points would
    // exceed 32 bits. The loop does not run once a message is set, so unchecked divisions are not
    // multiplied.
    std::int64_t points = 1;
    for (int d = 0; d < dimensions && message.empty(); ++d) {
        points *= grid.divisions[static_cast<std::size_t>(d)] + 1;
        if (points > kMaxTableRows) message = "The grid has more points than a data table can hold.";
    }
    if (!message.empty()) {
        host_.TableChanged(target->table());
        return 0;
    }
    ColumnNumbers old;
    // Only the return value matters here: a target that cannot be read as numbers is refused
    // before it is recorded or overwritten.
    if (!GetNumbers(target->cells(), GetDataShape(target->cells()), old)) {
        message = "Cannot extract column information";
        host_.TableChanged(target->table());
        return 0;
    }
    if (undo == UndoRecording::replace) RecordUndo(*target);

    // An unused axis gets a single point, so the three nested loops serve every dimension and run
    // exactly "points" times.
    std::array<std::vector<double>, 3> axes;
    for (std::size_t d = 0; d < 3; ++d)
        axes[d] = static_cast<int>(d) < dimensions ? GridCoordinates(grid.divisions[d], grid.minimum[d], grid.maximum[d])
                                                   : std::vector<double>{0.0};
    const auto count = static_cast<std::size_t>(points);
    // Entries beyond the grid stay empty and clear whatever the longer column held there.
    std::vector<std::string> texts(std::max(count, target->cells().size()));
    const int level = host_.BeginProgress("Setting 1D grid", 0, grid.divisions[0]);
    std::size_t k = 0;
    for (std::size_t i1 = 0; i1 < axes[0].size(); ++i1) {
        host_.StepProgress(level, static_cast<int>(i1));
        // The last axis runs fastest: 1 by 2 divisions give the rows (x0,y0), (x0,y1), (x0,y2),
        // (x1,y0) and so on.
        for (double y : axes[1])
            for (double z : axes[2]) {
                std::string& text = texts[k++];
                text = NumberText(axes[0][i1]);
                if (dimensions > 1) text += "," + NumberText(y);
                if (dimensions > 2) text += "," + NumberText(z);
            }
    }
    host_.EndProgress(level);
    WriteColumn(*target, texts);
    message.clear();
    return 1;
}

// The record is taken out before anything else is decided, so a second call returns 0 even when
// the first found its column deleted.
int CTransform::Undo() {
    if (undo_target_ == nullptr) return 0;
    DataColumn* target = undo_target_;
    std::vector<std::string> texts = std::move(undo_texts_);
    undo_target_ = nullptr;
    undo_texts_.clear();
    // A column deleted since the change has nothing to restore.
    if (!ColumnExists(host_.Tables(), target)) return 0;
    // Rows added since the change get empty texts; the column is not shortened.
    texts.resize(std::max(texts.size(), target->cells().size()));
    WriteColumn(*target, texts);
    return 1;
}

}  // namespace trevik
