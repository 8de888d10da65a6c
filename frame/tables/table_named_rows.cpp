// Named-rows tables: rows to entries, the explorer mirror, explorer events
// and the commands both the variables and the special-functions table share.
#include "frame/table_named_rows.h"

#include "glemmar/explorer_tree.h"
#include "lorvex/conversions.h"
#include "lorvex/text_split.h"
#include "platform/prompt.h"

#include <QColor>
#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

// QString::fromStdString() reads UTF-8, and the toStdString() calls on edited labels give UTF-8
// back, so cell texts keep one encoding on their way through the tree.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QPixmap DrawTreeBitmap(const std::string& name) {
    // A small coloured tile with the initial of the name's last part: the
    // images only have to tell the node kinds apart.
    QPixmap pixmap(17, 17);
    const std::size_t hash = std::hash<std::string>{}(name);
    // The hash picks only the hue, so one name keeps its colour while the program runs, though two
    // names may land on the same one.
    pixmap.fill(QColor::fromHsv(static_cast<int>(hash % 360), 120, 220));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // With a one-pixel pen Qt draws an outline one pixel wider and higher than the size given, so
    // 16 fills the 17-pixel tile to its edge.
    painter.drawRect(0, 0, 16, 16);
    // A name such as "tree_entry" gives the letter "e"; a name without an underscore gives its
    // first letter, and one that ends in an underscore gets none.
    const std::size_t cut = name.find_last_of('_');
    const std::string part = cut == std::string::npos ? name : name.substr(cut + 1);
    if (!part.empty()) painter.drawText(QRect(0, 0, 17, 17), Qt::AlignCenter, QString(QChar(part[0])));
    return pixmap;
}

// ---- CNamedRowWnd ------------------------------------------------------------------------

CNamedRowWnd::CNamedRowWnd(CNamedRowsTable* owner, glemmar::CExplorerTree* tree)
    : owner_(owner),
      tree_(tree),
      texts_(owner->TextColumns() + 1),
      children_(owner->TextColumns() + 1, nullptr) {}

CNamedRowWnd::~CNamedRowWnd() = default;

// texts_ and children_ have TextColumns() + 1 elements so that a column number is the index
// directly; element 0 stays unused.
const std::string& CNamedRowWnd::Text(int column) const { return texts_.at(column); }

// Column 1 is the name and is shown by the entry's own node, so child nodes begin at column 2.
HTREEITEM CNamedRowWnd::ChildNode(int column) const {
    return column >= 2 && column < static_cast<int>(children_.size()) ? children_[column] : nullptr;
}

int CNamedRowWnd::ColumnOfNode(HTREEITEM item) const {
    // Children that were not created are null too, so a null item would otherwise match one of
    // them.
    if (!item) return -1;
    if (item == node_) return 1;
    for (int column = 2; column < static_cast<int>(children_.size()); ++column)
        if (children_[column] == item) return column;
    return -1;
}

void CNamedRowWnd::CreateNodes(int) {
    // SetNode() has to come first: the children hang below node_. Without a tree or a node the
    // entry simply holds its texts.
    if (!tree_ || !node_) return;
    const NamedRowsLayout& layout = owner_->Layout();
    for (int column = 2; column < static_cast<int>(children_.size()); ++column) {
        // The layout lists child images from column 2 on, so it must supply one for each text
        // column after the name. The labels stay empty until SetTexts() fills them.
        const int image = owner_->TreeImage(layout.childImages[column - 2]);
        children_[column] = tree_->InsertItem(QString(), image, image, node_, glemmar::TVI_LAST);
    }
}

void CNamedRowWnd::SetTexts(const std::vector<std::string>& texts) {
    // A vector shorter than the column count leaves the remaining texts as they were.
    for (std::size_t column = 1; column < texts_.size() && column < texts.size(); ++column)
        texts_[column] = texts[column];
    name_ = texts_[1];
    // The texts are stored before this test, because FindEntryRow() compares them with the rows
    // even in a table without an explorer.
    if (!tree_) return;
    // Only labels that change are set: every label set redraws the tree.
    const auto relabel = [this](HTREEITEM item, const std::string& text) {
        const QString label = qs(text);
        if (item && tree_->GetItemText(item) != label) tree_->SetItemText(item, label);
    };
    relabel(node_, name_);
    for (int column = 2; column < static_cast<int>(children_.size()); ++column) relabel(children_[column], texts_[column]);
}

