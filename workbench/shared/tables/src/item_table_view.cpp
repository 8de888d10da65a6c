/*
 * Shows one ItemTable in a grid and, when attached, in a branch of a tree, and turns what the user
 * does in either into changes of the table. The table's notification runs refresh, which redraws
 * both, so the handlers need not update the display themselves. A grid change arrives whole in
 * onGridChanged, which may refuse it and otherwise moves the fields without a column along with
 * their rows. Tree items are known by position alone: the place under the root is the item index,
 * the place under an item gives the column. While updating_ is set, signals from filling the tree
 * are not taken for edits.
 */
#include "wbshared/item_table_view.h"

#include "glemmar/explorer_tree.h"
#include "platform/prompt.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace wbshared {
namespace {

// Without bitmaps of our own the explorer shows the desktop style's folder
// for an item (it holds its fields) and its file for a field.  Each is
// looked up once: the style reads its image files on every request.
QIcon standard_icon(bool item) {
    static const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    static const QIcon file = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return item ? folder : file;
}

void set_image(QTreeWidgetItem* tree_item, const std::string& name, bool item, glemmar::CExplorerTree* explorer) {
    if (!explorer) {
        if (tree_item->icon(0).isNull()) tree_item->setIcon(0, standard_icon(item));
        return;
    }
    // The explorer's "&Rename" edits the label in place, which a tree
    // widget allows only on editable items.
    tree_item->setFlags(tree_item->flags() | Qt::ItemIsEditable);
    // An unnamed image stays -1 and is never registered; a named one is added the first time it is
    // asked for and found by its name afterwards.
    int image = name.empty() ? -1 : explorer->GetBitmap(name);
    if (image < 0 && !name.empty()) image = explorer->AddBitmap(name, standard_icon(item).pixmap(17, 17));
    explorer->SetItemImage(glemmar::ToHandle(tree_item), image, image);
}

}  // namespace

namespace {

std::vector<std::string> to_titles(const QStringList& titles) {
    std::vector<std::string> list;
    for (const QString& title : titles) list.push_back(title.toStdString());
    return list;
}

}  // namespace

// The table is held by reference and used again in the destructor, so it must outlive the view.
ItemTableView::ItemTableView(ItemTable& table, const QStringList& titles, int row_offset, const QString& add_text,
                             QWidget* parent)
    : SetupGridView(to_titles(titles), 50, row_offset, parent), table_(table) {
    add_action = new QAction(add_text, this);
    connect(add_action, &QAction::triggered, this, [this] { table_.add_item(); });
    grid_.SetChangedHandler([this](const GridChange& change) { onGridChanged(change); });
    // "P&roperties..." of the cell menu on a selected row: that item's sheet.
    grid_.SetRowPropertiesHandler([this](int row) {
        // Rows below the last item can be selected too; the range check keeps them from the
        // handler, which expects an item index.
        if (properties_ && row >= 0 && row < table_.count()) properties_(row);
    });
    table_.set_listener([this] { refresh(); });
    refresh();
}

// The listener captures this view, so a later change of the table would call into a destroyed
// object if it stayed set.
ItemTableView::~ItemTableView() { table_.set_listener({}); }

void ItemTableView::refresh() {
    // Writing a label into the tree emits itemChanged; without this flag that would come back
    // through RenameTreeItem as a new edit and start another refresh.
    if (updating_) return;
    updating_ = true;
    std::vector<std::vector<std::string>> rows;
    // Element 0 of a GridRow is not a column, so the grid's cell 0 is the model's column 1;
    // onGridChanged shifts by one the other way.
    for (const GridRow& row : table_.rows()) rows.emplace_back(row.begin() + 1, row.end());
    grid_.ShowRows(rows);
    if (root_) FillTreeItems(root_, table_, look_, explorer_);
    updating_ = false;
}

