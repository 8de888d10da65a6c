#include "setup/widgets/item_table_view.h"

#include "platform/prompt.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace nalbora::setup {

ItemTableView::ItemTableView(ItemTable& table, const QStringList& titles, int row_offset, const QString& add_text,
                             QWidget* parent)
    : QTableWidget(parent), table_(table), row_offset_(row_offset) {
    setColumnCount(kTableColumns);
    setHorizontalHeaderLabels(titles);
    add_action = new QAction(add_text, this);
    delete_action = new QAction("&Delete", this);
    properties_action = new QAction("P&roperties...", this);
    count_action = new QAction("Count...", this);
    addActions({add_action, delete_action, properties_action, count_action});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add_action, &QAction::triggered, this, [this] { table_.add_item(); });
    connect(delete_action, &QAction::triggered, this, [this] { deleteCurrentItem(); });
    connect(properties_action, &QAction::triggered, this, [this] {
        const int row = currentRow();
        if (properties_ && row >= 0 && row < table_.count()) properties_(row);
    });
    connect(count_action, &QAction::triggered, this, [this] {
        platform::CurrentPrompt().Ask(table_.root_message(), platform::PromptKind::ok,
                                      platform::PromptSeverity::information);
    });
    connect(this, &QTableWidget::cellChanged, this, &ItemTableView::onCellChanged);
    table_.set_listener([this] { refresh(); });
    refresh();
}

ItemTableView::~ItemTableView() { table_.set_listener({}); }

void ItemTableView::refresh() {
    if (updating_) return;
    updating_ = true;
    setRowCount(table_.row_count());
    QStringList numbers;
    for (int r = 0; r < table_.row_count(); ++r) {
        numbers << QString::number(r + row_offset_);
        for (int c = 1; c <= kTableColumns; ++c) {
            const QString text = QString::fromStdString(table_.row(r)[static_cast<std::size_t>(c)]);
            QTableWidgetItem* cell = item(r, c - 1);
            if (!cell)
                setItem(r, c - 1, new QTableWidgetItem(text));
            else if (cell->text() != text)
                cell->setText(text);
        }
    }
    setVerticalHeaderLabels(numbers);
    if (root_) FillTreeItems(root_, table_);
    updating_ = false;
}

void ItemTableView::onCellChanged(int row, int column) {
    if (updating_) return;
    const QTableWidgetItem* cell = item(row, column);
    table_.set_cell(row, column + 1, cell ? cell->text().toStdString() : std::string{});
}

bool ItemTableView::deleteCurrentItem() { return table_.delete_item(currentRow()); }

void ItemTableView::attachTree(QTreeWidgetItem* root) {
    root_ = root;
    if (!root_) return;
    updating_ = true;
    FillTreeItems(root_, table_);
    updating_ = false;
    // A label edited in the tree goes into the item's cell: the item's own
    // tree item is column 1, its field items columns 2 to 6.
    if (QTreeWidget* tree = root_->treeWidget())
        connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
            if (!updating_) RenameTreeItem(item);
        });
}

void ItemTableView::RenameTreeItem(QTreeWidgetItem* item) {
    if (!root_ || !item) return;
    const int own = root_->indexOfChild(item);
    if (own >= 0) {
        table_.set_cell(own, 1, item->text(0).toStdString());
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    const int owner = parent ? root_->indexOfChild(parent) : -1;
    if (owner >= 0) table_.set_cell(owner, parent->indexOfChild(item) + 2, item->text(0).toStdString());
}

void FillTreeItems(QTreeWidgetItem* root, const ItemTable& table) {
    while (root->childCount() > table.count()) delete root->takeChild(root->childCount() - 1);
    for (int i = 0; i < table.count(); ++i) {
        QTreeWidgetItem* item = i < root->childCount() ? root->child(i) : new QTreeWidgetItem(root);
        item->setText(0, QString::fromStdString(table.editor(i).label));
        for (int k = 2; k <= kTableColumns; ++k) {
            QTreeWidgetItem* field = k - 2 < item->childCount() ? item->child(k - 2) : new QTreeWidgetItem(item);
            field->setText(0, QString::fromStdString(table.editor(i).fields[static_cast<std::size_t>(k)]));
        }
    }
}

ItemTableView* MakeAtomsTableView(ItemTable& atoms, QWidget* parent) {
    return new ItemTableView(atoms, {"Element", "Charge", "Position", "Sort #", "MT Sphere", "Options"}, 1,
                             "&Add Atom", parent);
}

ItemTableView* MakeCStatesTableView(ItemTable& states, QWidget* parent) {
    return new ItemTableView(states, {"Orbital", "Axis", "Angle", "Inversion", "Rotate", "Slater Integrals"}, 1,
                             "&Add Orbital", parent);
}

ItemTableView* MakeHStatesTableView(ItemTable& states, QWidget* parent) {
    return new ItemTableView(states, {"Orbital", "Axis", "Angle", "Inversion", "Rotate", "Options"}, 1,
                             "&Add Orbital", parent);
}

}  // namespace nalbora::setup