// Only forgets the handles. It is meant for the case where the explorer removes the entry's node
// together with its children, after which they would point to nothing.
void CNamedRowWnd::ReleaseNodes() {
    node_ = nullptr;
    std::fill(children_.begin(), children_.end(), nullptr);
}

// Takes away the child nodes one at a time and leaves node_ alone, in contrast to ReleaseNodes(),
// which does not touch the tree.
void CNamedRowWnd::DeleteNodes(int) {
    for (int column = static_cast<int>(children_.size()) - 1; column >= 2; --column) {
        if (tree_ && children_[column]) tree_->DeleteItem(children_[column]);
        children_[column] = nullptr;
    }
}

bool CNamedRowWnd::OnCommand(int id) {
    const NamedRowsLayout& layout = owner_->Layout();
    if (!tree_) return false;
    const HTREEITEM selected = tree_->GetSelectedItem();
    // The command ids come from the layout, so the same code serves tables with different menus.
    // With nothing selected, rename and delete still count as handled.
    if (id == layout.childRenameCommand) {
        if (selected) tree_->EditLabel(selected);
        return true;
    }
    if (id == layout.childDeleteCommand) {
        if (!selected) return true;
        tree_->SetItemText(selected, QString());
        int entry = -1;
        int row = -1;
        int column = -1;
        // The cell is found by the texts the entry stores, not by the tree labels, so the label
        // cleared above does not disturb the search. It would fail after SetCellText(), when the
        // row no longer matches.
        owner_->FindTreeItemCell(selected, &entry, &row, &column);
        if (row >= 0) {
            owner_->SetCellText(column, row, "");
            owner_->UpdateEntries();
        }
        return true;
    }
    if (id == layout.childPropertiesCommand) {
        ShowChildDescription(selected);
        return true;
    }
    return false;
}

void CNamedRowWnd::ShowChildDescription(HTREEITEM item) {
    const int column = ColumnOfNode(item);
    const NamedRowsLayout& layout = owner_->Layout();
    // Descriptions start at column 2 like the child nodes. The entry's own node, a foreign item or
    // a column without a description shows nothing.
    if (column < 2 || column - 2 >= static_cast<int>(layout.childDescriptions.size())) return;
    platform::ask(layout.childDescriptions[column - 2], platform::PromptKind::ok,
                  platform::PromptSeverity::information);
}

void CNamedRowWnd::OnTreeLabelEdit(HTREEITEM item) {
    int entry = -1;
    int row = -1;
    int column = -1;
    // The tree already shows the new label while the entry and the row still hold the old text,
    // and that is how the row is found.
    owner_->FindTreeItemCell(item, &entry, &row, &column);
    if (row < 0 || !tree_) return;
    owner_->SetCellText(column, row, tree_->GetItemText(item).toStdString());
    // The table sends only child nodes here, so the name in column 1 is unchanged and no entry can
    // fall out of use; RemoveUnusedEntries() is not needed.
    owner_->UpdateEntries();
}

// ---- CNamedRowsTable -----------------------------------------------------------------------

CNamedRowsTable::CNamedRowsTable(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer,
                                 NamedRowsLayout layout)
    : CTableCtrl(parentView, owner, sharedBuffer), layout_(std::move(layout)) {}

CNamedRowsTable::~CNamedRowsTable() = default;

// Entries and rows are matched by this key rather than by the raw text, so "Count" and "count"
// belong to the same entry.
std::string CNamedRowsTable::NameKey(std::string name) {
    lorvex::ConvertToLowCase(name);
    lorvex::RemoveBlanksAndContinuations(name);
    return name;
}

// windows_, listedNames_ and nodes_ run in parallel: one index means the same entry in all three,
// and code that adds or removes an entry must change them together.
CNamedRowWnd* CNamedRowsTable::EntryWnd(int index) const { return windows_.at(index).get(); }
const std::string& CNamedRowsTable::ListedName(int index) const { return listedNames_.at(index); }
HTREEITEM CNamedRowsTable::EntryNode(int index) const { return nodes_.at(index); }

