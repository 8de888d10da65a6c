/*
 * Keeps the regions of a plot page in one list and creates, copies, hides, deletes and draws them,
 * using a table that maps each region kind to its factory, title base and icon. Regions are
 * numbered from 1; lookups return 0 for "none", while the delete, hide, show and draw calls take 0
 * as "all". The list order is the drawing order, and each entry's state decides whether the region
 * is drawn and marked. Many methods move current_ as they go, and OnCmdMsg offers commands to that
 * region first.
 */
#include "page_ctrl.h"

#include <QPainter>

#include <map>

#include "lorvex/notations.h"
#include "page_pens.h"
#include "page_tree.h"
#include "page_view.h"
#include "glemmar/tree_handles.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

// The table is built on the first call, so kinds can be registered during static initialisation,
// in whatever order that runs.
std::map<int, RegionKindInfo>& kinds() {
    static std::map<int, RegionKindInfo> table;
    return table;
}

}  // namespace

// Registering a kind again replaces its entry in place.
void RegisterRegionKind(int kind, RegionKindInfo info) { kinds()[kind] = std::move(info); }

// The pointer stays good while other kinds are added, since a map does not move its elements; null
// means the kind is not registered.
const RegionKindInfo* FindRegionKind(int kind) {
    const auto found = kinds().find(kind);
    return found != kinds().end() ? &found->second : nullptr;
}

void PageClipboard::Clear() {
    while (!entries_.empty()) {
        // DeleteContent runs while the region is still whole and in the list; pop_back then
        // destroys it.
        if (entries_.back().region) entries_.back().region->DeleteContent();
        entries_.pop_back();
    }
}

CPageCtrl::CPageCtrl(CPlot2DView* view, PageClipboard& clipboard)
    : CPlot2DObject(view, view), clipboard_(clipboard) {
    // Fills slot 0 so that a region's number is also its index in entries_.
    entries_.emplace_back();  // placeholder 0
    RegisterCommands();
}

// Runs in the destructor's body, while the entries, the undo list and the tracker still exist.
CPageCtrl::~CPageCtrl() { DeleteAll(); }

// ---- lists -------------------------------------------------------------------

int CPageCtrl::IndexOf(const CRegionWnd* region) const {
    for (int i = 1; i <= count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].region.get() == region) return i;
    return 0;
}

CRect CPageCtrl::RectOf(const CRegionWnd* region) const {
    const int i = IndexOf(region);
    return i > 0 ? entry(i).rect : CRect{};
}

// A region that is not in the list is ignored, just as RectOf answers an empty rectangle for it.
void CPageCtrl::SetRectOf(const CRegionWnd* region, const CRect& rect) {
    if (const int i = IndexOf(region)) entries_[static_cast<std::size_t>(i)].rect = rect;
}

// The index is stored unchecked; OnCmdMsg tests the range before using it.
int CPageCtrl::SetCurrentRegion(int index) {
    current_ = index;
    return 1;
}

std::string CPageCtrl::NextTitle(int kind) {
    const RegionKindInfo* info = FindRegionKind(kind);
    // at() throws for a kind outside the counter table. The counter goes up before the title is
    // made, so 2 leads to a title with number 3, and deleting a region does not lower it.
    int& counter = counters_.at(static_cast<std::size_t>(kind));
    ++counter;
    std::string title;
    lorvex::GetRegionTitle(title, counter, info != nullptr ? info->title_base : "");
    return title;
}

HTREEITEM CPageCtrl::InsertRegionItem(int index) {
    RegionEntry& e = entries_.at(static_cast<std::size_t>(index));
    const RegionKindInfo* info = FindRegionKind(e.kind);
    if (info == nullptr || view() == nullptr) return nullptr;
    HTREEITEM parent = info->under_page_item ? view()->page_item() : view()->regions_item();
    // The handle is kept twice: RemoveEntry deletes the item through the entry, and the region
    // gets its own copy of the handle.
    e.item = InsertTreeItem(e.name, info->icon, parent, glemmar::TVI_SORT);
    if (e.region) e.region->tree_item = e.item;
    return e.item;
}

