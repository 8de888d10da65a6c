#pragma once
// The object explorer: a dockable bar holding one tree control.  Events on
// the tree reach the explorer frame as ProcessExplorerTreeMessages(code,
// item, other) with the codes below.  Images are registered by name:
// GetBitmap gives the index of a name (-1 when unknown) and AddBitmap
// registers one.  The bar is offered every command first (it is the head of
// the command chain) and renames an item on command (EditLabel).

#include <QDockWidget>
#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "glemmar/tree_handles.h"
#include "platform/ui/command_router.h"

class QPixmap;
class QTreeWidget;
class QTreeWidgetItem;
class QMimeData;

namespace glemmar {

// The format in which an explorer drag names its item: this process's id
// and the item's address, as text.
inline constexpr const char* kExplorerItemFormat = "application/x-sorvane-explorer-item";

class CExplorerFrame;
class ExplorerTreeWidget;

// Event codes.
inline constexpr int EXPLORER_ACTIVATE = 1;      // item double-clicked or Enter
inline constexpr int EXPLORER_CONTEXTMENU = 2;   // context menu asked for on item
inline constexpr int EXPLORER_SELECT = 3;        // item became the selected item
inline constexpr int EXPLORER_LABELEDIT = 4;     // item's label was edited by the user
inline constexpr int EXPLORER_BEGINDRAG = 5;     // may item be dragged? (result)
inline constexpr int EXPLORER_CANDROP = 6;       // may other be dropped on item (the target)? (result)
inline constexpr int EXPLORER_DROP = 7;          // drop other on item (the target)

inline constexpr int EXPLORER_BAR_ID = 6001;

class CExplorerTree : public QDockWidget, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    // The bar is bound to its frame (which receives the events) and docked
    // at the frame's left side; its window text is "Explorer".
    explicit CExplorerTree(CExplorerFrame* frame);
    ~CExplorerTree() override;

    // Completes the set-up after docking: image size, editing, drag and drop.
    void OnInitExplorerTree();

    CExplorerFrame* GetFrame() const noexcept { return frame_; }
    // Stops all events to the frame (the frame is being destroyed).
    void DetachFrame() noexcept { frame_ = nullptr; }
    QTreeWidget* GetTreeCtrl() const noexcept;

    // Named images (17 by 17 pixels are expected; others are scaled).
    int GetBitmap(std::string_view name) const;
    // Registers a copy of the bitmap under the name and returns its index;
    // a name already registered keeps its index and gets the new image.
    int AddBitmap(std::string_view name, const QPixmap& bitmap);
    // The image of an index; a null icon for -1 or an unknown index.
    QIcon GetImage(int index) const;
    int GetImageCount() const noexcept { return static_cast<int>(images_.size()); }

    // Tree operations on item handles.
    // after: TVI_LAST, TVI_FIRST, TVI_SORT (case-insensitive alphabetical
    // position among the siblings, after equal texts) or a sibling item.
    HTREEITEM InsertItem(const QString& text, int image, int selected_image,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    // Many items under one parent at once, each at the place TVI_SORT gives
    // its text (as if inserted one by one in the given order).  `prepare`
    // sees every new item before it joins the tree, to give it children or
    // another label; the places follow the texts given here.  The handles
    // come back in the order of the texts.  A long list costs one insertion
    // per run of neighbouring places instead of one per item.
    std::vector<HTREEITEM> InsertSortedItems(const std::vector<QString>& texts, int image, int selected_image,
                                             HTREEITEM parent,
                                             const std::function<void(HTREEITEM, std::size_t)>& prepare = {});
    // Deletes the item with its subtree; false for a null or special handle.
    bool DeleteItem(HTREEITEM item);
    // Deletes many items with their subtrees.  Items are taken out of one
    // parent together, which costs the parent's length once instead of once
    // per item; the others keep their order, expansion and selection.
    void DeleteItems(const std::vector<HTREEITEM>& items);
    void DeleteAllItems();
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetRootItem() const;                 // first top-level item
    HTREEITEM GetChildItem(HTREEITEM item) const;  // TVI_ROOT: first top-level item
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    // The top-level item above item (item itself when it is top-level).
    HTREEITEM GetTopLevelItem(HTREEITEM item) const;
    QString GetItemText(HTREEITEM item) const;
    // Sets the label without reporting an edit.
    bool SetItemText(HTREEITEM item, const QString& text);
    bool SetItemImage(HTREEITEM item, int image, int selected_image);
    bool SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    bool Expand(HTREEITEM item, bool expand = true);
    // Starts editing the label (rename on command); the edited label is
    // reported with EXPLORER_LABELEDIT when the user commits a change.
    bool EditLabel(HTREEITEM item);

    // The event hooks of the tree, used by its widget: each passes the
    // event to the frame and returns the frame's result.
    int SendEvent(int code, HTREEITEM item, HTREEITEM other = nullptr);
    bool CanDrag(HTREEITEM item);
    // The dragged item and the item under the cursor; the frame gets them
    // as (target, dragged).
    bool CanDrop(HTREEITEM item, HTREEITEM target);
    void Drop(HTREEITEM item, HTREEITEM target);
    // The item of this tree that a drag carries to another widget of the
    // program (a page takes a column dropped on its graph); null when the
    // data come from elsewhere or name no item of the tree.
    HTREEITEM DraggedItem(const QMimeData* data) const;

private:
    void OnCurrentChanged(QTreeWidgetItem* current);
    void OnContextMenu(const QPoint& position);
    void OnActivated(QTreeWidgetItem* item);
    void OnLayoutChanged();
    void ApplyImage(QTreeWidgetItem* item, int image, int selected_image) const;
    QTreeWidgetItem* NewItem(const QString& text, int image, int selected_image) const;

    CExplorerFrame* frame_;
    ExplorerTreeWidget* tree_;
    std::vector<QIcon> images_;
    std::map<std::string, int, std::less<>> image_names_;
    // The icons built for (image, selected image), until an image changes.
    mutable std::map<std::pair<int, int>, QIcon> icons_;
    bool events_blocked_ = false;
    bool initialized_ = false;
};

}  // namespace glemmar
