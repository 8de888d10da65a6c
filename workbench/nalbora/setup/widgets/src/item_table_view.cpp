/*
 * Presents an item table as an editable grid and, once a tree is attached, as a tree of items with
 * their fields. The item table holds the data: edits, additions and deletions from either side go
 * to it, and its listener calls refresh, which brings grid and tree up to date. The updating_ flag
 * is set during that fill, so the change signals it raises are not taken for user edits. The
 * functions at the end build views with the titles and images for atoms and for the two kinds of
 * states.
 */
#include "setup/widgets/item_table_view.h"

#include "setup/table_archive.h"

#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace nalbora::setup {
namespace {

// Without bitmaps of our own the explorer shows the desktop style's folder
// for an item (it holds its fields) and its file for a field.
QIcon standard_icon(bool item) {
    return QApplication::style()->standardIcon(item ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// Without an explorer the standard icon goes straight onto the tree item unless it already has
// one. With an explorer, images are numbers looked up by name, and a name not yet known is
// registered with the standard icon. An empty name gives image -1.
void set_image(QTreeWidgetItem* tree_item, const std::string& name, bool item, glemmar::CExplorerTree* explorer) {
    if (!explorer) {
        if (tree_item->icon(0).isNull()) tree_item->setIcon(0, standard_icon(item));
        return;
    }
    int image = name.empty() ? -1 : explorer->GetBitmap(name);
    if (image < 0 && !name.empty()) image = explorer->AddBitmap(name, standard_icon(item).pixmap(17, 17));
    explorer->SetItemImage(glemmar::ToHandle(tree_item), image, image);
}

}  // namespace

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
        // The current row is -1 when no cell is current, and the grid may have rows past the last
        // item, so both ends are checked before the callback gets the row.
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

// The listener captures this view, so it is removed before the view goes. The table must therefore
// outlive the view.
ItemTableView::~ItemTableView() { table_.set_listener({}); }

// Existing cells are reused and rewritten only where the text differs. The guard at the top also
// stops a nested call while a fill is running.
void ItemTableView::refresh() {
    if (updating_) return;
    updating_ = true;
    setRowCount(table_.row_count());
    QStringList numbers;
    for (int r = 0; r < table_.row_count(); ++r) {
        numbers << QString::number(r + row_offset_);
        for (int c = 1; c <= kTableColumns; ++c) {
            // Table column 0 is not shown, so table column c sits in grid column c - 1;
            // onCellChanged adds the 1 back.
            const QString text = QString::fromStdString(table_.row(r)[static_cast<std::size_t>(c)]);
            QTableWidgetItem* cell = item(r, c - 1);
            if (!cell)
                setItem(r, c - 1, new QTableWidgetItem(text));
            else if (cell->text() != text)
                cell->setText(text);
        }
    }
    setVerticalHeaderLabels(numbers);
    // Done while updating_ is still set, because setting tree texts raises itemChanged, which
    // would otherwise write back into the table.
    if (root_) FillTreeItems(root_, table_, look_, explorer_);
    updating_ = false;
}

// Signals raised by refresh itself are ignored. A cell without an item counts as empty text.
void ItemTableView::onCellChanged(int row, int column) {
    if (updating_) return;
    const QTableWidgetItem* cell = item(row, column);
    table_.set_cell(row, column + 1, cell ? cell->text().toStdString() : std::string{});
}

// Hands on the current row as it stands, -1 when no cell is current, and returns the table's
// answer.
bool ItemTableView::deleteCurrentItem() { return table_.delete_item(currentRow()); }

// Set the tree look before calling this, because images are assigned when tree items are created
// and not on later fills. A null root detaches the view from tree updates.
void ItemTableView::attachTree(QTreeWidgetItem* root, glemmar::CExplorerTree* explorer) {
    root_ = root;
    explorer_ = explorer;
    if (!root_) return;
    updating_ = true;
    FillTreeItems(root_, table_, look_, explorer_);
    updating_ = false;
    QTreeWidget* tree = root_->treeWidget();
    if (!tree) return;
    // A label edited in the tree goes into the item's cell: the item's own
    // tree item is column 1, its field items columns 2 to 6.
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!updating_) RenameTreeItem(item);
    });
    // The view supplies its own context menu for a plain tree; with an explorer it hooks up none
    // here.
    if (!explorer_) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
            if (QTreeWidgetItem* item = tree->itemAt(at)) TrackItemMenu(item, tree->viewport()->mapToGlobal(at));
        });
    }
}

