/*
 * Shows a crystal-group file as a table of its elements and draws the operation of the element
 * whose row number is pressed. ShowGroup reads the file and fills the fields and cells;
 * ShowOperationBitmap later takes its input from those widgets, not from the parsed group. The
 * fields must therefore be filled before a picture is requested.
 */
#include "grp_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSvgRenderer>
#include <QTableWidget>

#include "lorvex/conversions.h"
#include "lorvex/paths.h"

namespace nalbora {

// No separator is added before "Nalbora Data", so the path relies on CheckPathSyntax to leave a
// trailing one. Number 5 gives a file name of op5.svg.
QString OperationPicturePath(const std::string& app_dir, int number) {
    std::string path = app_dir;
    lorvex::CheckPathSyntax(path);
    return QString::fromStdString(path + "Nalbora Data/Operations/op" + std::to_string(number) + ".svg");
}

CVisualizeGrpDlg::CVisualizeGrpDlg(const QString& property, int kind, ViewContext context, QWidget* parent)
    : CVisualizeResultDlg(property, kind, std::move(context), parent) {
    setWindowTitle(tr("Crystal Group"));
    setObjectName(QStringLiteral("CVisualizeGrpDlg"));
    auto* form = new QFormLayout;
    system_ = new QLineEdit(this);
    count_ = new QLineEdit(this);
    system_->setReadOnly(true);
    count_->setReadOnly(true);
    form->addRow(tr("Rotational system:"), system_);
    form->addRow(tr("# of Group elements found:"), count_);
    body()->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* frame = new QGroupBox(tr("Table of Group Elements. Press on the element # to visualize the operation."), this);
    auto* frame_layout = new QVBoxLayout(frame);
    table_ = new QTableWidget(0, 6, frame);
    table_->setHorizontalHeaderLabels({tr("Element"), tr("Kovalev Operation"), tr("Axis"), tr("Angle"), tr("Inversion"),
                                       tr("Shift (non-symmorphic)")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    // One line per element; the columns as wide as their titles and cells.
    table_->setWordWrap(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    frame_layout->addWidget(table_);
    row->addWidget(frame, 1);
    picture_ = new QLabel(this);
    picture_->setFixedSize(200, 200);
    picture_->setAlignment(Qt::AlignCenter);
    row->addWidget(picture_);
    body()->addLayout(row);
    resize(980, 460);
    // The row buttons (the row numbers) show an element's operation.
    connect(table_->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int r) { ShowOperationBitmap(r + 1); });
}

void CVisualizeGrpDlg::ShowGroup(const QString& path) {
    CVisualizeResultDlg::LoadResultFile(path);
    // Dropping the rows deletes their items, so a file that is not recognized leaves an empty
    // table rather than the elements of the previous one.
    table_->setRowCount(0);
    const views::GroupFile group = views::read_group_file(path.toStdString());
    if (!group.recognized) {
        Refuse(group.message);
        ShowOperationBitmap(0);
        return;
    }
    // Begun after the early return above, so a refused file leaves no status message open.
    context_.begin_status("Loading " + path.toStdString());
    system_->setText(QString::fromStdString(group.system));
    count_->setText(QString::fromStdString(group.count));
    table_->setRowCount(static_cast<int>(group.elements.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const views::GroupElement& e = group.elements[static_cast<std::size_t>(r)];
        // The order must match the column titles; ShowOperationBitmap reads the second cell, ikov,
        // back as a number.
        const std::string cells[6] = {e.oper, e.ikov, e.axis, e.angle, e.inv, e.shift};
        for (int c = 0; c < 6; ++c) table_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
    }
    table_->resizeColumnsToContents();
    context_.end_status("");
    // A recognized file can carry a message too; an empty one is ignored by Refuse.
    Refuse(group.message);
    ShowOperationBitmap(0);
}

void CVisualizeGrpDlg::ShowOperationBitmap(int row) {
    // Clearing first means that each early return below leaves an empty label and shown_ at 0.
    picture_->clear();
    shown_ = 0;
    int k = 0;
    if (row > 0) {
        // Row 3 reads the item at index 2. A row past the end, an empty cell or a text that does
        // not convert ends here without a picture. Row 0 skips this and asks for the picture of k
        // = 0 in the current system.
        const QTableWidgetItem* ikov = row <= table_->rowCount() ? table_->item(row - 1, 1) : nullptr;
        if (ikov == nullptr || lorvex::CString_to_IntVal(ikov->text().toStdString(), k) != 1) return;
    }
    const int number = views::operation_picture(system_->text().toStdString(), k);
    if (number == 0) return;
    QSvgRenderer renderer(OperationPicturePath(context_.app_dir(), number));
    if (!renderer.isValid()) return;
    QPixmap pixmap(picture_->size());
    // A new pixmap has undefined contents, so it needs a background before the SVG is drawn on it.
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    picture_->setPixmap(pixmap);
    shown_ = number;
}

}  // namespace nalbora