// Takes over a finished grid change in a fixed order: check the cells, save the old editors, set
// the rows, then put the fields without a column back with their rows. When row 1 of A, B, C is
// deleted, origin starts 0, 2; after set_rows editor 1 has C's cells but still B's other fields,
// and the last loop replaces those with the ones saved from row 2.
void ItemTableView::onGridChanged(const GridChange& change) {
    std::vector<GridRow> rows;
    for (const auto& cells : grid_.Rows()) {
        GridRow row;
        for (std::size_t c = 0; c < cells.size() && c + 1 < row.size(); ++c) row[c + 1] = cells[c];
        rows.push_back(row);
    }
    // Only the cells this change made are checked: a value the model
    // already holds (read from a file) does not block other edits.
    if (check_) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (ItemTable::blank(rows[r][1])) continue;  // not an item row
            for (int c = 1; c <= kTableColumns; ++c) {
                const std::string& text = rows[r][static_cast<std::size_t>(c)];
                const bool changed = static_cast<int>(r) >= table_.row_count() ||
                                     table_.row(static_cast<int>(r))[static_cast<std::size_t>(c)] != text;
                if (!changed) continue;
                const std::string problem = check_(c, text);
                if (problem.empty()) continue;
                platform::ask(problem, platform::PromptKind::ok, platform::PromptSeverity::warning);
                // Nothing has reached the model yet, so showing its rows again drops the whole
                // change, including the other cells of a paste.
                refresh();
                return;
            }
        }
    }
    // Copies, because set_rows overwrites the editors by position and cuts off those beyond the
    // last item.
    const std::vector<ItemEditor> before = [this] {
        std::vector<ItemEditor> editors;
        for (int i = 0; i < table_.count(); ++i) editors.push_back(table_.editor(i));
        return editors;
    }();
    const auto editor_of = [&before](int row) -> std::optional<ItemEditor> {
        if (row >= 0 && row < static_cast<int>(before.size())) return before[static_cast<std::size_t>(row)];
        return std::nullopt;
    };
    // Replaced only by another undoable delete, so the saved editors outlast the edits in between.
    // A deleted row that was no item is saved as an empty entry, which keeps the k-th entry
    // matched to the k-th deleted row.
    if (!change.undoable.empty()) {
        removed_editors_.clear();
        for (const int row : change.undoable) removed_editors_.push_back(editor_of(row));
    }
    // This already notifies and redraws, before the loop below has moved the other fields; the
    // grid and the tree show only columns 1 to 6, so they need no second refresh.
    table_.set_rows(std::move(rows));
    // The model keeps editors by position; the settings that only the
    // property pages hold (every field but 1 to 6) follow their row.
    for (int j = 0; j < table_.count() && j < static_cast<int>(change.origin.size()); ++j) {
        // An origin of -2 gives k = 0, the first deleted row, and -3 gives k = 1. A new row has
        // -1, which makes k negative and leaves it without a source.
        const int origin = change.origin[static_cast<std::size_t>(j)];
        std::optional<ItemEditor> source;
        if (origin >= 0) {
            source = editor_of(origin);
        } else if (const int k = -2 - origin; k >= 0 && k < static_cast<int>(removed_editors_.size())) {
            source = removed_editors_[static_cast<std::size_t>(k)];
        }
        ItemEditor& editor = table_.editor(j);
        for (std::size_t f = 0; f < editor.fields.size(); ++f) {
            if (f >= 1 && f <= static_cast<std::size_t>(kTableColumns)) continue;
            // Without a source the field is emptied, or a new row would inherit the settings of
            // the item that stood at this position before.
            editor.fields[f] = source && f < source->fields.size() ? source->fields[f] : std::string{};
        }
    }
}

