#include "setup/widgets/table_window_view.h"

namespace nalbora::setup {

TableWindowView::TableWindowView(TableWindow& table, QWidget* parent) : QTableWidget(parent), table_(table) {
    connect(this, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (updating_) return;
        const QTableWidgetItem* cell = item(row, column);
        table_.set_cell(row, column + 1, cell ? cell->text().toStdString() : std::string{});
        if (on_edit_) on_edit_();
    });
    refresh();
}

void TableWindowView::refresh() {
    updating_ = true;
    setColumnCount(table_.column_count());
    QStringList titles;
    for (int c = 1; c <= table_.column_count(); ++c) titles << QString::fromStdString(table_.title(c));
    setHorizontalHeaderLabels(titles);
    setRowCount(table_.row_count());
    for (int r = 0; r < table_.row_count(); ++r)
        for (int c = 1; c <= table_.column_count(); ++c)
            setItem(r, c - 1, new QTableWidgetItem(QString::fromStdString(table_.cell(r, c))));
    updating_ = false;
}

}  // namespace nalbora::setup
