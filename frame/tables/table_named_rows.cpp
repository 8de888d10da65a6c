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

#include <stdexcept>

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QPixmap DrawTreeBitmap(const std::string& name) {
    // A small coloured tile with the initial of the name's last part: the
    // images only have to tell the node kinds apart.
    QPixmap pixmap(17, 17);
    const std::size_t hash = std::hash<std::string>{}(name);
    pixmap.fill(QColor::fromHsv(static_cast<int>(hash % 360), 120, 220));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 16, 16);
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

const std::string& CNamedRowWnd::Text(int column) const { return texts_.at(column); }

HTREEITEM CNamedRowWnd::ChildNode(int column) const {
    return column >= 2 && column < static_cast<int>(children_.size()) ? children_[column] : nullptr;
}

int CNamedRowWnd::ColumnOfNode(HTREEITEM item) const {
    if (!item) return -1;
    if (item == node_) return 1;
    for (int column = 2; column < static_cast<int>(children_.size()); ++column)
        if (children_[column] == item) return column;
    return -1;
}

void CNamedRowWnd::CreateNodes(int) {
    if (!tree_ || !node_) return;
    const NamedRowsLayout& layout = owner_->Layout();
    for (int column = 2; column < static_cast<int>(children_.size()); ++column) {
        const int image = owner_->TreeImage(layout.childImages[column - 2]);
        children_[column] = tree_->InsertItem(QString(), image, image, node_, glemmar::TVI_LAST);
    }
}

void CNamedRowWnd::SetTexts(const std::vector<std::string>& texts) {
    for (std::size_t column = 1; column < texts_.size() && column < texts.size(); ++column)
        texts_[column] = texts[column];
    name_ = texts_[1];
    if (!tree_) return;
    if (node_) tree_->SetItemText(node_, qs(name_));
    for (int column = 2; column < static_cast<int>(children_.size()); ++column)
        if (children_[column]) tree_->SetItemText(children_[column], qs(texts_[column]));
}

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
    if (column < 2 || column - 2 >= static_cast<int>(layout.childDescriptions.size())) return;
    platform::ask(layout.childDescriptions[column - 2], platform::PromptKind::ok,
                  platform::PromptSeverity::information);
}

void CNamedRowWnd::OnTreeLabelEdit(HTREEITEM item) {
    int entry = -1;
    int row = -1;
    int column = -1;
    owner_->FindTreeItemCell(item, &entry, &row, &column);
    if (row < 0 || !tree_) return;
    owner_->SetCellText(column, row, tree_->GetItemText(item).toStdString());
    owner_->UpdateEntries();
}

// ---- CNamedRowsTable -----------------------------------------------------------------------

CNamedRowsTable::CNamedRowsTable(CTableView* parentView, QWidget* owner, CTableBuffer* sharedBuffer,
                                 NamedRowsLayout layout)
    : CTableCtrl(parentView, owner, sharedBuffer), layout_(std::move(layout)) {}

CNamedRowsTable::~CNamedRowsTable() = default;

std::string CNamedRowsTable::NameKey(std::string name) {
    lorvex::ConvertToLowCase(name);
    lorvex::RemoveBlanksAndContinuations(name);
    return name;
}

CNamedRowWnd* CNamedRowsTable::EntryWnd(int index) const { return windows_.at(index).get(); }
const std::string& CNamedRowsTable::ListedName(int index) const { return listedNames_.at(index); }
HTREEITEM CNamedRowsTable::EntryNode(int index) const { return nodes_.at(index); }

int CNamedRowsTable::FindEntry(const std::string& listedName) const {
    for (int i = 0; i < EntryCount(); ++i)
        if (listedNames_[i] == listedName) return i;
    return -1;
}

int CNamedRowsTable::TreeImage(const std::string& name) const {
    if (!explorer_) return -1;
    const int known = explorer_->GetBitmap(name);
    return known >= 0 ? known : explorer_->AddBitmap(name, DrawTreeBitmap(name));
}

std::vector<std::string> CNamedRowsTable::RowTexts(int row) const {
    std::vector<std::string> texts(TextColumns() + 1);
    for (int column = 1; column <= TextColumns(); ++column) texts[column] = GetCellText(column, row);
    return texts;
}

void CNamedRowsTable::InitializeColumns(int) {
    columnsLocked_ = false;
    InitializeTable();
    for (int column = 1; column <= TextColumns(); ++column)
        InsertColumn(column, column, defaultColumnWidth(), layout_.titles[column - 1]);
    columnsLocked_ = true;
}