void ItemTableView::attachTree(QTreeWidgetItem* root, glemmar::CExplorerTree* explorer) {
    root_ = root;
    explorer_ = explorer;
    // A null root detaches the view from its tree: refresh then fills the grid alone, and the menu
    // and rename calls do nothing. The root is not owned and must exist for as long as it is
    // attached.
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
    // Tree widget items are not editable by default, and editItem opens no editor on one that is
    // not.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (QTreeWidget* tree = item->treeWidget()) tree->editItem(item, 0);
}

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
    // Finds the level of the clicked item. The item at place 3 gives own = 3; its second field
    // gives own = -1, owner = 3 and field = 1, which is column 3. Anything deeper or from another
    // branch gives -1 twice and gets no menu.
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
    // Only the cell is emptied. Fields start at column 2, so the label stays and the number of
    // items does not change.
    connect(menu->addAction("&Delete"), &QAction::triggered, this,
            [this, owner, field] { table_.set_cell(owner, field + 2, ""); });
    menu->addSeparator();
    connect(menu->addAction("&Properties..."), &QAction::triggered, this, [this, field, inform] {
        inform(look_.field_captions.at(static_cast<std::size_t>(field)));
    });
    return menu;
}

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
    // exec returns only after the menu has closed, so the menu outlives the action it runs; that
    // action may already have removed the tree item.
    if (auto menu = treeMenu(item)) menu->exec(global_position);
}

void ItemTableView::RenameTreeItem(QTreeWidgetItem* item) {
    if (!root_ || !item) return;
    const int own = root_->indexOfChild(item);
    if (own >= 0) {
        // An emptied label ends the list at this row: this item and those after it leave the tree
        // during the call, so the tree item must not be used afterwards. The cells of the later
        // rows stay in the grid.
        table_.set_cell(own, 1, item->text(0).toStdString());
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    const int owner = parent ? root_->indexOfChild(parent) : -1;
    // The place among the fields plus 2 is the column: the third field, at place 2, goes into
    // column 4.
    if (owner >= 0) table_.set_cell(owner, parent->indexOfChild(item) + 2, item->text(0).toStdString());
}

void FillTreeItems(QTreeWidgetItem* root, const ItemTable& table, const TreeLook& look,
                   glemmar::CExplorerTree* explorer) {
    // Every setText is announced to the tree's view, so labels that already match are left alone.
    const auto relabel = [](QTreeWidgetItem* item, const std::string& text) {
        const QString label = QString::fromStdString(text);
        if (item->text(0) != label) item->setText(0, label);
    };
    while (root->childCount() > table.count()) delete root->takeChild(root->childCount() - 1);
    // Surplus children were taken from the end, whichever item was deleted. With A, B, C and B
    // gone, the third child is removed and the second is relabelled C, so a tree item stands for a
    // position and not for a particular item.
    const int shown = root->childCount();
    for (int i = 0; i < shown; ++i) {
        QTreeWidgetItem* item = root->child(i);
        relabel(item, table.editor(i).label);
        for (int k = 2; k <= kTableColumns; ++k) {
            // Fields an item lacks are created here, and only these get an image; the others keep
            // the one they have.
            const bool new_field = k - 2 >= item->childCount();
            QTreeWidgetItem* field = new_field ? new QTreeWidgetItem(item) : item->child(k - 2);
            relabel(field, table.editor(i).fields[static_cast<std::size_t>(k)]);
            if (new_field) set_image(field, look.field_images[static_cast<std::size_t>(k - 2)], false, explorer);
        }
    }
    // New items are built whole before they join the tree together: one by
    // one, each item and each field would be announced to the tree's view.
    QList<QTreeWidgetItem*> added;
    for (int i = shown; i < table.count(); ++i) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(table.editor(i).label)});
        set_image(item, look.item_image, true, explorer);
        for (int k = 2; k <= kTableColumns; ++k) {
            auto* field = new QTreeWidgetItem(
                item, QStringList{QString::fromStdString(table.editor(i).fields[static_cast<std::size_t>(k)])});
            set_image(field, look.field_images[static_cast<std::size_t>(k - 2)], false, explorer);
        }
        added.append(item);
    }
    // The root takes ownership of the new items, and the view hears of them in a single insertion.
    if (!added.isEmpty()) root->addChildren(added);
}

}  // namespace wbshared
