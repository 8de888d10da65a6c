/*
 * Builds two option dialogs that work as live editors over a task object, which they hold by
 * reference and which must outlive them. Edits go into the task as they are made, as plain text,
 * and Refresh carries the task's values back to the widgets. Both directions meet in refreshing_:
 * while it is set, the change signals caused by the dialog's own filling are ignored. Closing runs
 * through reject(), which checks the numbers first and calls QDialog::reject only when they pass.
 */
#include "compute_path_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QBrush>
#include <QColor>

#include "lorvex/conversions.h"
#include "nalbora/path_tasks.h"
#include "platform/prompt.h"
#include "platform/ui/context_help.h"
#include "setup/number_fields.h"
#include "setup/widgets/number_edit.h"

namespace nalbora {

namespace {

// The path is typed a point at a time: Return in a point's name goes on to
// its coordinates, Return in its coordinates to the next point's name, so
// that the next name never lands in the Coordinates column.
class PathTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // Qt's item delegate gives the hint SubmitModelCache when Return ends an edit; Tab and the
    // other ways out carry other hints and keep the table's usual behaviour. Return in row 2's
    // name moves to row 2's coordinates, and from there to row 3's name. In the last row's
    // coordinates the cursor stays where it is.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool returned = hint == QAbstractItemDelegate::SubmitModelCache;
        // The base class still has to close the editor, but with NoHint it makes no move of its
        // own that could compete with the one chosen below.
        QTableWidget::closeEditor(editor, returned ? QAbstractItemDelegate::NoHint : hint);
        if (!returned) return;
        const QModelIndex at = currentIndex();
        if (!at.isValid()) return;
        if (at.column() == 0)
            setCurrentCell(at.row(), 1);
        else if (at.row() + 1 < rowCount())
            setCurrentCell(at.row() + 1, 0);
    }
};

}  // namespace

// The signals are connected before the closing Refresh, which is harmless because Refresh raises
// refreshing_: the first filling does not write back into the task.
CComputeFatDlg::CComputeFatDlg(FatTask& task, QWidget* parent) : CHelpDialog(parent), task_(task) {
    setWindowTitle(tr("Bands Calculation Options"));
    setObjectName(QStringLiteral("CComputeFatDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Divide every high-symmetry direction by "), this));
    divisions_ = new QSpinBox(this);
    divisions_->setRange(0, 1000);
    platform::ui::SetControlId(divisions_, 5302);
    row->addWidget(divisions_);
    layout->addLayout(row);
    layout->addWidget(new QLabel(tr("List high-symmetry points in the Table below:"), this));
    auto* points_box = new QGroupBox(this);
    platform::ui::SetControlId(points_box, 5465);
    auto* points_layout = new QVBoxLayout(points_box);
    points_ = new PathTable(ROWS, 2, points_box);
    points_->setHorizontalHeaderLabels({tr("Point"), tr("Coordinates")});
    points_->horizontalHeader()->setStretchLastSection(true);
    points_layout->addWidget(points_);
    layout->addWidget(points_box);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &CComputeFatDlg::reject);
    layout->addWidget(close);
    connect(divisions_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_) task_.divisions = std::to_string(value);
    });
    // The whole path is read again, not just the changed cell, because one label can change its
    // length: clearing the label of row 2 in a path of five leaves two points. take_points comes
    // first, since mark_points judges what is in task_.points, not the cells.
    connect(points_, &QTableWidget::cellChanged, this, [this] {
        if (refreshing_) return;
        take_points();
        mark_points();
    });
    Refresh();
}

// Colouring a cell or setting its tooltip also emits cellChanged, so without the flag each mark
// would start take_points and mark_points again. The previous flag value is put back at the end,
// so a caller that had already raised it keeps it raised.
void CComputeFatDlg::mark_points() {
    const bool was = refreshing_;
    refreshing_ = true;
    for (int r = 0; r < ROWS; ++r) {
        QTableWidgetItem* cell = points_->item(r, 1);
        // A cell that was never filled has no item, and so nothing to colour.
        if (cell == nullptr) continue;
        // The row's own check: a path of this one point alone.
        std::string problem;
        // Rows beyond the end of the path are not checked. Their problem stays empty, which also
        // wipes a mark left from when the row belonged to a longer path.
        if (static_cast<std::size_t>(r) < task_.points.size()) {
            FatTask one;
            // The point stands twice so that the trial path has two ends. As the other members of
            // this task keep their defaults, the answer does not depend on the neighbouring rows
            // or on the divisions typed in the dialog.
            one.points = {task_.points[static_cast<std::size_t>(r)], task_.points[static_cast<std::size_t>(r)]};
            problem = one.Problem();
        }
        // A default QBrush takes the colour away again once the coordinates are right.
        cell->setBackground(problem.empty() ? QBrush() : QBrush(QColor(255, 215, 215)));
        cell->setToolTip(QString::fromStdString(problem));
    }
    refreshing_ = was;
}

// The task is judged as a whole, then searched row by row for the first point that fails alone,
// using the same trial path as mark_points. An index in task_.points is also the table row,
// because take_points and Refresh both keep the rows in step from 0. If no point fails by itself,
// the message is shown and the cursor is left alone.
void CComputeFatDlg::reject() {
    const std::string problem = task_.Problem();
    if (problem.empty()) {
        QDialog::reject();
        return;
    }
    platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
    for (std::size_t r = 0; r < task_.points.size(); ++r) {
        FatTask one;
        one.points = {task_.points[r], task_.points[r]};
        if (one.Problem().empty()) continue;
        points_->setCurrentCell(static_cast<int>(r), 1);
        points_->setFocus();
        break;
    }
}

