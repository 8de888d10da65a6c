#pragma once
// The grid of an item table (atoms, correlated states, hybridised states)
// and the explorer-tree items of its items.  The grid shows the model's rows
// and hands every cell edit to the model; the model's change notification
// refreshes the grid and the tree.

#include "setup/item_table.h"

#include <QStringList>
#include <QTableWidget>

#include <functional>

class QAction;
class QTreeWidgetItem;

namespace nalbora::setup {

class ItemTableView : public QTableWidget {
public:
    // row_offset: the number shown on the button of row 0 (1 for the item
    // tables).
    ItemTableView(ItemTable& table, const QStringList& titles, int row_offset, const QString& add_text,
                  QWidget* parent = nullptr);
    ~ItemTableView() override;

    ItemTable& table() { return table_; }
    // Shows the model's rows again (after a file was read into it).
    void refresh();
    // Removes the item of the current row; the items below move up.
    bool deleteCurrentItem();
    // The tree root whose children mirror the items (label and five field
    // items each); null for none.
    void attachTree(QTreeWidgetItem* root);
    // After a label edit in the explorer: the text of the item's own tree
    // item goes into column 1, that of a field item into its column.
    void RenameTreeItem(QTreeWidgetItem* item);
    // "P&roperties..." of the grid's menu opens the current item's sheet.
    void setPropertiesHandler(std::function<void(int item)> handler) { properties_ = std::move(handler); }

    // The grid's menu: add an item, delete the current one, its properties,
    // and the count of items.
    QAction *add_action, *delete_action, *properties_action, *count_action;

private:
    void onCellChanged(int row, int column);

    ItemTable& table_;
    std::function<void(int)> properties_;
    int row_offset_;
    QTreeWidgetItem* root_ = nullptr;
    bool updating_ = false;
};

// Rebuilds the root's children: item i is child i with the label as text
// and five children showing fields 2..6.
void FillTreeItems(QTreeWidgetItem* root, const ItemTable& table);

ItemTableView* MakeAtomsTableView(ItemTable& atoms, QWidget* parent = nullptr);
ItemTableView* MakeCStatesTableView(ItemTable& states, QWidget* parent = nullptr);
ItemTableView* MakeHStatesTableView(ItemTable& states, QWidget* parent = nullptr);

}  // namespace nalbora::setup