// Returns false, with nothing changed, for a kind that is not registered or has no factory. A name
// passed in is used as it stands and does not advance the kind's title counter.
bool CPageCtrl::AddRegion(int kind, const CRect& rect, int mode, const std::string& name) {
    const RegionKindInfo* info = FindRegionKind(kind);
    if (info == nullptr || !info->make) return false;
    RegionEntry e;
    e.region = info->make(view(), this, kind);
    e.region->set_kind(kind);
    e.rect = rect;
    e.state = kShown;
    e.kind = kind;
    e.name = name.empty() ? NextTitle(kind) : name;
    e.region->name = e.name;
    entries_.push_back(std::move(e));
    current_ = count();
    InsertRegionItem(current_);
    // Comes last so that the region is already listed, current and in the tree while it sets
    // itself up, and can find its rectangle through RectOf. The local entry was moved from, hence
    // back().
    entries_.back().region->InitNew(mode);
    return true;
}

// Makes a copy and gives it to the caller; it is not put into entries_. With tree set, the entry
// at index must already be there: it receives a fresh title and a tree item, which the copy
// shares. A detached copy gets neither view nor controller and keeps the source's name. Null means
// the kind cannot be made.
std::unique_ptr<CRegionWnd> CPageCtrl::DuplicateRegion(const CRegionWnd& source, int kind, int index, bool tree,
                                                        bool detached) {
    const RegionKindInfo* info = FindRegionKind(kind);
    if (info == nullptr || !info->make) return nullptr;
    std::unique_ptr<CRegionWnd> copy = info->make(detached ? nullptr : view(), detached ? nullptr : this, kind);
    copy->set_kind(kind);
    copy->name = source.name;
    current_ = index;
    if (tree && !detached && index > 0 && index <= count()) {
        RegionEntry& e = entries_[static_cast<std::size_t>(index)];
        e.name = NextTitle(kind);
        copy->name = e.name;
        const RegionKindInfo* k = FindRegionKind(kind);
        HTREEITEM parent = k->under_page_item ? view()->page_item() : view()->regions_item();
        e.item = InsertTreeItem(e.name, k->icon, parent, glemmar::TVI_SORT);
        copy->tree_item = e.item;
    }
    // A detached copy has no controller whose list could hold its rectangle, so it is given one
    // itself, before the contents are copied.
    if (detached) copy->SetRegionRect(source.GetRegionRect());
    source.CopyTo(*copy);
    return copy;
}

void CPageCtrl::RemoveEntry(int index) {
    RegionEntry& e = entries_.at(static_cast<std::size_t>(index));
    DeleteTreeItem(e.item);
    // The region is taken out first and destroyed only after its entry is erased, so its
    // destructor no longer finds it in the list. The reference e is dead after the erase.
    std::unique_ptr<CRegionWnd> region = std::move(e.region);
    entries_.erase(entries_.begin() + index);
    region.reset();
}

int CPageCtrl::DeleteRegions(int index) {
    // With 3 regions, 0 covers 3, 2 and 1, while 2 covers only itself. On an empty page the range
    // is 1 to 0 and neither loop runs.
    const int first = index == 0 ? 1 : index, last = index == 0 ? count() : index;
    if (index < 0 || index > count()) return 1;
    for (int i = last; i >= first; --i) {
        current_ = i;
        if (region(i) != nullptr) region(i)->DeleteContent();
    }
    // A second pass, so that every region releases its content while all the entries still stand
    // at their numbers. Going downwards matters here: erasing entry 3 does not shift 2 or 1.
    for (int i = last; i >= first; --i) RemoveEntry(i);
    current_ = 0;
    return 1;
}

int CPageCtrl::HideRegions(int index) {
    if (index < 0 || index > count()) return 1;
    const int first = index == 0 ? 1 : index, last = index == 0 ? count() : index;
    for (int i = last; i >= first; --i) {
        current_ = i;
        if (region(i) != nullptr) region(i)->SetHiddenIcon();
        // Overwrites a selected or group state too, so hiding also takes the region out of the
        // selection.
        entries_[static_cast<std::size_t>(i)].state = kHidden;
    }
    current_ = 0;
    return 1;
}

