/*
 * Runs a dockable tree whose items are handed out as handles, and reports what the user does in it
 * to the frame. Qt signals and the drag and drop queries end in SendEvent, which drops them while
 * events_blocked_ is set. Deletions set that flag around their work and then restore its earlier
 * value, so they may run inside one another. Pictures are registered by name, and pairs of their
 * indices become cached icons for the items. The signals are connected in OnInitExplorerTree, so
 * selections, activations and context menus reach the frame only after that call.
 */
#include "glemmar/explorer_tree.h"

#include <algorithm>
#include <unordered_set>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "explorer_tree_widget.h"
#include "glemmar/explorer_frame.h"

namespace glemmar {

namespace {


// Whether an item is the ancestor or the item itself.
bool within(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    // A null item lies within nothing, so callers may pass a current item that is already gone.
    for (; item != nullptr; item = item->parent())
        if (item == ancestor) return true;
    return false;
}

bool IsSpecial(HTREEITEM handle) {
    return handle == TVI_ROOT || handle == TVI_FIRST || handle == TVI_LAST || handle == TVI_SORT;
}

}  // namespace

QTreeWidgetItem* ToItem(HTREEITEM handle) noexcept {
    // Only null and the four special values are filtered out; any other handle must be the address
    // of an item that still exists, as it is cast without a check.
    if (handle == nullptr || IsSpecial(handle)) return nullptr;
    return static_cast<QTreeWidgetItem*>(handle);
}

CExplorerTree::CExplorerTree(CExplorerFrame* frame)
    : QDockWidget(QStringLiteral("Explorer"), frame), frame_(frame), tree_(new ExplorerTreeWidget(this)) {
    // QMainWindow::saveState and restoreState recognise a dock by its object name, so a changed
    // name loses the saved place.
    setObjectName(QStringLiteral("ExplorerBar%1").arg(EXPLORER_BAR_ID));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setWidget(tree_);
    if (frame_ != nullptr) frame_->addDockWidget(Qt::LeftDockWidgetArea, this);
}

CExplorerTree::~CExplorerTree() {
    // No event may reach the frame while the tree is taken apart.
    events_blocked_ = true;
    // The tree widget is a child and is destroyed later, by the base class. Its signals must not
    // call into this object once its own members are gone.
    tree_->disconnect(this);
}

void CExplorerTree::OnInitExplorerTree() {
    // A second run would connect every signal again, and the frame would then get each event
    // twice.
    if (initialized_) return;
    initialized_ = true;
    tree_->setIconSize(QSize(17, 17));
    tree_->setItemDelegate(new ExplorerLabelDelegate(tree_, this));
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) { OnActivated(item); });
    connect(tree_, &QWidget::customContextMenuRequested, this, &CExplorerTree::OnContextMenu);
    connect(this, &QDockWidget::topLevelChanged, this, &CExplorerTree::OnLayoutChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &CExplorerTree::OnLayoutChanged);
    connect(this, &QDockWidget::visibilityChanged, this, &CExplorerTree::OnLayoutChanged);
}

QTreeWidget* CExplorerTree::GetTreeCtrl() const noexcept { return tree_; }

// An unknown name gives -1, which GetImage turns into an empty icon.
int CExplorerTree::GetBitmap(std::string_view name) const {
    const auto it = image_names_.find(name);
    return it == image_names_.end() ? -1 : it->second;
}

int CExplorerTree::AddBitmap(std::string_view name, const QPixmap& bitmap) {
    // Cached icons may contain the picture being replaced, so the whole cache goes. Items that
    // already carry an icon keep it until their image is set again.
    icons_.clear();
    if (const auto it = image_names_.find(name); it != image_names_.end()) {
        // A known name keeps its index, so indices that callers have stored stay valid and now
        // mean the new picture.
        images_[static_cast<std::size_t>(it->second)] = QIcon(bitmap);
        return it->second;
    }
    images_.emplace_back(bitmap);
    const int index = static_cast<int>(images_.size()) - 1;
    image_names_.emplace(std::string(name), index);
    return index;
}

