/*
 * Keeps the log in text_ and line_count_ and shows a copy of it in the read-only widget. AddLine
 * and Load change the pair and then call Show; Store writes it out in the order in which Load
 * reads it.
 */
#include "fits_log.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>

#include "platform/archive.h"

namespace trevik {

CFitsLog::CFitsLog(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("FitsLog"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void CFitsLog::AddLine(const std::string& line) {
    text_ += line + "\n";
    ++line_count_;
    // With 200 lines held, a new one makes 201, so the text up to and including the first LF is
    // cut. Each call counts as one line, so `line` must hold no LF itself.
    while (line_count_ > kLineLimit) {
        const std::size_t end = text_.find('\n');
        text_.erase(0, end == std::string::npos ? text_.size() : end + 1);
        --line_count_;
    }
    Show();
}

void CFitsLog::Show() {
    // Replacing the whole text resets the cursor and drops a selection; moving to the end brings
    // the newest line into view.
    setPlainText(QString::fromStdString(text_));
    moveCursor(QTextCursor::End);
}

void CFitsLog::Store(platform::Archive& archive) const { archive << text_ << static_cast<std::int32_t>(line_count_); }

void CFitsLog::Load(platform::Archive& archive) {
    text_ = archive.read_string();
    line_count_ = archive.read_int32();
    Show();
}

void CFitsLog::contextMenuEvent(QContextMenuEvent* event) {
    // Only copying: the log is written by the fits alone.
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("&Copy"));
    copy->setEnabled(textCursor().hasSelection());
    connect(copy, &QAction::triggered, this, &QPlainTextEdit::copy);
    menu.exec(event->globalPos());
}

}  // namespace trevik
