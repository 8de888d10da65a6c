/*
 * Keeps one label and bar pair per open progress level; rows are numbered from 1, and a removal
 * moves the rows behind it down by one.
 */
#include "progress_bar.h"

#include <QLabel>
#include <QProgressBar>

namespace trevik {

CProgressBar::CProgressBar(QWidget* parent) : QToolBar(QStringLiteral("Progress Bar"), parent) {
    setObjectName(QStringLiteral("ProgressBar8499"));
    setMovable(false);
    setAllowedAreas(Qt::BottomToolBarArea);
}

int CProgressBar::AddRow(const std::string& text, int lower, int upper) {
    auto* label = new QLabel(QString::fromStdString(text), this);
    auto* bar = new QProgressBar(this);
    bar->setFixedWidth(100);
    // Full ranges: the counts of long operations exceed 16 bits.
    bar->setRange(lower, std::max(lower, upper));
    // Start at the lower bound. A range given as 5 to 3 became 5 to 5 above.
    bar->setValue(lower);
    bar->setTextVisible(false);
    Row row{addWidget(label), addWidget(bar), label, bar};
    rows_.push_back(row);
    return RowCount();
}

void CProgressBar::SetRowPosition(int row, int position) {
    if (row < 1 || row > RowCount()) return;
    QProgressBar* bar = Bar(row);
    // QProgressBar ignores a value outside its range, so an overshoot is clamped to show a full
    // bar.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    // Painted now: the caller's loop keeps the event loop busy.
    bar->repaint();
}

void CProgressBar::RemoveRow(int row) {
    if (row < 1 || row > RowCount()) return;
    Row& gone = rows_[static_cast<std::size_t>(row - 1)];
    // The entries leave the tool bar before their widgets are deleted.
    removeAction(gone.label_action);
    removeAction(gone.bar_action);
    delete gone.label;
    delete gone.bar;
    rows_.erase(rows_.begin() + row - 1);
}

}  // namespace trevik