QIcon CExplorerTree::GetImage(int index) const {
    if (index < 0 || index >= static_cast<int>(images_.size())) return {};
    return images_[static_cast<std::size_t>(index)];
}

// Builds one icon that shows the first image normally and the second while the item is selected.
// The result is cached per pair, so items with the same pair share it; an index out of range
// contributes no pixmaps.
void CExplorerTree::ApplyImage(QTreeWidgetItem* item, int image, int selected_image) const {
    const std::pair<int, int> key{image, selected_image};
    auto found = icons_.find(key);
    if (found == icons_.end()) {
        const QIcon normal = GetImage(key.first);
        const QIcon selected = GetImage(key.second);
        QIcon icon;
        for (const QSize& size : normal.availableSizes()) icon.addPixmap(normal.pixmap(size), QIcon::Normal);
        for (const QSize& size : selected.availableSizes()) icon.addPixmap(selected.pixmap(size), QIcon::Selected);
        found = icons_.emplace(key, icon).first;
    }
    item->setIcon(0, found->second);
}

QTreeWidgetItem* CExplorerTree::NewItem(const QString& text, int image, int selected_image) const {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    ApplyImage(item, image, selected_image);
    return item;
}

HTREEITEM CExplorerTree::InsertItem(const QString& text, int image, int selected_image, HTREEITEM parent,
                                    HTREEITEM after) {
    QTreeWidgetItem* parent_item = ToItem(parent);
    // Null and TVI_ROOT both mean the top level; the other special values are refused here, before
    // an item is allocated that nobody would own.
    if (parent != nullptr && parent != TVI_ROOT && parent_item == nullptr) return nullptr;
    QTreeWidgetItem* item = NewItem(text, image, selected_image);

    const int count = parent_item != nullptr ? parent_item->childCount() : tree_->topLevelItemCount();
    auto sibling = [&](int i) { return parent_item != nullptr ? parent_item->child(i) : tree_->topLevelItem(i); };
    // The end is the default. It serves TVI_LAST and null, and also a previous item that is not
    // among these siblings.
    int position = count;
    if (after == TVI_FIRST) {
        position = 0;
    } else if (after == TVI_SORT) {
        // Alphabetical without regard to case; a new text goes after equal ones.
        position = 0;
        // Stops at the first greater sibling, so the siblings must already be in order. Among
        // Alpha, beta and Gamma, a new Beta passes the first two and lands at position 2.
        while (position < count && QString::compare(sibling(position)->text(0), text, Qt::CaseInsensitive) <= 0)
            ++position;
    } else if (QTreeWidgetItem* previous = ToItem(after); previous != nullptr) {
        for (int i = 0; i < count; ++i) {
            if (sibling(i) == previous) {
                position = i + 1;
                break;
            }
        }
    }
    if (parent_item != nullptr) parent_item->insertChild(position, item);
    else tree_->insertTopLevelItem(position, item);
    return ToHandle(item);
}