// Compares the exact listed text, not the key, so a different spelling of the same name is not
// found.
int CNamedRowsTable::FindEntry(const std::string& listedName) const {
    for (int i = 0; i < EntryCount(); ++i)
        if (listedNames_[i] == listedName) return i;
    return -1;
}

int CNamedRowsTable::TreeImage(const std::string& name) const {
    if (!explorer_) return -1;
    const int known = explorer_->GetBitmap(name);
    // Images are looked up by name and drawn only on first use, so entries of one kind share an
    // image.
    return known >= 0 ? known : explorer_->AddBitmap(name, DrawTreeBitmap(name));
}

std::vector<std::string> CNamedRowsTable::RowTexts(int row) const {
    // Element 0 stays empty so that the result is indexed by column number, as SetTexts() expects.
    std::vector<std::string> texts(TextColumns() + 1);
    for (int column = 1; column <= TextColumns(); ++column) texts[column] = GetCellText(column, row);
    return texts;
}

void CNamedRowsTable::InitializeColumns(int) {
    // The override of InsertColumn() refuses columns while the lock is set, so it has to be open
    // while the fixed columns are made. InitializeTable() comes first because it creates the
    // hidden column 0.
    columnsLocked_ = false;
    InitializeTable();
    for (int column = 1; column <= TextColumns(); ++column)
        InsertColumn(column, column, defaultColumnWidth(), layout_.titles[column - 1]);
    columnsLocked_ = true;
}

void CNamedRowsTable::AddEntries(const std::vector<std::string>& names,
                                  const std::vector<std::vector<std::string>>& texts) {
    // names and texts run in parallel: texts needs an element for each name.
    if (names.empty()) return;
    // The lists grow before any node is made, since prepare() reaches the new windows through
    // first + k.
    const std::size_t first = windows_.size();
    for (const std::string& name : names) {
        windows_.push_back(CreateEntryWnd());
        listedNames_.push_back(name);
        nodes_.push_back(nullptr);
    }
    // Each entry gets its node, the child nodes and its texts before the
    // nodes join the explorer together.
    const auto prepare = [&](HTREEITEM node, std::size_t k) {
        CNamedRowWnd& window = *windows_[first + k];
        window.SetNode(node);
        // The order matters: the children need the node, and SetTexts() can label only children
        // that exist.
        window.CreateNodes(0);
        window.SetTexts(texts[k]);
    };
    if (!explorer_ || !root_) {
        // Without an explorer or root the entries still get their texts, just no nodes.
        for (std::size_t k = 0; k < names.size(); ++k) prepare(nullptr, k);
        return;
    }
    std::vector<QString> labels;
    labels.reserve(names.size());
    for (const std::string& name : names) labels.push_back(qs(name));
    const int image = TreeImage(layout_.nodeImage);
    const std::vector<HTREEITEM> made = explorer_->InsertSortedItems(labels, image, image, root_, prepare);
    // Relies on made following the order of names, not the sorted order in which the explorer
    // shows the items.
    for (std::size_t k = 0; k < made.size(); ++k) nodes_[first + k] = made[k];
}

void CNamedRowsTable::UpdateEntries() {
    // One pass over the rows, with the entries found by their keys: a long
    // table costs its length, not the square of it.  Each entry takes the
    // texts of the lowest row with its key; a new key makes a new entry
    // listed under the name of its first row.
    std::unordered_map<std::string, std::size_t> entry_of_key;
    entry_of_key.reserve(static_cast<std::size_t>(EntryCount() + LastRow + 1));
    // emplace() does not replace an existing key, so if two entries share one, the first keeps it
    // and the second receives no texts.
    for (int i = 0; i < EntryCount(); ++i) entry_of_key.emplace(NameKey(listedNames_[i]), static_cast<std::size_t>(i));
    const std::size_t known = windows_.size();
    std::vector<std::vector<std::string>> latest(known);
    std::vector<std::string> new_names;
    std::vector<std::vector<std::string>> new_texts;
    for (int row = 0; row <= LastRow; ++row) {
        std::vector<std::string> texts = RowTexts(row);
        const std::string key = NameKey(texts[1]);
        // Rows without a name make no entry, whatever their other columns hold.
        if (key.empty()) continue;
        // New keys are numbered on from the known entries. With 2 known, the first new key gets 2
        // and the second 3; subtracting known further down turns these back into indices 0 and 1
        // of new_texts.
        const auto [found, added] = entry_of_key.emplace(key, known + new_names.size());
        if (added) {
            new_names.push_back(texts[1]);
            new_texts.push_back(std::move(texts));
        } else if (found->second < known) {
            // Later rows overwrite earlier ones, which is how the last row with a key comes to
            // win.
            latest[found->second] = std::move(texts);
        } else {
            new_texts[found->second - known] = std::move(texts);
        }
    }
    // An empty element means that no row has this key any more. Such an entry keeps its old texts
    // and stays listed until RemoveUnusedEntries() runs, so callers that may drop a name call that
    // next.
    for (std::size_t i = 0; i < known; ++i)
        if (!latest[i].empty()) windows_[i]->SetTexts(latest[i]);
    AddEntries(new_names, new_texts);
    OnEntriesUpdated();
}