int CPageCtrl::ShowRegions(int index) {
    if (index < 0 || index > count()) return 1;
    const int first = index == 0 ? 1 : index, last = index == 0 ? count() : index;
    for (int i = last; i >= first; --i) {
        current_ = i;
        if (region(i) != nullptr) region(i)->SetShownIcon();
        // Showing resets the mark as well: ShowRegions(0) makes every region visible and clears
        // the whole selection.
        entries_[static_cast<std::size_t>(i)].state = kShown;
    }
    current_ = 0;
    return 1;
}

void CPageCtrl::DeleteAll() {
    undo_.Clear();
    tracker_.reset();
    if (count() > 0) DeleteRegions(0);
}

int CPageCtrl::GetSelectedCount() const {
    int n = 0;
    for (int i = 1; i <= count(); ++i) n += entry(i).state == kSelected ? 1 : 0;
    return n;
}

int CPageCtrl::GetGroupCount() const {
    int n = 0;
    // The dominant region counts as a member: two members and one dominant give 3.
    for (int i = 1; i <= count(); ++i) n += entry(i).state == kGroupMember || entry(i).state == kDominant ? 1 : 0;
    return n;
}

int CPageCtrl::GetDominant() const {
    for (int i = 1; i <= count(); ++i)
        if (entry(i).state == kDominant) return i;
    return 0;
}

// ---- drawing -----------------------------------------------------------------

void CPageCtrl::DrawPage(PageDC& dc) {
    // A paint that arrives while the page draws is not drawn again.
    if (drawing_) return;
    drawing_ = true;
    // The page DC is set only for the length of this drawing; DrawRegions does nothing without
    // one.
    SetPageDC(&dc);
    PrepareDC();
    DrawRegions(0);
    RestoreDC();
    SetPageDC(nullptr);
    drawing_ = false;
}

void CPageCtrl::DrawRegions(int index) {
    if (GetPageDC() == nullptr) return;
    const bool printing = GetPageDC()->printing();
    // Later entries are painted over earlier ones, so a region's number is also its level on the
    // page.
    for (int i = 1; i <= count(); ++i) {
        if (index != 0 && i != index) continue;
        const RegionEntry& e = entry(i);
        if (e.state == kHidden || !e.region) continue;
        current_ = i;
        e.region->Draw(0);
        // Selection marks belong to the screen.
        if (printing) continue;
        // The dominant region shows its mark only while the arrow tool is active; the other two
        // marks appear with any tool.
        if (e.state == kSelected || e.state == kGroupMember) DrawMark(i, e.state);
        else if (e.state == kDominant && tool_ == kToolArrow) DrawMark(i, e.state);
    }
}

void CPageCtrl::DrawMark(int index, int state) {
    if (index <= 0 || index > count()) return;
    // The state is stored even when there is no DC to draw on, so the call also serves to change a
    // region's mark.
    entries_[static_cast<std::size_t>(index)].state = state;
    PageDC* dc = GetPageDC();
    if (dc == nullptr) return;
    const CPageCustom* custom = GetTrevikFrame() != nullptr ? &GetTrevikFrame()->GetPageCustom() : nullptr;
    // Blue is used when there is no frame to supply the customised colours.
    std::uint32_t colour = RGB(0, 0, 255);
    if (custom != nullptr) colour = state == kSelected ? custom->clrTrack : state == kGroupMember ? custom->clrAlign : custom->clrAligl;
    const int half = dc->mapping().Units(6) / 2;
    CRect r = entry(index).rect;
    // A region without width or height, such as an upright or level line, is widened so that its
    // mark is a visible box: with half at 30, left and right at 500 become 470 and 530.
    if (r.left == r.right) {
        r.left -= half;
        r.right += half;
    }
    if (r.top == r.bottom) {
        r.top -= half;
        r.bottom += half;
    }
    QPainter& p = dc->painter();
    p.save();
    p.setPen(DevicePen(3, colour));
    p.setBrush(Qt::NoBrush);
    // Normalising lets a rectangle whose corners are swapped be marked like any other.
    p.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized());
    p.restore();
}