// Inserts many items with few changes to the tree: all are created first, their places are found
// by binary search, and neighbours go in together. The existing siblings must already be sorted
// without regard to case. The returned handles follow the order of texts, not the order on screen.
std::vector<HTREEITEM> CExplorerTree::InsertSortedItems(const std::vector<QString>& texts, int image,
                                                        int selected_image, HTREEITEM parent,
                                                        const std::function<void(HTREEITEM, std::size_t)>& prepare) {
    QTreeWidgetItem* parent_item = ToItem(parent);
    if (parent != nullptr && parent != TVI_ROOT && parent_item == nullptr) return {};
    std::vector<HTREEITEM> handles;
    std::vector<QTreeWidgetItem*> items;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        items.push_back(NewItem(texts[k], image, selected_image));
        handles.push_back(ToHandle(items.back()));
        // The item is not in the tree yet at this point, so prepare can fill it without tree
        // signals, but calls that need the view, such as expanding, have no effect.
        if (prepare) prepare(handles.back(), k);
    }
    const auto less = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    // Among themselves the new items keep their order where texts are
    // equal; among the siblings each goes after the equal ones.
    std::vector<std::size_t> order(texts.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(texts[a], texts[b]); });
    const int count = parent_item != nullptr ? parent_item->childCount() : tree_->topLevelItemCount();
    const auto sibling_text = [&](int i) {
        return (parent_item != nullptr ? parent_item->child(i) : tree_->topLevelItem(i))->text(0);
    };
    std::vector<std::pair<int, QList<QTreeWidgetItem*>>> runs;
    for (const std::size_t k : order) {
        // Searches for the first sibling greater than the new text, or count if there is none. The
        // places refer to the siblings as they are before any insertion.
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (less(texts[k], sibling_text(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        // The texts come in sorted order, so places never decrease and items for one place are
        // adjacent. With siblings B and D, the new texts a, c, C, e give the runs 0: a, 1: c and
        // C, 2: e.
        if (runs.empty() || runs.back().first != low) runs.emplace_back(low, QList<QTreeWidgetItem*>{});
        runs.back().second.append(items[k]);
    }
    // From the last place to the first, so that the places still hold.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (parent_item != nullptr)
            parent_item->insertChildren(run->first, run->second);
        else
            tree_->insertTopLevelItems(run->first, run->second);
    }
    return handles;
}

bool CExplorerTree::DeleteItem(HTREEITEM handle) {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    // The selection moving away from a deleted item is not a user's choice.
    const bool blocked = events_blocked_;
    events_blocked_ = true;
    // The item's destructor takes it out of the tree and deletes its children too, so every handle
    // into that subtree is invalid afterwards.
    delete item;
    events_blocked_ = blocked;
    return true;
}

// Deletes a batch grouped by parent, which lets large groups be handled in one step per parent.
// Duplicates fall together in the sets, and null or special handles are skipped. No handle may lie
// below another in the batch, because deleting an item frees its whole subtree.
void CExplorerTree::DeleteItems(const std::vector<HTREEITEM>& handles) {
    const bool blocked = events_blocked_;
    events_blocked_ = true;
    // The items by parent (null: top level).
    std::map<QTreeWidgetItem*, std::unordered_set<QTreeWidgetItem*>> by_parent;
    for (HTREEITEM handle : handles)
        if (QTreeWidgetItem* item = ToItem(handle)) by_parent[item->parent()].insert(item);
    // Removing items can move the tree's current item, so the original is remembered here. It
    // becomes null once its subtree is doomed, tested before each delete while the chain of
    // parents can still be followed.
    QTreeWidgetItem* current = tree_->currentItem();
    for (auto& [parent, doomed] : by_parent) {
        // A few go one by one; many leave with all their siblings, and the
        // others come back.
        if (doomed.size() < 16) {
            for (QTreeWidgetItem* item : doomed) {
                if (within(current, item)) current = nullptr;
                delete item;
            }
            continue;
        }
        // A subtree taken out and put back comes back collapsed.  The
        // expansion is read by row (reading it by item looks the row up).
        std::vector<QTreeWidgetItem*> expanded;
        const int count = parent != nullptr ? parent->childCount() : tree_->topLevelItemCount();
        const QModelIndex parent_index = parent != nullptr ? tree_->IndexFromItem(parent) : QModelIndex();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = parent != nullptr ? parent->child(i) : tree_->topLevelItem(i);
            // Only siblings that stay and have children need their expansion remembered; this must
            // be read before the rows are taken out.
            if (item->childCount() > 0 && !doomed.count(item) &&
                tree_->isExpanded(tree_->model()->index(i, 0, parent_index)))
                expanded.push_back(item);
        }
        QList<QTreeWidgetItem*> all;
        if (parent != nullptr) {
            all = parent->takeChildren();
        } else {
            for (int i = 0; i < count; ++i) all.append(tree_->topLevelItem(i));
            // The returned list can be ignored because all already holds the same pointers. Until
            // kept goes back, the tree no longer owns these items.
            tree_->invisibleRootItem()->takeChildren();
        }
        QList<QTreeWidgetItem*> kept;
        for (QTreeWidgetItem* item : all) {
            if (!doomed.count(item)) {
                kept.append(item);
                continue;
            }
            // A taken item has no parent any more, but the walk up from current still ends at it,
            // so the test holds here too.
            if (within(current, item)) current = nullptr;
            delete item;
        }
        if (parent != nullptr)
            parent->insertChildren(0, kept);
        else
            tree_->insertTopLevelItems(0, kept);
        // Expansion is a state of the view, so it can be set only once the items are back in the
        // tree.
        for (QTreeWidgetItem* item : expanded) item->setExpanded(true);
    }
    // Puts the user's item back if the removal moved the selection away from it, still with events
    // blocked so that the frame sees no change. If it was deleted, the tree's own choice stands.
    if (current != nullptr && current != tree_->currentItem()) tree_->setCurrentItem(current);
    events_blocked_ = blocked;
}