void ItemTableView::editLabel(QTreeWidgetItem* item) {
    if (explorer_) {
        explorer_->EditLabel(glemmar::ToHandle(item));
        return;
    }
    // A tree item must carry the editable flag before editItem can open an editor on it.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (QTreeWidget* tree = item->treeWidget()) tree->editItem(item, 0);
}

// Builds a menu for the root, an item or one of its fields, and returns null for anything else.
// The actions hold the tree item or its position, so the menu is meant to be used at once, before
// the tree changes.
std::unique_ptr<QMenu> ItemTableView::treeMenu(QTreeWidgetItem* item) {
    if (!root_ || !item) return nullptr;
    auto menu = std::make_unique<QMenu>();
    const auto disabled = [&](const char* text) { menu->addAction(text)->setEnabled(false); };
    const auto inform = [](const std::string& text) {
        platform::CurrentPrompt().Ask(text, platform::PromptKind::ok, platform::PromptSeverity::information);
    };
    if (item == root_) {
        connect(menu->addAction(add_action->text()), &QAction::triggered, this, [this] { table_.add_item(); });
        menu->addSeparator();
        disabled("&Select");
        disabled("&Rename");
        disabled("&Delete");
        menu->addSeparator();
        connect(menu->addAction("&Properties..."), &QAction::triggered, this,
                [this, inform] { inform(table_.root_message()); });
        return menu;
    }
    // A direct child of the root is an item and own is its row. Otherwise owner is the row of the
    // parent, which makes the entry a field. Both are -1 for deeper or foreign entries.
    const int own = root_->indexOfChild(item);
    QTreeWidgetItem* parent = item->parent();
    const int owner = own < 0 && parent ? root_->indexOfChild(parent) : -1;
    if (own < 0 && owner < 0) return nullptr;
    disabled("&Select");
    connect(menu->addAction("&Rename"), &QAction::triggered, this, [this, item] { editLabel(item); });
    if (own >= 0) {
        // The item goes; the ones below move up.
        connect(menu->addAction("&Delete"), &QAction::triggered, this, [this, own] { table_.delete_item(own); });
        menu->addSeparator();
        connect(menu->addAction("&Properties..."), &QAction::triggered, this, [this, own] {
            if (properties_) properties_(own);
        });
        return menu;
    }
    const int field = parent->indexOfChild(item);  // 0..4 for columns 2..6
    // Deleting a field empties its cell and keeps the tree entry: field 1 clears column 3 of the
    // owning item.
    connect(menu->addAction("&Delete"), &QAction::triggered, this,
            [this, owner, field] { table_.set_cell(owner, field + 2, ""); });
    menu->addSeparator();
    connect(menu->addAction("&Properties..."), &QAction::triggered, this, [this, field, inform] {
        inform(look_.field_captions.at(static_cast<std::size_t>(field)));
    });
    return menu;
}