void CPageCtrl::InvalidateRegion(int index) {
    if (view() == nullptr || index <= 0 || index > count()) return;
    // A side effect to reckon with: the invalidated region becomes current, so RedrawRegions can
    // leave a different current region behind.
    current_ = index;
    // The 10 pixels on each side take in marks drawn on or just outside the region's edge.
    view()->viewport()->update(ToClient(entry(index).rect).adjusted(-10, -10, 10, 10));
    if (region(index) != nullptr) region(index)->Invalidate();
}

// Null stands for all regions. A region that is not on the page invalidates nothing, yet the frame
// is still marked modified and the view repainted.
int CPageCtrl::RedrawRegions(const CRegionWnd* changed) {
    for (int i = 1; i <= count(); ++i)
        if (changed == nullptr || region(i) == changed) InvalidateRegion(i);
    if (CTrevikFrame* frame = GetTrevikFrame()) frame->SetModified(1);
    if (view() != nullptr) view()->RepaintNow();
    return 1;
}

QRect CPageCtrl::ToClient(const CRect& page) const { return view() != nullptr ? view()->Mapping().ToDevice(page) : QRect(); }
CRect CPageCtrl::ToPage(const QRect& client) const { return view() != nullptr ? view()->Mapping().ToPage(client) : CRect{}; }
CPoint CPageCtrl::ToPage(QPoint client) const { return view() != nullptr ? view()->Mapping().ToPage(QPointF(client)) : CPoint{}; }

void CPageCtrl::RunDeferred() {
    while (!deferred_.empty()) {
        // The list is swapped out before it runs, since a work item may queue another and so grow
        // deferred_ during the loop. The outer loop then picks up the new items.
        std::vector<std::function<void()>> work;
        work.swap(deferred_);
        for (auto& w : work) w();
    }
}

// ---- commands ----------------------------------------------------------------

bool CPageCtrl::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    // The current region gets the command first; what it does not handle falls to the controller's
    // own table.
    if (current_ > 0 && current_ <= count() && region(current_) != nullptr && region(current_)->OnCmdMsg(id, ui)) return true;
    return platform::ui::CommandTarget::OnCmdMsg(id, ui);
}

