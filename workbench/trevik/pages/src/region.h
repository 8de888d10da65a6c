#pragma once
// The base of every region of a plot page (graphs, text, shapes): a plain
// object, not a window, that draws its content in page units through the
// page editor's device, owns its explorer item, answers its context menu's
// commands and writes its record.  The page editor keeps each region's
// rectangle, state and kind in its lists; a region that belongs to no
// editor (a copy on the page clipboard or in the undo list) keeps its own
// rectangle.

#include <QPoint>

#include <string>

#include "fenwic/handles.h"
#include "platform/ui/command_router.h"
#include "plot2d_object.h"
#include "trevik/pages/page_import.h"

namespace glemmar {
class CImportPage;
}
namespace platform {
class Archive;
}

namespace trevik {

class CPageCtrl;
class CDataView;
using fenwic::HTREEITEM;

// Commands of a region's context menu (menu 7234).
inline constexpr int ID_SHOW_REGION = 37221, ID_HIDE_REGION = 37222, ID_SELECT_REGION = 37241, ID_DELETE_REGION = 37223,
                     ID_RENAME_REGION = 37224, ID_REGION_PROPERTIES = 37225;

// Mouse messages the editor offers to graphs, layers, axes and curves.
enum class MouseMessage { left_down, left_up, left_double, right_down, right_up };
struct PageMouse {
    MouseMessage message;
    QPoint device;  // client point of the page view
    QPoint global;  // the same on the screen (for menus)
};

class CRegionWnd : public CPlot2DObject, public platform::ui::CommandTarget {
public:
    CRegionWnd(CPlot2DView* owner, CPageCtrl* editor);
    ~CRegionWnd() override;
    CRegionWnd(const CRegionWnd&) = delete;
    CRegionWnd& operator=(const CRegionWnd&) = delete;

    CPageCtrl* editor() const { return editor_; }
    // 1-based place in the editor's lists, 0 when it is in none.
    int OwnIndex() const;
    int kind() const { return kind_; }
    void set_kind(int kind) { kind_ = kind; }

    HTREEITEM tree_item = nullptr;
    std::string name = "Error";

    // Its rectangle in page units (the editor's entry, or its own).
    CRect GetRegionRect() const;
    void SetRegionRect(const CRect& rect);

    virtual int InitNew(int /*mode*/) { return 1; }
    virtual int DeleteContent() { return 1; }
    // Draws through GetPageDC(); a negative mode lays out without painting.
    virtual int Draw(int /*mode*/) { return 1; }
    virtual int SetHiddenIcon() { return 1; }
    virtual int SetShownIcon() { return 1; }
    virtual int Invalidate() { return 1; }
    // The properties dialog; nonzero when confirmed.
    virtual int EditProperties() { return 1; }
    // Copies every setting into a region of the same kind.
    virtual void CopyTo(CRegionWnd& /*target*/) const {}
    virtual void Store(platform::Archive& /*archive*/) const {}
    virtual void Load(platform::Archive& /*archive*/, const std::string& /*what*/) {}
    // What a region keeps in a project beside its record (read and written
    // after the page's records); nothing unless it says so.
    virtual bool HasProjectExtras() const { return false; }
    virtual void StoreProjectExtras(platform::Archive& /*archive*/) const {}
    virtual void LoadProjectExtras(platform::Archive& /*archive*/, const std::string& /*what*/) {}
    // A region received with a page: `label` 0 for the graph itself, 1 ..
    // for the graph's texts.
    virtual void ImportData(const ImportedGraph& /*graph*/, int /*label*/, const ImportedSource& /*source*/) {}
    virtual void ShowContextMenu(HTREEITEM item);
    virtual void ActivateTreeItem(HTREEITEM /*item*/) { OnProperties(); }
    virtual void RenameFromTreeItem(HTREEITEM item);
    virtual int CanDragTreeItem(HTREEITEM /*item*/) { return 0; }
    virtual int CanDropTreeItem(CDataView* /*source*/, HTREEITEM /*dragged*/, HTREEITEM /*target*/) { return 0; }
    virtual int DropTreeItem(CDataView* /*source*/, HTREEITEM /*dragged*/, HTREEITEM /*target*/) { return 0; }
    // The explorer item that takes a table column dropped on the region in
    // the page (a graph's current layer); null for regions that take none.
    virtual HTREEITEM DropTargetItem() const { return nullptr; }
    // A mouse message the editor offers (graphs take clicks on their axes
    // and curves); true when taken.
    virtual bool OfferMouse(const PageMouse& /*mouse*/) { return false; }
    // The region's tree item and below it, for the editor's tree search.
    virtual bool OwnsTreeItem(HTREEITEM item) const { return item != nullptr && item == tree_item; }
    // Which diagonal of its rectangle a line region follows.
    virtual int Diagonal() const { return 0; }
    // The page area that its last drawing took for labels around its frame
    // (a graph's tick labels); empty for regions without any.
    virtual CRect LabelExtent() const { return {}; }

    void OnShowRegion();
    void OnHideRegion();
    void OnSelect();
    void OnDelete();
    void OnRename();
    void OnProperties();

protected:
    // Asks the editor to repaint this region.
    void Redraw() const;

private:
    CPageCtrl* editor_;
    int kind_ = 0;
    CRect own_rect_;
};

}  // namespace trevik
