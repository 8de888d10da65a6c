#pragma once
// The column-transformation engine behind the form windows: it writes new
// contents into one column of a data table (the target), either by
// evaluating an expression for every row and every number of the row's
// cell, or by filling the column with the points of a regular 1D, 2D or 3D
// grid.  It keeps the target's previous cell texts, so the last change can
// be undone once.
//
// The expression is lower-cased and cleared of blanks first.  Six names are
// reserved: col(c) is the number of column c in the current row (the datum
// of the current datum index when c's cells hold several numbers, else the
// cell's first number); arg1(c), arg2(c), arg3(c) are the first, second and
// third number of c's cell whatever the datum index; irow and idat are the
// row and datum index, from 0.  A column c is a full name "table::column"
// or a column of the default table.  All else is the calculator's syntax
// with the project's variables and special functions.
//
// Column numbers reach the calculator exactly: each is written as the
// shortest text that reads back to the same double, the form in which the
// calculator binds its own variables, so no digit of a cell is lost.
//
// The engine needs no window: the host gives it the tables, the project's
// variables and special functions, a progress display and the redraw of a
// changed table.

#include <array>
#include <string>
#include <vector>

#include "trevik/cell_numbers.h"
#include "trevik/data_connection.h"

namespace trevik {

class DataColumn;
class DataTable;

// The project's variables and special functions, as the engine uses them.
class ExpressionTranslator {
public:
    virtual ~ExpressionTranslator() = default;
    // Replaces the variables by their values; false with the reason.
    virtual bool TranslateVariables(std::string& expression, std::string& message) = 0;
    // Prepares the special functions that the expression calls, leaving out
    // those titled like a reserved name; false with the reason.
    virtual bool PrepareFunctions(const std::string& expression, const std::vector<std::string>& reserved,
                                  std::string& message) = 0;
    // Replaces each call of a prepared function by its value.
    virtual bool TranslateFunctions(std::string& expression, std::string& message) = 0;
};

class TransformHost {
public:
    virtual ~TransformHost() = default;
    virtual const TableDirectory& Tables() const = 0;
    // Null: the expression may use neither variables nor special functions.
    virtual ExpressionTranslator* Translator() { return nullptr; }
    virtual int BeginProgress(const std::string& /*text*/, int /*lower*/, int /*upper*/) { return 0; }
    virtual void StepProgress(int /*level*/, int /*position*/) {}
    virtual void EndProgress(int /*level*/) {}
    // A table whose cells the engine changed.
    virtual void TableChanged(DataTable& /*table*/) {}
};

struct TransformRange {
    int from_row = 0, to_row = 0, all_rows = 1;
    int from_datum = 0, to_datum = 0, all_data = 1;
};

// A grid: the kind (flags for 1D, 2D, 3D; the first set one counts), per
// dimension the divisions D (D + 1 points) and the range.
struct GridSettings {
    std::array<int, 3> kinds{};
    std::array<int, 3> divisions{};
    std::array<double, 3> minimum{};
    std::array<double, 3> maximum{};
    std::string target;
};

// Whether a change replaces the undo record.  A form applied again because
// a project variable changed keeps the record of the user's own last change.
enum class UndoRecording { replace, keep };

class CTransform {
public:
    explicit CTransform(TransformHost& host);
    virtual ~CTransform();
    CTransform(const CTransform&) = delete;
    CTransform& operator=(const CTransform&) = delete;

    // Evaluates the expression into the target column.  1 on success; 0 with
    // the reason in message, the target unchanged.
    int Transform(const TransformRange& range, const std::string& expression, const std::string& default_table,
                  const std::string& target, std::string& message, UndoRecording undo = UndoRecording::replace);
    // Fills the target column (named alone or in full) with grid points,
    // one point per row, its coordinates joined by ","; the first dimension
    // varies slowest.  1 on success; 0 with the reason in message.
    int SetGrid(const GridSettings& grid, std::string& message, UndoRecording undo = UndoRecording::replace);
    // Restores the target's texts before the last change; 0 when there is
    // nothing to undo (or the column is gone).  A second undo finds nothing.
    int Undo();

    bool CanUndo() const { return undo_target_ != nullptr; }
    // The column last changed (null when nothing can be undone).
    DataColumn* UndoTarget() const { return undo_target_; }

private:
    void RecordUndo(DataColumn& target);
    // Writes one text per row 0..last (rows are added to the table first).
    void WriteColumn(DataColumn& target, const std::vector<std::string>& texts);

    TransformHost& host_;
    DataColumn* undo_target_ = nullptr;
    std::vector<std::string> undo_texts_;
};

// ---- helpers shared with the fits ------------------------------------------

// The no-value marker of cells, fit inputs and outputs.
inline bool IsMissing(double value) { return value == kNoValue; }

// The coordinates of one grid dimension: from the minimum by
// (maximum - minimum) / divisions, the last one exactly the maximum.
std::vector<double> GridCoordinates(int divisions, double minimum, double maximum);
// "" when every used dimension has divisions >= 1 and a range, else the
// message ("# of division should be > 0", "Set min different from max.").
std::string CheckGridDimensions(int dimensions, const std::array<int, 3>& divisions,
                                const std::array<double, 3>& minimum, const std::array<double, 3>& maximum);
// The number of dimensions of the first kind flag set (1D before 2D before
// 3D), 0 when none is.
int GridDimensions(const std::array<int, 3>& kinds);

// The column named by a full name, else by the default table's column of
// that name; null when neither exists or the name is ambiguous.
DataColumn* FindColumn(const TableDirectory& tables, const std::string& name, const std::string& default_table);
// Whether the column still belongs to one of the tables.
bool ColumnExists(const TableDirectory& tables, const DataColumn* column);

}  // namespace trevik