void CPageCtrl::RegisterCommands() {
    const struct {
        int bar, menu, code;
    } tools[] = {{ID_TOOL_ARROW, ID_ARROW, kToolArrow},      {ID_TOOL_GRAPH, ID_GRAPH, kToolGraph},
                 {ID_TOOL_POLAR, ID_POLAR_GRAPH, kToolPolar}, {ID_TOOL_TEXT, ID_TEXT, kToolText},
                 {ID_TOOL_LINE, ID_LINE, kToolLine},          {ID_TOOL_CURVE, ID_CURVE, kToolCurve},
                 {ID_TOOL_RECT, ID_RECTANGLE, kToolRect},     {ID_TOOL_ELLIPSE, ID_ELLIPSE, kToolEllipse},
                 {ID_TOOL_BITMAP, ID_BITMAP, kToolBitmap}};
    for (const auto& t : tools) {
        // Copied because the handlers outlive the loop and its table.
        const int code = t.code;
        // The tool bar sets the tool directly, whereas the menu goes through SetTool.
        OnCommand(t.bar, [this, code] { tool_ = code; });
        OnCommand(t.menu, [this, code] { SetTool(code); });
        OnUpdateCommand(t.menu, [this, code](platform::ui::CommandUI& ui) { ui.SetCheck(tool_ == code ? 1 : 0); });
        // The curve and bitmap tools make nothing yet.
        if (code == kToolCurve || code == kToolBitmap)
            OnUpdateCommand(t.bar, [](platform::ui::CommandUI& ui) { ui.Enable(false); });
        else
            OnUpdateCommand(t.bar, [this, code](platform::ui::CommandUI& ui) {
                ui.Enable();
                ui.SetCheck(tool_ == code ? 1 : 0);
            });
    }
    // Aligning and matching sizes take at least two group members; centring, below, works on
    // exactly one marked region.
    const auto group_many = [this](platform::ui::CommandUI& ui) { ui.Enable(GetGroupCount() > 1); };
    for (int id : {ID_ALIGN_LEFT, ID_ALIGN_RIGHT, ID_ALIGN_TOP, ID_ALIGN_BOTTOM, ID_SAME_WIDTH, ID_SAME_HEIGHT, ID_SAME_SIZE}) {
        OnCommand(id, [this, id] { Align(id); });
        OnUpdateCommand(id, group_many);
    }
    for (int id : {ID_CENTER_HORIZONTALLY, ID_CENTER_VERTICALLY}) {
        OnCommand(id, [this, id] { Align(id); });
        OnUpdateCommand(id, [this](platform::ui::CommandUI& ui) { ui.Enable(GetGroupCount() == 1 || GetSelectedCount() == 1); });
    }
    const struct {
        int id, how;
    } orders[] = {{ID_BELOW_ALL, 2}, {ID_ON_TOP, 1}, {ID_LEVEL_DOWN, 4}, {ID_LEVEL_UP, 3}};
    for (const auto& o : orders) {
        const int how = o.how;
        OnCommand(o.id, [this, how] {
            // FirstMarked answering 0 means there is nothing to move.
            if (const int i = FirstMarked()) ChangeZOrder(i, how);
        });
        OnUpdateCommand(o.id, [this](platform::ui::CommandUI& ui) {
            // Needs one marked region and at least one other to pass, so the commands are off on a
            // page with a single region.
            ui.Enable((GetSelectedCount() == 1 || GetGroupCount() == 1) && count() > 1);
        });
    }
    OnCommand(ID_PAGE_PROPERTIES, [this] { OnProperties(); });
    OnUpdateCommand(ID_PAGE_PROPERTIES, [this](platform::ui::CommandUI& ui) { ui.Enable(GetSelectedCount() == 1 || GetGroupCount() == 1); });
    const auto toggle = [this](int id, int& field) {
        // The handlers hold a reference to the member itself, so only fields that live as long as
        // the commands may be passed in. Any value other than 0 counts as on and turns to 0.
        OnCommand(id, [&field] { field = field != 0 ? 0 : 1; });
        OnUpdateCommand(id, [&field](platform::ui::CommandUI& ui) { ui.SetCheck(field != 0 ? 1 : 0); });
    };
    toggle(ID_AUTOSELECT_REGIONS, autoselect_regions);
    toggle(ID_AUTOSELECT_AXES, autoselect_axes);
    toggle(ID_AUTOSELECT_CURVES, autoselect_curves);
    const auto marked = [this](platform::ui::CommandUI& ui) { ui.Enable(GetSelectedCount() + GetGroupCount() > 0); };
    for (int id : {ID_PAGE_COPY, ID_MENU_COPY}) {
        OnCommand(id, [this] { OnCopy(); });
        OnUpdateCommand(id, marked);
    }
    for (int id : {ID_PAGE_CUT, ID_MENU_CUT}) {
        OnCommand(id, [this] { OnCut(); });
        OnUpdateCommand(id, marked);
    }
    OnCommand(ID_PAGE_DELETE, [this] { OnDelete(); });
    OnUpdateCommand(ID_PAGE_DELETE, marked);
    for (int id : {ID_PAGE_PASTE, ID_MENU_PASTE}) {
        OnCommand(id, [this] { OnPaste(); });
        // The clipboard is shared by the pages, so a copy made on one enables Paste on another;
        // Undo depends on this page's own list.
        OnUpdateCommand(id, [this](platform::ui::CommandUI& ui) { ui.Enable(!clipboard_.empty()); });
    }
    OnCommand(ID_PAGE_UNDO, [this] { OnUndo(); });
    OnUpdateCommand(ID_PAGE_UNDO, [this](platform::ui::CommandUI& ui) { ui.Enable(!undo_.empty()); });
    OnCommand(ID_PAGE_CONTENTS, [this] { OnPageContents(); });
    OnCommand(ID_CUSTOMIZE_PAGE, [this] {
        if (CTrevikFrame* frame = GetTrevikFrame()) frame->GetPageCustom().Customize(view());
    });
    OnUpdateCommand(ID_SELECT_PAGE, [](platform::ui::CommandUI& ui) { ui.Enable(false); });
}

}  // namespace trevik