void CNamedRowsTable::AddEntry(const std::string& name) {
    std::unique_ptr<CNamedRowWnd> window = CreateEntryWnd();
    HTREEITEM node = nullptr;
    if (explorer_ && root_) {
        const int image = TreeImage(layout_.nodeImage);
        node = explorer_->InsertItem(qs(name), image, image, root_, glemmar::TVI_SORT);
    }
    window->SetNode(node);
    window->CreateNodes(0);
    windows_.push_back(std::move(window));
    listedNames_.push_back(name);
    nodes_.push_back(node);
}

void CNamedRowsTable::UpdateEntries() {
    for (int row = 0; row <= LastRow; ++row) {
        const std::vector<std::string> texts = RowTexts(row);
        const std::string key = NameKey(texts[1]);
        if (key.empty()) continue;
        int entry = -1;
        for (int i = 0; i < EntryCount() && entry < 0; ++i)
            if (NameKey(listedNames_[i]) == key) entry = i;
        if (entry < 0) {
            AddEntry(texts[1]);
            entry = EntryCount() - 1;
        }
        windows_[entry]->SetTexts(texts);
    }
    OnEntriesUpdated();
}

void CNamedRowsTable::RemoveUnusedEntries() {
    for (int i = EntryCount() - 1; i >= 0; --i) {
        const std::string key = NameKey(listedNames_[i]);
        bool named = false;
        for (int row = 0; row <= LastRow && !named; ++row) named = NameKey(GetCellText(1, row)) == key;
        if (!named) DeleteEntries(i);
    }
    OnEntriesRemoved();
}

void CNamedRowsTable::DeleteEntries(int index) {
    if (index < -1 || index >= EntryCount())
        throw std::out_of_range("entry index " + std::to_string(index) + " outside the list of " +
                                std::to_string(EntryCount()));
    const int high = index == -1 ? EntryCount() - 1 : index;
    const int low = index == -1 ? 0 : index;
    for (int i = high; i >= low; --i) {
        current_ = i;
        windows_[i]->DeleteNodes(0);
        windows_.erase(windows_.begin() + i);
        if (explorer_ && nodes_[i]) explorer_->DeleteItem(nodes_[i]);
        nodes_.erase(nodes_.begin() + i);
        listedNames_.erase(listedNames_.begin() + i);
    }
    current_ = -1;
}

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
    for (HTREEITEM parent = explorer_->GetParentItem(node); parent && parent != root_;
         parent = explorer_->GetParentItem(node))
        node = parent;
    if (explorer_->GetParentItem(node) != root_) return -1;
    for (int i = 0; i < EntryCount(); ++i)
        if (nodes_[i] == node) return i;
    return -1;
}

void CNamedRowsTable::AddRow(const std::vector<std::string>& texts) {
    int target = -1;
    for (int row = 0; row <= LastRow && target < 0; ++row) {
        bool empty = true;
        for (int column = 1; column <= TextColumns() && empty; ++column) empty = GetCellText(column, row).empty();
        if (empty) target = row;
    }
    if (target < 0) {
        InsertRows(LastRow + 1, 1);
        target = LastRow;
    }
    for (int column = 1; column <= TextColumns() && column - 1 < static_cast<int>(texts.size()); ++column)
        SetCellText(column, target, texts[column - 1]);
    UpdateEntries();
    RemoveUnusedEntries();
}

// ---- explorer events -------------------------------------------------------------------------

void CNamedRowsTable::PopupTreeMenu(const std::vector<TreeMenuEntry>& entries) {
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
    if (selected != nodes_[current_]) return;
    int entry = -1;
    int row = -1;
    int column = -1;
    FindTreeItemCell(selected, &entry, &row, &column);
    if (row < 0) return;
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
    DeleteEntries(-1);
    CTableCtrl::ResetTable();
}

int CNamedRowsTable::InsertColumn(int index, int id, int width, std::string title) {
    if (columnsLocked_) return 0;
    return CTableCtrl::InsertColumn(index, id, width, std::move(title));
}

void CNamedRowsTable::EndCellEdit() {
    if (!EditorOpen()) return;
    CTableCtrl::EndCellEdit();
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::CutCells() {
    CTableCtrl::CutCells();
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
    UpdateEntries();
    RemoveUnusedEntries();
}

void CNamedRowsTable::ShowContextMenu() {
    if (SelectionMode() == TABLE_SELECT_COLUMNS) return;
    CTableCtrl::ShowContextMenu();
}

bool CNamedRowsTable::OnCommand(int id) {
    bool handled = false;
    if (current_ >= 0 && current_ < EntryCount()) handled = windows_[current_]->OnCommand(id);
    if (HandleOwnCommand(id)) return true;
    return CTableCtrl::OnCommand(id) || handled;
}
