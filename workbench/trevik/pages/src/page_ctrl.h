#pragma once
// The page editor: everything placed on a plot page.  It keeps the
// regions in z-order (1 at the bottom) in 1-based lists of rectangles,
// states, kinds, explorer items and names; creates, duplicates, hides,
// shows and deletes them; draws them through one prepared device; routes
// commands to the region it works on; offers mouse clicks to the graphs;
// and holds the tools, the selection and alignment group, the clipboard
// commands and the page record.
//
// A command handler never deletes the object it runs in: deletions that
// regions, layers, axes and curves ask for are deferred and run by the
// editor when the command has returned.

#include <QPoint>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trevik/pages/page_import.h"
#include "page_clipboard.h"
#include "plot2d_object.h"
#include "region.h"

class QMenu;
class QPainter;

namespace trevik {

class CDataView;

// Tool codes and the commands that choose them.
enum Tool : int { kToolArrow = 1, kToolGraph = 2, kToolPolar = 3, kToolText = 12, kToolRect = 13, kToolEllipse = 14,
                  kToolLine = 15, kToolCurve = 16, kToolBitmap = 17 };
inline constexpr int ID_TOOL_ARROW = 38007, ID_TOOL_GRAPH = 38008, ID_TOOL_POLAR = 38075, ID_TOOL_TEXT = 38009,
                     ID_TOOL_LINE = 37360, ID_TOOL_CURVE = 37361, ID_TOOL_RECT = 37362, ID_TOOL_ELLIPSE = 37363,
                     ID_TOOL_BITMAP = 37364;
inline constexpr int ID_ARROW = 37292, ID_GRAPH = 37293, ID_POLAR_GRAPH = 37294, ID_TEXT = 37295, ID_LINE = 37296,
                     ID_CURVE = 37297, ID_RECTANGLE = 37298, ID_ELLIPSE = 37299, ID_BITMAP = 37300;
inline constexpr int ID_ALIGN_LEFT = 38115, ID_ALIGN_RIGHT = 38117, ID_ALIGN_TOP = 38119, ID_ALIGN_BOTTOM = 38120,
                     ID_SAME_WIDTH = 38121, ID_SAME_HEIGHT = 38122, ID_SAME_SIZE = 38123, ID_CENTER_HORIZONTALLY = 38124,
                     ID_CENTER_VERTICALLY = 38125;
inline constexpr int ID_BELOW_ALL = 37087, ID_ON_TOP = 37089, ID_LEVEL_DOWN = 37090, ID_LEVEL_UP = 37091;
inline constexpr int ID_PAGE_PROPERTIES = 37301, ID_AUTOSELECT_REGIONS = 38127, ID_AUTOSELECT_AXES = 38128,
                     ID_AUTOSELECT_CURVES = 37231;
inline constexpr int ID_PAGE_COPY = 57634, ID_PAGE_CUT = 57635, ID_PAGE_DELETE = 35001, ID_PAGE_PASTE = 57637,
                     ID_PAGE_UNDO = 57643, ID_MENU_COPY = 37093, ID_MENU_CUT = 37092, ID_MENU_PASTE = 37094;
inline constexpr int ID_ACTIVATE_PAGE = 37260, ID_MINIMIZE_PAGE = 37289, ID_SELECT_PAGE = 37319, ID_RENAME_PAGE = 37194,
                     ID_DELETE_PAGE = 37291, ID_PAGE_CONTENTS = 37081, ID_CUSTOMIZE_PAGE = 38200;

// What the editor knows of each kind of region.
struct RegionKindInfo {
    const char* title_base = "";
    const char* icon = "";
    bool under_page_item = false;  // graphs; the others go under "Regions"
    std::function<std::unique_ptr<CRegionWnd>(CPlot2DView* owner, CPageCtrl* editor, int kind)> make;
};
void RegisterRegionKind(int kind, RegionKindInfo info);
const RegionKindInfo* FindRegionKind(int kind);

struct RegionEntry {
    std::unique_ptr<CRegionWnd> region;
    CRect rect;  // page units; a line's bounding box
    int state = 0;
    int kind = 0;
    HTREEITEM item = nullptr;
    std::string name = "Error";
};

// The selection tracker around the selected regions, in view client
// coordinates: handles 0..7 (corners, then edge midpoints) inside the
// rectangle, six pixels wide.
struct RegionTracker {
    QRect rect;
    int kind = 0;       // of the one region selected, 0 for several
    bool dotted = false;
    static constexpr int kHandle = 6;
    // -1 outside, 0..7 a handle, 8 inside (move).
    int HitTest(QPoint p) const;
    QRect Handle(int index) const;
};

class CPageCtrl : public CPlot2DObject, public platform::ui::CommandTarget {
public:
    CPageCtrl(CPlot2DView* view, PageClipboard& clipboard);
    ~CPageCtrl() override;