void CNamedRowsTable::RemoveUnusedEntries() {
    std::unordered_set<std::string> named;
    named.reserve(static_cast<std::size_t>(LastRow + 1));
    // Blank rows put an empty key into the set; this keeps no entry made by UpdateEntries(), which
    // skips empty keys.
    for (int row = 0; row <= LastRow; ++row) named.insert(NameKey(GetCellText(1, row)));
    std::vector<bool> doomed(windows_.size());
    for (std::size_t i = 0; i < windows_.size(); ++i) doomed[i] = !named.count(NameKey(listedNames_[i]));
    if (std::find(doomed.begin(), doomed.end(), true) != doomed.end()) RemoveEntries(doomed);
    // Called even when nothing was removed, just as UpdateEntries() reports every run.
    OnEntriesRemoved();
}

void CNamedRowsTable::DeleteEntries(int index) {
    if (index < -1 || index >= EntryCount())
        throw std::out_of_range("entry index " + std::to_string(index) + " outside the list of " +
                                std::to_string(EntryCount()));
    // -1 marks the whole list and is accepted for an empty one too, where index 0 would already
    // throw.
    std::vector<bool> doomed(windows_.size(), index == -1);
    if (index >= 0) doomed[static_cast<std::size_t>(index)] = true;
    RemoveEntries(doomed);
}

void CNamedRowsTable::RemoveEntries(const std::vector<bool>& doomed) {
    // The nodes go with their child nodes in one step of the explorer, and
    // the lists close up in one pass: many entries cost their number once.
    std::vector<HTREEITEM> nodes;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (!doomed[i]) {
            // Survivors move down into the gaps: if only entry 1 of 0, 1, 2 goes, entry 2 takes
            // slot 1 and the lists are cut to 2. The test avoids moving a string onto itself,
            // which would leave its value unspecified.
            if (kept != i) {
                windows_[kept] = std::move(windows_[i]);
                nodes_[kept] = nodes_[i];
                listedNames_[kept] = std::move(listedNames_[i]);
            }
            ++kept;
            continue;
        }
        // Where the entry has a node, its handles are dropped because DeleteItems() below takes
        // the whole branch.
        if (nodes_[i]) {
            windows_[i]->ReleaseNodes();
            nodes.push_back(nodes_[i]);
        } else {
            windows_[i]->DeleteNodes(0);
        }
        windows_[i].reset();
    }
    windows_.resize(kept);
    nodes_.resize(kept);
    listedNames_.resize(kept);
    // By now the lists hold only the survivors, so a lookup made while the explorer deletes cannot
    // reach an entry that is gone.
    if (explorer_ && !nodes.empty()) explorer_->DeleteItems(nodes);
    // Indices may have shifted, so the remembered one could name a different entry.
    current_ = -1;
}

// A row matches only if its name equals the listed name and its other columns equal the stored
// texts; among identical rows the first is returned. Look the row up before changing its cells, as
// it no longer matches until UpdateEntries() has run.
int CNamedRowsTable::FindEntryRow(int entry) const {
    if (entry < 0 || entry >= EntryCount()) return -1;
    const CNamedRowWnd& window = *windows_[entry];
    for (int r = 0; r <= LastRow; ++r) {
        bool same = GetCellText(1, r) == listedNames_[entry];
        for (int c = 2; c <= TextColumns() && same; ++c) same = GetCellText(c, r) == window.Text(c);
        if (same) return r;
    }
    return -1;
}