// Reading stops at the first blank label: with labels G, X, blank, L the path is G, X, and L stays
// in the table without being part of it. Trimming only decides whether a label is blank; the text
// is stored as typed. A missing coordinates cell gives an empty string.
void CComputeFatDlg::take_points() {
    // The path is the leading rows with a label.
    task_.points.clear();
    for (int r = 0; r < ROWS; ++r) {
        const QTableWidgetItem* label = points_->item(r, 0);
        if (label == nullptr || label->text().trimmed().isEmpty()) break;
        const QTableWidgetItem* coordinates = points_->item(r, 1);
        task_.points.push_back({label->text().toStdString(), coordinates ? coordinates->text().toStdString() : ""});
    }
}

// A divisions text that does not convert leaves the spin box at its present value. The table is
// emptied first, so that a path shorter than the last one leaves no old rows behind. The marks
// come last, because they need the new cells.
void CComputeFatDlg::Refresh() {
    refreshing_ = true;
    int value = 0;
    if (lorvex::CString_to_IntVal(task_.divisions, value) == 1) divisions_->setValue(value);
    points_->clearContents();
    for (std::size_t r = 0; r < task_.points.size() && r < static_cast<std::size_t>(ROWS); ++r) {
        points_->setItem(static_cast<int>(r), 0, new QTableWidgetItem(QString::fromStdString(task_.points[r].label)));
        points_->setItem(static_cast<int>(r), 1, new QTableWidgetItem(QString::fromStdString(task_.points[r].coordinates)));
    }
    refreshing_ = false;
    mark_points();
}

CComputeFrsDlg::CComputeFrsDlg(FrsTask& task, QWidget* parent) : CHelpDialog(parent), task_(task) {
    setWindowTitle(tr("Fermi Surface Calculation Options"));
    setObjectName(QStringLiteral("CComputeFrsDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* cube = new QGroupBox(tr("Set Cube in the Brillouin Zone"), this);
    auto* grid = new QGridLayout(cube);
    auto* origin = new QGroupBox(tr("Set Cube Origin"), this);
    auto* origin_grid = new QGridLayout(origin);
    const char* const names[4] = {"A", "B", "C", "O"};
    const char* const axes[3] = {"x", "y", "z"};
    // Rows 0 to 2 are the edge vectors and row 3 is the origin, which goes to row 0 of its own
    // grid. Each axis takes two grid columns, label then field: By (r = 1, c = 1) has its label in
    // column 2 and its field in column 3.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            QGridLayout* target = r < 3 ? grid : origin_grid;
            QWidget* box = r < 3 ? static_cast<QWidget*>(cube) : origin;
            auto* edit = new QLineEdit(box);
            target->addWidget(new QLabel(QString(names[r]) + axes[c], box), r < 3 ? r : 0, 2 * c);
            target->addWidget(edit, r < 3 ? r : 0, 2 * c + 1);
            fields_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = edit;
            // Edge vectors A, B, C: 5663 + row + 3 * axis; origin 5672 + axis.
            platform::ui::SetControlId(edit, r < 3 ? 5663 + r + 3 * c : 5672 + c);
            setup::SetNumberRule(edit, setup::number_rules::cube_field(
                                           cube_field_name(static_cast<std::size_t>(r), static_cast<std::size_t>(c))));
            // r and c are captured by value, since the handler runs long after the loop has ended.
            // Text goes to the task unchecked; the number rule is applied at Close.
            connect(edit, &QLineEdit::textChanged, this, [this, r, c](const QString& text) {
                if (!refreshing_) task_.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = text.toStdString();
            });
        }
    layout->addWidget(cube);
    layout->addWidget(origin);
    // What the numbers mean: the engine takes the cube's points as
    // -O + t1 A + t2 B + t3 C.
    auto* meaning = new QLabel(
        tr("The cube's k-points are k = \u2212O + t\u2081A + t\u2082B + t\u2083C with 0 \u2264 t \u2264 1, in units of "
           "2\u03c0/a. Empty fields give A = (1, 0, 0), B = (0, 1, 0), C = (0, 0, 1) and O = (0.5, 0.5, 0.5): "
           "the cube \u22120.5\u20260.5, which for fcc and bcc metals may lie wholly inside the Fermi surface. "
           "A = (2, 0, 0), B = (0, 2, 0), C = (0, 0, 2) with O = (1, 1, 1) give the cube \u22121\u20261 that holds "
           "the whole first zone of the cubic lattices."),
        this);
    meaning->setObjectName(QStringLiteral("CubeMeaning"));
    meaning->setWordWrap(true);
    layout->addWidget(meaning);
    auto* divisions_box = new QGroupBox(tr("Cube divisions to compute Fermi Surface"), this);
    auto* div_row = new QHBoxLayout(divisions_box);
    div_row->addWidget(new QLabel(tr("m1,m2,m3"), divisions_box));
    divisions_ = new QLineEdit(divisions_box);
    platform::ui::SetControlId(divisions_, 5662);
    setup::SetNumberRule(divisions_, setup::number_rules::cube_divisions());
    div_row->addWidget(divisions_);
    layout->addWidget(divisions_box);
    connect(divisions_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!refreshing_) task_.divisions = text.toStdString();
    });
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &CComputeFrsDlg::reject);
    layout->addWidget(close);
    Refresh();
}

// A refused close undoes nothing: the task already holds the text as typed, and only the closing
// is held back.
void CComputeFrsDlg::reject() {
    if (setup::RefuseUnfitNumbers(this)) QDialog::reject();
}

// setText emits textChanged, so the flag stays up until the last field is filled.
void CComputeFrsDlg::Refresh() {
    refreshing_ = true;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 3; ++c) fields_[r][c]->setText(QString::fromStdString(task_.rows[r][c]));
    divisions_->setText(QString::fromStdString(task_.divisions));
    refreshing_ = false;
}

}  // namespace nalbora