    // ---- the region lists ------------------------------------------------
    int count() const { return static_cast<int>(entries_.size()) - 1; }
    const RegionEntry& entry(int i) const { return entries_.at(static_cast<std::size_t>(i)); }
    CRegionWnd* region(int i) const { return entry(i).region.get(); }
    int IndexOf(const CRegionWnd* region) const;
    CRect RectOf(const CRegionWnd* region) const;
    void SetRectOf(const CRegionWnd* region, const CRect& rect);
    void SetState(int i, int state) { entries_.at(static_cast<std::size_t>(i)).state = state; }
    void SetRect(int i, const CRect& rect) { entries_.at(static_cast<std::size_t>(i)).rect = rect; }
    int current_region() const { return current_; }
    int SetCurrentRegion(int index);
    int name_counter(int kind) const { return counters_.at(static_cast<std::size_t>(kind)); }

    // Appends a region of the kind (its title generated when the name is
    // empty) and runs its InitNew; false for a kind that is not in this
    // build.
    bool AddRegion(int kind, const CRect& rect, int mode, const std::string& name);
    // A new region of the kind with the source's settings: on this page
    // (tree flag: a new title and item for entry `index`), or detached for
    // the clipboard and the undo list.
    std::unique_ptr<CRegionWnd> DuplicateRegion(const CRegionWnd& source, int kind, int index, bool tree, bool detached);
    int DeleteRegions(int index);  // 0: all, the last first
    int HideRegions(int index);
    int ShowRegions(int index);
    void DeleteAll();
    int GetSelectedCount() const;
    int GetGroupCount() const;
    int GetDominant() const;

    // ---- drawing ---------------------------------------------------------
    void DrawPage(PageDC& dc);
    void DrawRegions(int index);
    void DrawMark(int index, int state);
    // Repaints the region's area (null: every region's) at once; every
    // change a region, layer, axis or curve makes ends here, which marks the
    // workbench modified.
    int RedrawRegions(const CRegionWnd* region);
    void InvalidateRegion(int index);
    // The rubber band, the tool's feedback and the tracker, drawn over the
    // page after each frame.
    void DrawOverlay(QPainter& painter) const;

    // ---- tools -----------------------------------------------------------
    int tool() const { return tool_; }
    int SetTool(int code);
    void OnArrow() { SetTool(kToolArrow); }