// Gives the same answers as the Properties entries of treeMenu: the table's message for the root,
// the properties callback for an item and the caption for a field.
void ItemTableView::SelectTreeItem(QTreeWidgetItem* item) {
    if (!root_ || !item) return;
    const auto inform = [](const std::string& text) {
        platform::CurrentPrompt().Ask(text, platform::PromptKind::ok, platform::PromptSeverity::information);
    };
    if (item == root_) {
        inform(table_.root_message());
        return;
    }
    if (const int own = root_->indexOfChild(item); own >= 0) {
        if (properties_) properties_(own);
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    if (parent && root_->indexOfChild(parent) >= 0)
        inform(look_.field_captions.at(static_cast<std::size_t>(parent->indexOfChild(item))));
}

void ItemTableView::TrackItemMenu(QTreeWidgetItem* item, const QPoint& global_position) {
    // exec blocks until the menu closes, so the unique_ptr keeps the menu alive through the chosen
    // action and then deletes it.
    if (auto menu = treeMenu(item)) menu->exec(global_position);
}

// An item's text goes to column 1 and a field's to its position plus 2, so the third field lands
// in column 4. Entries at other depths are ignored.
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

// Tree entries are matched to items by position. When an item in the middle is deleted, the last
// entry is dropped and the others take over the texts that moved up, so a tree pointer stands for
// a place and not for a particular item.
void FillTreeItems(QTreeWidgetItem* root, const ItemTable& table, const TreeLook& look,
                   glemmar::CExplorerTree* explorer) {
    while (root->childCount() > table.count()) delete root->takeChild(root->childCount() - 1);
    for (int i = 0; i < table.count(); ++i) {
        // Must be determined before the new entry is created, since constructing it with the root
        // as parent raises childCount.
        const bool added = i >= root->childCount();
        QTreeWidgetItem* item = added ? new QTreeWidgetItem(root) : root->child(i);
        item->setText(0, QString::fromStdString(table.editor(i).label));
        if (added) set_image(item, look.item_image, true, explorer);
        // The field index equals the column number, so child 0 shows fields[2]. Missing children
        // are appended in order and receive their image just this once.
        for (int k = 2; k <= kTableColumns; ++k) {
            const bool new_field = k - 2 >= item->childCount();
            QTreeWidgetItem* field = new_field ? new QTreeWidgetItem(item) : item->child(k - 2);
            field->setText(0, QString::fromStdString(table.editor(i).fields[static_cast<std::size_t>(k)]));
            if (new_field) set_image(field, look.field_images[static_cast<std::size_t>(k - 2)], false, explorer);
        }
    }
}

namespace {

QStringList titles(const ColumnTitles& t) {
    QStringList list;
    for (const std::string& title : t) list << QString::fromStdString(title);
    return list;
}

// Shared by both states views. Images and captions follow columns 2 to 6 in order, so "Current
// Axis" belongs to column 2; a reordered column needs both lists changed.
const TreeLook kStatesLook = {
    "NLB_ICON_TBAS_TORB",
    {"NLB_ICON_TBAS_AXIS", "NLB_ICON_TBAS_ANGL", "NLB_ICON_TBAS_INVS", "NLB_ICON_TBAS_TURN", "NLB_ICON_TBAS_OPTS"},
    {"Current Axis", "Current Angle", "Current Inversion", "Rotate to new coordinates", "Additional Options"}};

}  // namespace

// The look is set here, ahead of any attachTree call by the caller. The offset of 1 makes the row
// headers start at 1, while the callbacks still receive rows counted from 0.
ItemTableView* MakeAtomsTableView(ItemTable& atoms, QWidget* parent) {
    auto* view = new ItemTableView(atoms, titles(kAtomsColumns), 1, "&Add Atom", parent);
    view->setTreeLook({"NLB_ICON_ATOM",
                       {"NLB_ICON_ATOM_ZNUC", "NLB_ICON_ATOM_RTAU", "NLB_ICON_ATOM_SORT", "NLB_ICON_ATOM_SMTS",
                        "NLB_ICON_ATOM_OPTS"},
                       {"Nuclear Charge", "Basis position", "Sort Pointer", "MT sphere", "Options"}});
    return view;
}

ItemTableView* MakeCStatesTableView(ItemTable& states, QWidget* parent) {
    auto* view = new ItemTableView(states, titles(kCStatesColumns), 1, "&Add Orbital", parent);
    view->setTreeLook(kStatesLook);
    return view;
}

ItemTableView* MakeHStatesTableView(ItemTable& states, QWidget* parent) {
    auto* view = new ItemTableView(states, titles(kHStatesColumns), 1, "&Add Orbital", parent);
    view->setTreeLook(kStatesLook);
    return view;
}

}  // namespace nalbora::setup
