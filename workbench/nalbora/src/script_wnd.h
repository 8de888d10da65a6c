// The band window's log: a read-only text that keeps its last 200 lines.
#pragma once

#include <QPlainTextEdit>

namespace nalbora {

class CScriptWnd : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int LINE_LIMIT = 200;
    explicit CScriptWnd(QWidget* parent = nullptr);
    void AddLine(const QString& line);
    int GetLineCount() const { return blockCount() == 1 && document()->isEmpty() ? 0 : blockCount(); }
};

}  // namespace nalbora