void CNamedRowsTable::FindTreeItemCell(HTREEITEM item, int* entry, int* row, int* column) const {
    *entry = *row = *column = -1;
    for (int i = 0; i < EntryCount(); ++i) {
        // Column 1 stands for the entry's node and 2 upward for its children. If the owner is
        // found but no row matches it, the three results stay at -1, so callers need to test only
        // the row.
        const int c = windows_[i]->ColumnOfNode(item);
        if (c <= 0) continue;
        const int r = FindEntryRow(i);
        if (r >= 0) {
            *entry = i;
            *row = r;
            *column = c;
        }
        return;
    }
}

int CNamedRowsTable::EntryOfItem(HTREEITEM item) const {
    if (!explorer_ || !item || item == root_) return -1;
    HTREEITEM node = item;
    // Climbs from a child to the ancestor directly below root_, which is the node kept in nodes_.
    for (HTREEITEM parent = explorer_->GetParentItem(node); parent && parent != root_;
         parent = explorer_->GetParentItem(node))
        node = parent;
    // An item from another branch climbs to the top without meeting root_ and belongs to no entry.
    if (explorer_->GetParentItem(node) != root_) return -1;
    for (int i = 0; i < EntryCount(); ++i)
        if (nodes_[i] == node) return i;
    return -1;
}

void CNamedRowsTable::AddRow(const std::vector<std::string>& texts) {
    // The first row whose text columns are all empty is reused, so a row is appended only when
    // there is none.
    int target = -1;
    for (int row = 0; row <= LastRow && target < 0; ++row) {
        bool empty = true;
        for (int column = 1; column <= TextColumns() && empty; ++column) empty = GetCellText(column, row).empty();
        if (empty) target = row;
    }
    if (target < 0) {
        InsertRows(LastRow + 1, 1);
        // InsertRows() has raised LastRow, which now names the new row.
        target = LastRow;
    }
    for (int column = 1; column <= TextColumns() && column - 1 < static_cast<int>(texts.size()); ++column)
        SetCellText(column, target, texts[column - 1]);
    UpdateEntries();
    RemoveUnusedEntries();
}

// ---- explorer events -------------------------------------------------------------------------

void CNamedRowsTable::PopupTreeMenu(const std::vector<TreeMenuEntry>& entries) {
    // The hook, if set, stands in for the real menu and returns the chosen command id. A result of
    // 0 or less runs nothing.
    const int chosen = menuHook_ ? menuHook_(entries) : TrackCommandMenu(entries, {}, QCursor::pos());
    if (chosen > 0) OnCommand(chosen);
}

void CNamedRowsTable::OnTreeContextMenu(HTREEITEM item) {
    if (item == root_) {
        PopupTreeMenu(layout_.rootMenu);
        return;
    }
    const int entry = EntryOfItem(item);
    if (entry < 0) return;
    // Has to be set before the menu opens, because OnCommand() hands the chosen command to the
    // entry at current_ first.
    current_ = entry;
    PopupTreeMenu(item == nodes_[entry] ? layout_.entryMenu : layout_.childMenu);
}

void CNamedRowsTable::OnTreeSelect(HTREEITEM item) {
    if (item == root_) {
        OnCommand(layout_.rootInfoCommand);
        return;
    }
    const int entry = EntryOfItem(item);
    if (entry < 0) return;
    current_ = entry;
    if (item == nodes_[entry])
        OnCommand(layout_.entryPropertiesCommand);
    else
        windows_[entry]->ShowChildDescription(item);
}

void CNamedRowsTable::OnTreeLabelEdit(HTREEITEM item) {
    if (item == root_) return;
    const int entry = EntryOfItem(item);
    if (entry < 0) return;
    current_ = entry;
    // A child node changes one text of its entry, which the entry's window handles; the entry's
    // own node changes the name and goes on below.
    if (item != nodes_[entry]) {
        windows_[entry]->OnTreeLabelEdit(item);
        return;
    }
    int found = -1;
    int row = -1;
    int column = -1;
    FindTreeItemCell(item, &found, &row, &column);
    if (row < 0 || !explorer_) return;
    SetCellText(1, row, explorer_->GetItemText(item).toStdString());
    // If the new name has a different key, this makes a new entry for it and the next call drops
    // the old one, unless another row still uses it. The item passed in may therefore be gone
    // afterwards.
    UpdateEntries();
    RemoveUnusedEntries();
}

