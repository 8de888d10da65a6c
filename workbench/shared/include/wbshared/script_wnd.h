// A workbench window's log: a read-only text that keeps its last 200 lines.
#pragma once

#include <QPlainTextEdit>

namespace platform {
class Archive;
}

namespace wbshared {

class CScriptWnd : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int LINE_LIMIT = 200;
    explicit CScriptWnd(QWidget* parent = nullptr);
    void AddLine(const QString& line);
    int GetLineCount() const { return line_count_; }
    // The text and the line count as a string and a 32-bit integer.  A
    // storing archive given to Load (or a loading one to Store) throws
    // platform::ArchiveError before anything is read or written.
    void Load(platform::Archive& archive);
    void Store(platform::Archive& archive) const;

private:
    int line_count_ = 0;
};

// The properties pane of a workbench window's upper view, shown under the
// "Properties" tab.  The engine's output goes to the script window below,
// so this pane stays empty; a set-up load leaves its text as it is.
class CComputeWnd : public CScriptWnd {
    Q_OBJECT
public:
    explicit CComputeWnd(QWidget* parent = nullptr);
    void Show(int flag) { setVisible(flag != 0); }
    void Clear() {}
};

}  // namespace wbshared