    // ---- mouse (client points of the page view) ---------------------------
    void OnLButtonDown(QPoint p, Qt::KeyboardModifiers modifiers);
    void OnMouseMove(QPoint p, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    void OnLButtonUp(QPoint p, Qt::KeyboardModifiers modifiers);
    void OnRButtonDown(QPoint p, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons, QPoint global);
    void OnLButtonDblClk(QPoint p);
    // Offers a mouse message to the graphs first; true when one took it (or
    // took the press before it), so the editor's own handling is skipped.
    bool ForwardToGraphs(const PageMouse& mouse);
    // The Select command of an axis or a curve: the arrow tool, the
    // selection cleared, and a click at (0, 0) that the object asking (its
    // request flag set meanwhile) takes.
    void SelectByRequest(int& request);
    // Escape ends a drag without changing anything; false when none runs.
    bool CancelGesture();
    bool gesture_running() const { return gesture_.kind != Gesture::none; }
    Qt::CursorShape CursorAt(QPoint p) const;

    // ---- selection, alignment, z-order -------------------------------------
    void ClickSelect(Qt::KeyboardModifiers modifiers, QPoint p, int index);
    int HitTest(CPoint page) const;
    int SelectInRect(const QRect& band);
    void UpdateTracker();
    void HideTracker(bool remove);
    const std::optional<RegionTracker>& tracker() const { return tracker_; }
    void ChangeZOrder(int index, int how);
    void Align(int command);
    void OnProperties();
    void ShowContextMenu(QPoint client, QPoint global);

    // ---- clipboard and undo ----------------------------------------------
    void CopyToList(PageClipboard& list) const;
    void InsertFromList(const PageClipboard& list, bool undo);
    void OnCopy();
    void OnCut();
    void OnDelete();
    void OnPaste();
    void OnUndo();
    // The "Select Tool" entries of the editor's and the page's menus, the
    // current tool's checked.
    void AddToolEntries(QMenu& menu) const;
    const PageClipboard& undo_list() const { return undo_; }
    int paste_count() const { return paste_count_; }

    // ---- record, import, explorer ------------------------------------------
    void Store(platform::Archive& archive) const;
    // Reads into an empty page; a damaged record throws
    // platform::ArchiveError naming `what` and the field.
    void Load(platform::Archive& archive, const std::string& what);
    // Builds the regions of a page read from the record (ReadImportedPage).
    void ImportPage(const ImportedPage& received, const glemmar::CImportPage& record, int page);
    int FindRegionOfItem(HTREEITEM item) const;
    int OnTreeEvent(int code, HTREEITEM item, HTREEITEM other);
    void OnPageContents();

    // ---- commands ----------------------------------------------------------
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;
    // Work that must wait until the handler that asked for it returned.
    void Defer(std::function<void()> work) { deferred_.push_back(std::move(work)); }
    void RunDeferred();

    int autoselect_regions = 1, autoselect_axes = 1, autoselect_curves = 1;
    // Set when an axis, curve or graph took a click the editor offered.
    int click_taken = 0;

private:
    struct Gesture {
        enum Kind { none, tool_drag, rubber_band, track } kind = none;
        QPoint anchor, end;
        int handle = -1;          // tracker handle, 8 moving
        QRect start_rect, rect;   // tracker or band in client points
        bool shift = false;
    };
    void RegisterCommands();
    std::string NextTitle(int kind);
    HTREEITEM InsertRegionItem(int index);
    void RemoveEntry(int index);
    void BeginToolDrag(QPoint p);
    void UpdateToolDrag(QPoint p, Qt::KeyboardModifiers modifiers);
    void FinishToolDrag();
    void PlaceText(QPoint p);
    void GroupClick(Qt::KeyboardModifiers modifiers, QPoint p);
    void SelectAt(Qt::KeyboardModifiers modifiers, QPoint p, int index);
    void FinishTracking();
    CRect HandleRect(CPoint centre, int units) const;
    int FirstMarked() const;
    void ClearGroupAndSelection();
    void LoadRegions(platform::Archive& archive, const std::string& what);
    // Copies the selected and grouped regions into the list and takes them
    // off the page.
    void RemoveMarked(PageClipboard& list);
    QRect ToClient(const CRect& page) const;
    CRect ToPage(const QRect& client) const;
    CPoint ToPage(QPoint client) const;

    std::vector<RegionEntry> entries_;
    std::array<int, 17> counters_{};
    int current_ = 0;
    int tool_ = kToolArrow;
    bool drawing_ = false;
    std::optional<RegionTracker> tracker_;
    Gesture gesture_;
    PageClipboard& clipboard_;
    PageClipboard undo_;
    int paste_count_ = 0;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace trevik