// ---- shared commands ---------------------------------------------------------------------------

void CNamedRowsTable::RenameSelectedItem() {
    if (!explorer_) return;
    if (const HTREEITEM selected = explorer_->GetSelectedItem()) explorer_->EditLabel(selected);
}

void CNamedRowsTable::DeleteSelectedEntry() {
    if (!explorer_ || current_ < 0 || current_ >= EntryCount()) return;
    const HTREEITEM selected = explorer_->GetSelectedItem();
    // The command works on the entry's own node; with one of its children selected nothing
    // happens.
    if (selected != nodes_[current_]) return;
    int entry = -1;
    int row = -1;
    int column = -1;
    FindTreeItemCell(selected, &entry, &row, &column);
    if (row < 0) return;
    // The row is blanked, not removed, so the rows below keep their numbers. The entry itself
    // disappears through RemoveUnusedEntries(), but stays if another row has the same key.
    for (int c = 1; c <= TextColumns(); ++c) SetCellText(c, row, "");
    UpdateEntries();
    RemoveUnusedEntries();
    current_ = -1;
}

void CNamedRowsTable::ShowEntryCount(const std::string& suffix) {
    platform::ask(std::to_string(EntryCount()) + suffix, platform::PromptKind::ok,
                  platform::PromptSeverity::information);
}

// ---- overrides ---------------------------------------------------------------------------------

void CNamedRowsTable::Load(platform::Archive& ar) {
    // The lock is open only while the base class loads and is set again on both ways out; after a
    // failed load a double click on a header divider could otherwise add a column.
    columnsLocked_ = false;
    try {
        CTableCtrl::Load(ar);
    } catch (...) {
        columnsLocked_ = true;
        throw;
    }
    columnsLocked_ = true;
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::ResetTable() {
    // The entries go first, along with their explorer nodes. The base class then closes the editor
    // through its own EndCellEdit(), so the override below cannot build new entries from rows
    // being taken down.
    DeleteEntries(-1);
    CTableCtrl::ResetTable();
}

int CNamedRowsTable::InsertColumn(int index, int id, int width, std::string title) {
    // The result 0 means nothing was inserted. OnHeaderDividerDoubleClick() ignores it, so in a
    // locked table the double click only closes the editor and clears the selection.
    if (columnsLocked_) return 0;
    return CTableCtrl::InsertColumn(index, id, width, std::move(title));
}

void CNamedRowsTable::EndCellEdit() {
    // Clicks and header events call this whether or not an editor is open; the test saves a pass
    // over all rows when there was no edit.
    if (!EditorOpen()) return;
    CTableCtrl::EndCellEdit();
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::CutCells() {
    CTableCtrl::CutCells();
    // As after each operation that can change names, update comes first and removal second: the
    // one adds entries for new names, the other drops those whose names have left the rows.
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::PasteCells() {
    CTableCtrl::PasteCells();
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::DeleteCells() {
    CTableCtrl::DeleteCells();
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::UndoCells() {
    CTableCtrl::UndoCells();
    // Undo restores only cells, so the entries are worked out again from the rows instead of being
    // kept in the snapshot.
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::ShowContextMenu() {
    // Whole columns get no cell menu in these tables, where the set of columns is locked.
    if (SelectionMode() == TABLE_SELECT_COLUMNS) return;
    CTableCtrl::ShowContextMenu();
}

bool CNamedRowsTable::OnCommand(int id) {
    bool handled = false;
    // The range is tested because the list may have become shorter since current_ was set.
    if (current_ >= 0 && current_ < EntryCount()) handled = windows_[current_]->OnCommand(id);
    // Runs even if the entry's window has already handled the id; that answer matters only when
    // neither this nor the base class takes the command.
    if (HandleOwnCommand(id)) return true;
    return CTableCtrl::OnCommand(id) || handled;
}
