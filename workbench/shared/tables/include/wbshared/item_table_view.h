#pragma once
// The grid of an item table (atoms, correlated states, hybridised states,
// correlated levels) and the explorer-tree items of its items.  The grid (the suite's table
// control) shows the model's rows and hands every finished change to the
// model; the model's change notification refreshes the grid and the tree.
// An item's editor stays with its row when rows above it are deleted or
// inserted, and comes back with the row when the delete is undone.

#include "wbshared/item_table.h"
#include "wbshared/setup_grid.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace glemmar {
class CExplorerTree;
}

namespace wbshared {

// How the explorer shows a table's items: the image names of an item and of
// its five field items (registered in the explorer on first use), and the
// captions the field items' "&Properties..." shows.
struct TreeLook {
    std::string item_image;
    std::array<std::string, 5> field_images;
    std::array<std::string, 5> field_captions;
};

class ItemTableView : public SetupGridView {
public:
    // row_offset: the number shown on the button of row 0 (1 for the item
    // tables).
    ItemTableView(ItemTable& table, const QStringList& titles, int row_offset, const QString& add_text,
                  QWidget* parent = nullptr);
    ~ItemTableView() override;

    ItemTable& table() { return table_; }
    // Shows the model's rows again (after a file was read into it).
    void refresh();
    void setTreeLook(TreeLook look) { look_ = std::move(look); }
    const TreeLook& treeLook() const { return look_; }
    // The tree root whose children mirror the items (label and five field
    // items each); null for none.  With the explorer, the images are its
    // named images and the explorer's frame asks for the menus
    // (TrackItemMenu); without it, the tree's own context menu shows them.
    void attachTree(QTreeWidgetItem* root, glemmar::CExplorerTree* explorer = nullptr);
    // The explorer menu of a tree item: for the root "&Add ...", and
    // "&Properties..." with the count; for an item and a field item
    // "&Rename", "&Delete" and "&Properties...".  Null for items of other
    // trees.  "&Select" and the root's "&Rename" and "&Delete" are shown
    // disabled.
    std::unique_ptr<QMenu> treeMenu(QTreeWidgetItem* item);
    // The explorer's selection of a tree item: the root shows the count of
    // items, an item opens its property sheet, a field item shows its
    // caption.  Items of other trees are ignored.
    void SelectTreeItem(QTreeWidgetItem* item);
    // Shows that menu at a screen position.
    void TrackItemMenu(QTreeWidgetItem* item, const QPoint& global_position);
    // After a label edit in the explorer: the text of the item's own tree
    // item goes into column 1, that of a field item into its column.
    void RenameTreeItem(QTreeWidgetItem* item);
    // Opens an item's property sheet: the explorer's item "&Properties..."
    // and the grid's cell-menu "P&roperties..." on a selected row.
    void setPropertiesHandler(std::function<void(int item)> handler) { properties_ = std::move(handler); }
    // What a cell typed into column 1..6 of an item row must fit: the
    // message naming the column, empty when it fits.  A change whose new
    // cell does not fit is refused where it was typed, with that message,
    // and the grid shows the model's rows again.
    using CellCheck = std::function<std::string(int column, const std::string& text)>;
    void setCellCheck(CellCheck check) { check_ = std::move(check); }

    // Adds an item (the explorer's root menu shows its text).
    QAction* add_action;

private:
    void onGridChanged(const GridChange& change);

    ItemTable& table_;
    std::function<void(int)> properties_;
    CellCheck check_;
    // The editors of the rows the last undoable row delete removed.
    std::vector<std::optional<ItemEditor>> removed_editors_;
    void editLabel(QTreeWidgetItem* item);
    void fillTree();

    QTreeWidgetItem* root_ = nullptr;
    glemmar::CExplorerTree* explorer_ = nullptr;
    TreeLook look_;
    bool updating_ = false;
};

// Rebuilds the root's children: item i is child i with the label as text
// and five children showing fields 2..6, with the look's images (the
// explorer's named images when it is given).
void FillTreeItems(QTreeWidgetItem* root, const ItemTable& table, const TreeLook& look = {},
                   glemmar::CExplorerTree* explorer = nullptr);

}  // namespace wbshared
