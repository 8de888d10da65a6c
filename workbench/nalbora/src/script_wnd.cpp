/*
 * Appends text to a fixed-font log view and keeps its end in sight.
 */
#include "script_wnd.h"

#include <QFontDatabase>
#include <QScrollBar>

namespace nalbora {

CScriptWnd::CScriptWnd(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("CScriptWnd"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond this, Qt drops the oldest blocks.
    setMaximumBlockCount(LINE_LIMIT);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void CScriptWnd::AddLine(const QString& line) {
    appendPlainText(line);
    // appendPlainText alone would not follow once the user has scrolled up.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace nalbora