void CExplorerTree::DeleteAllItems() {
    const bool blocked = events_blocked_;
    events_blocked_ = true;
    tree_->clear();
    events_blocked_ = blocked;
}

HTREEITEM CExplorerTree::GetParentItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ToItem(handle);
    // A top-level item has no parent item, so it gives null, just like an invalid handle; TVI_ROOT
    // is not returned.
    return item != nullptr ? ToHandle(item->parent()) : nullptr;
}

// An empty tree gives a null handle.
HTREEITEM CExplorerTree::GetRootItem() const { return ToHandle(tree_->topLevelItem(0)); }

HTREEITEM CExplorerTree::GetChildItem(HTREEITEM handle) const {
    // Null is treated like TVI_ROOT, so a walk over the tree can start from either.
    if (handle == TVI_ROOT || handle == nullptr) return GetRootItem();
    QTreeWidgetItem* item = ToItem(handle);
    return item != nullptr && item->childCount() > 0 ? ToHandle(item->child(0)) : nullptr;
}

HTREEITEM CExplorerTree::GetNextSiblingItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return nullptr;
    if (QTreeWidgetItem* parent = item->parent(); parent != nullptr) {
        const int index = parent->indexOfChild(item);
        return index + 1 < parent->childCount() ? ToHandle(parent->child(index + 1)) : nullptr;
    }
    const int index = tree_->indexOfTopLevelItem(item);
    // The last sibling gives null, which ends a loop over the siblings.
    return index >= 0 && index + 1 < tree_->topLevelItemCount() ? ToHandle(tree_->topLevelItem(index + 1)) : nullptr;
}

HTREEITEM CExplorerTree::GetTopLevelItem(HTREEITEM handle) const {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return nullptr;
    while (item->parent() != nullptr) item = item->parent();
    return ToHandle(item);
}

QString CExplorerTree::GetItemText(HTREEITEM handle) const {
    QTreeWidgetItem* item = ToItem(handle);
    return item != nullptr ? item->text(0) : QString();
}

bool CExplorerTree::SetItemText(HTREEITEM handle, const QString& text) {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    item->setText(0, text);
    return true;
}

bool CExplorerTree::SetItemImage(HTREEITEM handle, int image, int selected_image) {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    ApplyImage(item, image, selected_image);
    return true;
}

bool CExplorerTree::SelectItem(HTREEITEM handle) {
    // Null is a valid request that clears the current item, whereas the special values are refused
    // below.
    if (handle == nullptr) {
        tree_->setCurrentItem(nullptr);
        return true;
    }
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    // A change made here raises the same signal as a user's click, so the frame gets
    // EXPLORER_SELECT for it unless events are blocked.
    tree_->setCurrentItem(item);
    return true;
}

