/*
 * Evaluates an expression for a range of rows and data numbers and writes the results into a
 * target column. Transform resolves the column references, replaces variables in the text between
 * them, then builds and calculates one text per row and datum. Results collect in a separate
 * buffer and reach the column through WriteColumn only after the last point has succeeded, so a
 * failing expression leaves the cells alone. RecordUndo keeps one earlier state of one column, and
 * the lookups at the end serve the other methods as well.
 */
#include "trevik/fits/transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "expression_template.h"
#include "kernels/calculator.h"
#include "lorvex/conversions.h"
#include "lorvex/expression.h"
#include "lorvex/text_split.h"
#include "trevik/cell_numbers.h"
#include "trevik/column_catalogue.h"
#include "trevik/data_table.h"

namespace trevik {

namespace {

constexpr const char* kUndetermined = "Undetermined. Check Syntax.";
constexpr const char* kColumnNotFound = "Column not found.";
const std::vector<std::string> kReservedNames = {"col", "arg1", "arg2", "arg3", "irow", "idat"};

// What a reference reads: its column's numbers, and which datum.
struct ReferenceValues {
    ColumnNumbers numbers;
    bool one_number = true;  // datum 0 whatever the datum index
    int datum = 0;           // for argN: N - 1
};

// Gives kNoValue for a row or position the column does not have, which Transform takes as a reason
// to skip the point. With one_number set the datum index is ignored: arg2 reads position 1 at
// every datum.
double NumberAt(const ReferenceValues& r, int row, int datum) {
    const int k = r.one_number ? r.datum : datum;
    if (row < 0 || row > r.numbers.last_row || k < 0 || k >= r.numbers.width) return kNoValue;
    return r.numbers.at(row, k);
}

// A range of the bar that is not one: "from" below 0 or above "to".
std::string RangeProblem(const char* what, int from, int to) {
    // The upper limit applies to datum ranges too, and "from" equal to "to" is a valid range of
    // one.
    if (from >= 0 && from <= to && static_cast<std::int64_t>(to) < kMaxTableRows) return {};
    return std::string("The ") + what + " range from " + std::to_string(from) + " to " + std::to_string(to) +
           " is not valid.";
}

// Missing values leave no placeholder, so 1, missing, 3 gives "1.0,3.0", and a row with nothing
// but missing values gives an empty cell.
std::string JoinNumbers(const std::vector<double>& values) {
    std::string text;
    for (double v : values) {
        if (IsMissing(v)) continue;
        if (!text.empty()) text += ',';
        text += NumberText(v);
    }
    return text;
}

}  // namespace

CTransform::CTransform(TransformHost& host) : host_(host) {}

CTransform::~CTransform() = default;

// There is a single record, so each call replaces the one before. The target is held as a plain
// pointer, which is why Undo looks for the column again before using it.
void CTransform::RecordUndo(DataColumn& target) {
    undo_target_ = &target;
    undo_texts_ = target.cells();
}

// The table is lengthened before the cells are set, because texts may have more rows than it has.
// Rows beyond texts are not touched, so a caller that wants them emptied must pass empty strings
// for them.
void CTransform::WriteColumn(DataColumn& target, const std::vector<std::string>& texts) {
    DataTable& table = target.table();
    if (table.last_row() < static_cast<int>(texts.size()) - 1) table.SetLastRow(static_cast<int>(texts.size()) - 1);
    for (std::size_t row = 0; row < texts.size(); ++row) target.set_cell(static_cast<int>(row), texts[row]);
    target.mark_changed();
    host_.TableChanged(table);
}

int CTransform::Transform(const TransformRange& range, const std::string& given, const std::string& default_table,
                          const std::string& target_name, std::string& message, UndoRecording undo) {
    // This is the message for the returns below that set none of their own, such as a target whose
    // cells are not all numbers.
    message = kUndetermined;
    std::string expression = given;
    // References reach FindColumn in lower case and without blanks, whereas target_name is looked
    // up as given.
    lorvex::ConvertToLowCase(expression);
    lorvex::RemoveBlanksAndContinuations(expression);
    if (range.all_rows == 0)
        if (std::string problem = RangeProblem("row", range.from_row, range.to_row); !problem.empty()) {
            message = problem;
            return 0;
        }
    if (range.all_data == 0)
        if (std::string problem = RangeProblem("datum", range.from_datum, range.to_datum); !problem.empty()) {
            message = problem;
            return 0;
        }

    const TableDirectory& tables = host_.Tables();
    DataColumn* target = FindColumn(tables, target_name, default_table);
    if (target == nullptr) {
        message = kColumnNotFound;
        return 0;
    }
    // A part with a negative reference is literal text; otherwise the number is an index into
    // form.references, and later into values, which keeps the same order.
    ExpressionTemplate form = SplitReferences(expression);
    for (ColumnReference& reference : form.references) {
        reference.column = FindColumn(tables, reference.argument, default_table);
        if (reference.column == nullptr) {
            message = kColumnNotFound;
            return 0;
        }
    }

    // Variables are replaced outside the references only, so that a column
    // named like a variable is still that column.
    ExpressionTranslator* translator = host_.Translator();
    // Without a translator both the variable and the function steps are skipped and the text goes
    // to the calculator as it is.
    if (translator != nullptr) {
        std::string problem;
        for (ExpressionPart& part : form.parts)
            if (part.reference < 0 && !translator->TranslateVariables(part.text, problem)) {
                if (!problem.empty()) message = problem;
                return 0;
            }
        if (!translator->PrepareFunctions(expression, kReservedNames, problem)) {
            if (!problem.empty()) message = problem;
            return 0;
        }
    }

    // Extents: rows over every listed column (the target's included) and the
    // requested range; data over every referenced column.
    const DataShape target_shape = GetDataShape(target->cells());
    // The lower bound of 0, or a checked to_row, keeps at least one row in the buffer and makes
    // every requested row fit into it.
    int row_extent = std::max(target_shape.last_row, range.all_rows != 0 ? 0 : range.to_row);
    std::vector<ReferenceValues> values(form.references.size());
    int output_data = range.all_data != 0 ? 0 : range.to_datum;
    for (std::size_t k = 0; k < form.references.size(); ++k) {
        const ColumnReference& reference = form.references[k];
        const DataShape shape = GetDataShape(reference.column->cells());
        row_extent = std::max(row_extent, shape.last_row);
        GetNumbers(reference.column->cells(), shape, values[k].numbers);
        // A positive number marks an argN reference, which reads one fixed position: arg3 needs
        // last_value to be at least 2. Such a reference does not widen the output; only col
        // references do.
        if (reference.number > 0) {
            if (shape.last_value < reference.number - 1) {
                message = "Argument dimension is too small";
                return 0;
            }
            values[k].datum = reference.number - 1;
        } else {
            // A column with one number in each row is repeated for all data, so adding it to a
            // column of three numbers adds it to each of the three.
            values[k].one_number = shape.last_value == 0;
            output_data = std::max(output_data, shape.last_value);
        }
    }

    ColumnNumbers old;
    if (!GetNumbers(target->cells(), target_shape, old)) return 0;
    // The refusals above come before this line and therefore keep the earlier record. A caller
    // passing another mode leaves the record alone.
    if (undo == UndoRecording::replace) RecordUndo(*target);

    const auto rows = static_cast<std::size_t>(row_extent) + 1, data = static_cast<std::size_t>(output_data) + 1;
    // The buffer holds rows * data numbers, row after row. It starts with the target's own numbers
    // so that points outside the range, or skipped for a missing value, keep them; numbers beyond
    // output_data are not carried over.
    std::vector<double> output(rows * data, kNoValue);
    for (int r = 0; r <= old.last_row; ++r)
        for (int d = 0; d < old.width && d <= output_data; ++d)
            output[static_cast<std::size_t>(r) * data + static_cast<std::size_t>(d)] = old.at(r, d);

    const int first_datum = range.all_data != 0 ? 0 : range.from_datum;
    const int last_datum = range.all_data != 0 ? output_data : range.to_datum;
    const int first_row = range.all_rows != 0 ? 0 : range.from_row;
    const int last_row = range.all_rows != 0 ? row_extent : range.to_row;
    for (int datum = first_datum; datum <= last_datum; ++datum) {
        // Each datum has its own progress level, so every way out of the row loop has to end it.
        const int level = host_.BeginProgress("Transforming column(s)", first_row, last_row);
        const std::string datum_text = kernels::calc_value_text(datum);
        for (int row = first_row; row <= last_row; ++row) {
            host_.StepProgress(level, row);
            const std::string row_text = kernels::calc_value_text(row);
            std::string text;
            bool missing = false;
            for (const ExpressionPart& part : form.parts) {
                if (part.reference >= 0) {
                    const double v = NumberAt(values[static_cast<std::size_t>(part.reference)], row, datum);
                    // One missing value is enough to leave the point out. It is not an error, and
                    // the old number stays in the buffer.
                    if (IsMissing(v)) {
                        missing = true;
                        break;
                    }
                    text += kernels::calc_value_text(v);
                    continue;
                }
                // A copy is changed because the template is used again for the next point.
                std::string literal = part.text;
                lorvex::CheckVariableInExpression("irow", literal, 1, row_text);
                lorvex::CheckVariableInExpression("idat", literal, 1, datum_text);
                text += literal;
            }
            if (missing) continue;
            std::string problem;
            // Functions are translated for each point, since their arguments hold numbers only
            // after the references have been filled in.
            if (translator != nullptr && !translator->TranslateFunctions(text, problem)) {
                host_.EndProgress(level);
                message = problem.empty() ? kUndetermined : problem;
                return 0;
            }
            double result = 0.0;
            int errors = 0;
            lorvex::UseCalc(text, std::span<double>(&result, 1), {}, {}, errors, problem);
            // A division by zero that the calculator itself does not count as an error is caught
            // by the finite check.
            if (errors > 0 || !std::isfinite(result)) {
                host_.EndProgress(level);
                message = "Expression was not evaluated. Check syntax.";
                return 0;
            }
            output[static_cast<std::size_t>(row) * data + static_cast<std::size_t>(datum)] = result;
        }
        host_.EndProgress(level);
    }

    std::vector<std::string> texts(rows);
    for (std::size_t r = 0; r < rows; ++r)
        texts[r] = JoinNumbers({output.begin() + static_cast<long>(r * data), output.begin() + static_cast<long>((r + 1) * data)});
    WriteColumn(*target, texts);
    message.clear();
    return 1;
}

// The name is tried as given first, then with the default table in front: "T" with default table
// "Data" becomes "Data::T". The catalogue is filled anew in each call, so it follows added and
// deleted columns. The result is null when neither name matches.
DataColumn* FindColumn(const TableDirectory& tables, const std::string& name, const std::string& default_table) {
    ColumnCatalogue catalogue;
    catalogue.FillColumns(tables, -1);
    if (CatalogueMatch match = catalogue.Find(name); match.column != nullptr) return match.column;
    return catalogue.Find(default_table + "::" + name).column;
}

// The pointer is only handed on to index_of and not dereferenced here, so Undo can ask about a
// column that may be gone. Tables are counted from 1.
bool ColumnExists(const TableDirectory& tables, const DataColumn* column) {
    if (column == nullptr) return false;
    for (int t = 1; t <= tables.TableCount(); ++t) {
        const DataTable* table = tables.TableAt(t);
        if (table != nullptr && table->index_of(column) > 0) return true;
    }
    return false;
}

}  // namespace trevik
