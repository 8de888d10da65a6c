#pragma once
// Nested progress rows of long operations: one label and one progress bar
// per open level, left to right in the order opened.  The workbench shows
// the bar in place of the host's status bar while any row is open.

#include <QToolBar>

#include <string>
#include <vector>

class QLabel;
class QProgressBar;

namespace trevik {

class CProgressBar : public QToolBar {
    Q_OBJECT
public:
    explicit CProgressBar(QWidget* parent);

    int AddRow(const std::string& text, int lower, int upper);
    void SetRowPosition(int row, int position);
    void RemoveRow(int row);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    QLabel* Label(int row) const { return rows_.at(static_cast<std::size_t>(row - 1)).label; }
    QProgressBar* Bar(int row) const { return rows_.at(static_cast<std::size_t>(row - 1)).bar; }

private:
    struct Row {
        QAction* label_action;
        QAction* bar_action;
        QLabel* label;
        QProgressBar* bar;
    };
    std::vector<Row> rows_;
};

}  // namespace trevik