HTREEITEM CExplorerTree::GetSelectedItem() const { return ToHandle(tree_->currentItem()); }

bool CExplorerTree::Expand(HTREEITEM handle, bool expand) {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    item->setExpanded(expand);
    return true;
}

bool CExplorerTree::EditLabel(HTREEITEM handle) {
    QTreeWidgetItem* item = ToItem(handle);
    if (item == nullptr) return false;
    // The item is brought into view and made current before its editor opens; the frame may
    // therefore get a select event first.
    tree_->scrollToItem(item);
    tree_->setCurrentItem(item);
    tree_->editItem(item, 0);
    return true;
}

// The 0 returned while events are blocked, or without a frame, reads as a refusal in CanDrag and
// CanDrop.
int CExplorerTree::SendEvent(int code, HTREEITEM item, HTREEITEM other) {
    if (events_blocked_ || frame_ == nullptr) return 0;
    return frame_->ProcessExplorerTreeMessages(code, item, other);
}

// The handler in CExplorerFrame itself answers 0, so dragging works only with a frame that
// overrides it and returns non-zero.
bool CExplorerTree::CanDrag(HTREEITEM item) { return SendEvent(EXPLORER_BEGINDRAG, item, nullptr) != 0; }

// The drop events name the target first and the dragged item second, as
// the workbenches read them.
bool CExplorerTree::CanDrop(HTREEITEM item, HTREEITEM target) {
    return SendEvent(EXPLORER_CANDROP, target, item) != 0;
}

void CExplorerTree::Drop(HTREEITEM item, HTREEITEM target) { SendEvent(EXPLORER_DROP, target, item); }

// Reads the dragged item from two fields parted by one blank, the process id in decimal and the
// item's address in hexadecimal: "4120 55d0c8" means address 0x55d0c8 in process 4120. Any other
// shape gives null.
HTREEITEM CExplorerTree::DraggedItem(const QMimeData* data) const {
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(kExplorerItemFormat))) return nullptr;
    const QList<QByteArray> fields = data->data(QString::fromLatin1(kExplorerItemFormat)).split(' ');
    // An address from another process means nothing here, so drags from another running instance
    // are turned away.
    if (fields.size() != 2 || fields[0].toLongLong() != QCoreApplication::applicationPid()) return nullptr;
    bool ok = false;
    // The number is only compared with the addresses of existing items below and is never followed
    // itself, since the item may have been deleted during the drag.
    const quintptr address = fields[1].toULongLong(&ok, 16);
    if (!ok || address == 0) return nullptr;
    // Only an item the tree still holds is handed on.
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
        if (reinterpret_cast<quintptr>(*it) == address) return ToHandle(*it);
    return nullptr;
}

void CExplorerTree::OnCurrentChanged(QTreeWidgetItem* current) {
    // Current is null when the selection is cleared or the tree becomes empty; the frame is not
    // told of that.
    if (current != nullptr) SendEvent(EXPLORER_SELECT, ToHandle(current));
}

void CExplorerTree::OnContextMenu(const QPoint& position) {
    QTreeWidgetItem* item = tree_->itemAt(position);
    // A click on the empty area below the items sends no event.
    if (item != nullptr) SendEvent(EXPLORER_CONTEXTMENU, ToHandle(item));
}

void CExplorerTree::OnActivated(QTreeWidgetItem* item) {
    if (item != nullptr) SendEvent(EXPLORER_ACTIVATE, ToHandle(item));
}

void CExplorerTree::OnLayoutChanged() {
    // Docking, floating, showing or hiding the bar changes the room left in the frame without
    // resizing the frame itself, so its present size is reported again. The blocked flag also
    // keeps this quiet during destruction.
    if (frame_ != nullptr && !events_blocked_) frame_->OnFrameSize(0, frame_->width(), frame_->height());
}

}  // namespace glemmar
