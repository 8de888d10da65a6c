/*
 * A read-only log view that appends lines, keeps the newest up to LINE_LIMIT, and saves its text
 * and line count to an archive.
 */
#include "wbshared/script_wnd.h"

#include <QFontDatabase>
#include <QScrollBar>

#include <algorithm>

#include "platform/archive.h"

namespace wbshared {

CScriptWnd::CScriptWnd(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("CScriptWnd"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setMaximumBlockCount(LINE_LIMIT);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

CComputeWnd::CComputeWnd(QWidget* parent) : CScriptWnd(parent) { setObjectName(QStringLiteral("CComputeWnd")); }

void CScriptWnd::AddLine(const QString& line) {
    appendPlainText(line);
    // The document drops its oldest blocks at LINE_LIMIT, so the counter stops there too.
    line_count_ = std::min(line_count_ + 1, LINE_LIMIT);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CScriptWnd::Load(platform::Archive& archive) {
    if (!archive.IsLoading()) throw platform::ArchiveError("The log window cannot be loaded from a storing archive.");
    // Both values are read, in the order Store writes them, before the view is touched, so a read
    // that throws leaves the old log in place.
    const std::string text = archive.read_string();
    const std::int32_t count = archive.read_int32();
    setPlainText(QString::fromStdString(text));
    // The count comes from the archive and is forced into 0..LINE_LIMIT; -3 becomes 0.
    line_count_ = std::clamp<int>(count, 0, LINE_LIMIT);
}

void CScriptWnd::Store(platform::Archive& archive) const {
    if (!archive.IsStoring()) throw platform::ArchiveError("The log window cannot be stored into a loading archive.");
    archive << toPlainText().toStdString() << static_cast<std::int32_t>(line_count_);
}

}  // namespace wbshared
