/*
 * Applies the editor's text, or a grid, to a target column through the engine it inherits, and
 * takes the last change back. Each of these paths ends alike: a nonzero result from the engine
 * hands the target column to Changed, which marks it and may redraw what is bound to it. Typing
 * marks the project modified; loading a stored text does not.
 */
#include "transform_edit.h"

#include "lorvex/conversions.h"
#include "lorvex/expression.h"
#include "lorvex/text_split.h"
#include "platform/archive.h"
#include "trevik/data_table.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

std::string Cleaned(std::string text) {
    lorvex::ConvertToLowCase(text);
    lorvex::RemoveBlanksAndContinuations(text);
    return text;
}

}  // namespace

CTransformEdit::CTransformEdit(CTrevikFrame& workbench, QWidget* parent)
    : QPlainTextEdit(parent), TransformHostHolder(workbench), CTransform(host), workbench_(workbench) {
    setObjectName(QStringLiteral("FormEditor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { workbench_.SetModified(1); });
}

// The mark is set before the redraw, and NotifyConnections clears it once the bound connections
// have read the column; without send_redraw it stays set.
void CTransformEdit::Changed(DataColumn* column, bool send_redraw) {
    if (column == nullptr) return;
    column->mark_changed();
    if (send_redraw) NotifyConnections(workbench_, *column);
}

int CTransformEdit::ApplyExpression(const TransformRange& range, bool send_redraw, const std::string& trigger,
                                    const std::string& default_table, const std::string& target, std::string& message) {
    const std::string text = Cleaned(Expression());
    if (const std::string variable = Cleaned(trigger); !variable.empty()) {
        std::string searched = text;
        // An expression that does not use the trigger has nothing to recompute, so this counts as
        // success and leaves target and message untouched.
        if (lorvex::CheckVariableInExpression(variable, searched, 0, "") == 0) return 1;
    }
    const int result = Transform(range, text, default_table, target, message,
                                 trigger.empty() ? UndoRecording::replace : UndoRecording::keep);
    if (result != 0) Changed(FindColumn(host.Tables(), target, default_table), send_redraw);
    return result;
}

int CTransformEdit::ApplyGrid(const GridSettings& grid, bool send_redraw, const std::string& trigger,
                              std::string& message) {
    const int result = SetGrid(grid, message, trigger.empty() ? UndoRecording::replace : UndoRecording::keep);
    if (result != 0) Changed(FindColumn(host.Tables(), grid.target, ""), send_redraw);
    return result;
}

int CTransformEdit::UndoTransform(bool send_redraw) {
    // Fetched before Undo, so it is the target of the change being taken back.
    DataColumn* column = UndoTarget();
    const int result = Undo();
    if (result != 0) Changed(column, send_redraw);
    return result;
}

void CTransformEdit::LoadText(platform::Archive& archive) {
    // setPlainText emits textChanged, which would mark the project modified just by loading it.
    const QSignalBlocker quiet(this);
    setPlainText(QString::fromStdString(archive.read_string()));
}

void CTransformEdit::StoreText(platform::Archive& archive) const { archive << Expression(); }

}  // namespace trevik
