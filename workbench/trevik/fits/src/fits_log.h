#pragma once
// The read-only log of a fits window: the lines of every fit ("Fit
// started...", the routine's line, "Stopped."), at most 200 of them, the
// oldest dropped for each new one.  The user may select and copy.

#include <QPlainTextEdit>

#include <string>

namespace platform {
class Archive;
}

namespace trevik {

class CFitsLog : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CFitsLog(QWidget* parent);

    void AddLine(const std::string& line);
    const std::string& Text() const { return text_; }
    int line_count() const { return line_count_; }
    // The whole text and the line count.
    void Load(platform::Archive& archive);
    void Store(platform::Archive& archive) const;

    static constexpr int kLineLimit = 200;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Show();
    std::string text_;  // as stored, lines ending with LF
    int line_count_ = 0;
};

}  // namespace trevik
