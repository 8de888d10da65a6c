// Selection on a plot page: the tracker selection (a click, a rubber band,
// then moving and resizing), the alignment group built by Ctrl-clicks with
// its dominant region, alignment and same size, centring, the stacking
// order, the Properties command and the editor's context menu.
#include <QMenu>

#include "page_ctrl.h"
#include "page_view.h"
#include "popup_menu.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/region_kinds.h"
#include "trevik/pages/shape_records.h"
#include "trevik_frame.h"

namespace trevik {

// Keeps the two kinds of selection apart. A plain click first dissolves an alignment group through
// GroupClick, then SelectAt works on the tracker selection; a Ctrl-click builds the group, and is
// ignored while a tracker selection exists. When autoselect_regions is 0, clicks select nothing.
void CPageCtrl::ClickSelect(Qt::KeyboardModifiers modifiers, QPoint p, int index) {
    if (autoselect_regions == 0) return;
    if (!(modifiers & Qt::ControlModifier)) {
        if (GetGroupCount() > 0) GroupClick(modifiers, p);
        if (GetGroupCount() == 0) SelectAt(modifiers, p, index);
    } else if (GetSelectedCount() == 0) {
        GroupClick(modifiers, p);
    }
}

// With Ctrl, the region that is hit becomes the dominant one and the former dominant stays as a
// plain member. Ctrl-clicking empty page or the present dominant changes nothing. Without Ctrl,
// the whole group goes back to kShown, wherever the click fell.
void CPageCtrl::GroupClick(Qt::KeyboardModifiers modifiers, QPoint p) {
    if (modifiers & Qt::ControlModifier) {
        const int i = HitTest(ToPage(p));
        if (i > 0 && entry(i).state != kDominant) {
            const int d = GetDominant() != 0 ? GetDominant() : i;
            // The order matters for the first click of a group: with no dominant yet, d equals i,
            // so the region is marked as a member and then raised. Ctrl-clicking 2 and then 5
            // leaves 2 as kGroupMember and 5 as kDominant.
            SetState(d, kGroupMember);
            SetState(i, kDominant);
        }
    } else {
        for (int i = 1; i <= count(); ++i)
            if (entry(i).state == kGroupMember || entry(i).state == kDominant) {
                InvalidateRegion(i);
                SetState(i, kShown);
            }
    }
    if (view() != nullptr) view()->viewport()->update();
}

// A press inside the existing tracker starts a move or resize and keeps the selection. Any other
// press drops the selection, then either selects the region that is hit or starts a rubber band. A
// nonzero index names the region directly, skips the hit test and starts no drag.
void CPageCtrl::SelectAt(Qt::KeyboardModifiers, QPoint p, int index) {
    // The point (0, 0) with index 0 is a request to clear the selection, not a real click;
    // SelectByRequest relies on it.
    const bool clear_only = p == QPoint(0, 0) && index == 0;
    if (tracker_) {
        if (tracker_->rect.contains(p) && index == 0 && p != QPoint(0, 0)) {
            gesture_ = {};
            gesture_.kind = Gesture::track;
            gesture_.anchor = gesture_.end = p;
            gesture_.handle = tracker_->HitTest(p);
            // Handle 8 is the body of the tracker, so the drag moves the regions instead of
            // resizing them.
            if (gesture_.handle < 0) gesture_.handle = 8;
            gesture_.start_rect = gesture_.rect = tracker_->rect;
            return;
        }
        for (int i = 1; i <= count(); ++i)
            if (entry(i).state == kSelected) {
                InvalidateRegion(i);
                SetState(i, kShown);
            }
        HideTracker(true);
        if (clear_only) return;
    }
    if (clear_only) return;
    const int hit = index != 0 ? index : HitTest(ToPage(p));
    if (hit > 0 && hit <= count()) {
        SetState(hit, kSelected);
        // The tracker must exist before the gesture below, which takes its starting rectangle from
        // it.
        UpdateTracker();
        if (index == 0 && tracker_) {
            // Pressing on a region and dragging moves it in one gesture.
            gesture_ = {};
            gesture_.kind = Gesture::track;
            gesture_.anchor = gesture_.end = p;
            gesture_.handle = 8;
            gesture_.start_rect = gesture_.rect = tracker_->rect;
        }
        return;
    }
    gesture_ = {};
    gesture_.kind = Gesture::rubber_band;
    gesture_.anchor = gesture_.end = p;
    gesture_.rect = QRect(p, p);
}

CRect CPageCtrl::HandleRect(CPoint c, int units) const {
    const int half = units / 2;
    return CRect{c.x - half, c.y - half, c.x + half, c.y + half};
}

// Searches from the highest index down, so of two overlapping regions the later entry wins.
// Returns 0 when nothing is hit. Hidden entries never match.
int CPageCtrl::HitTest(CPoint p) const {
    // The handle size is passed through the view's mapping because p is in page units; without a
    // view, 6 is taken as it is.
    const int units = view() != nullptr ? view()->Mapping().Units(6) : 6;
    for (int i = count(); i >= 1; --i) {
        const RegionEntry& e = entry(i);
        if (e.state == kHidden) continue;
        const CRect r = e.rect;
        // A selected region answers over its whole rectangle, whatever its kind.
        if (e.state == kSelected) {
            if (PtInRect(Normalised(r), p)) return i;
            continue;
        }
        std::vector<CPoint> handles;
        // An unselected graph is hit at its four corners and not in its interior, a polar graph at
        // the middle of its four sides, a line at its two ends. Other kinds answer over their
        // whole rectangle.
        if (e.kind == kRegionGraph) {
            handles = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.top}, {r.right, r.bottom}};
        } else if (e.kind == kRegionPolarGraph) {
            const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
            handles = {{mx, r.top}, {mx, r.bottom}, {r.left, my}, {r.right, my}};
        } else if (e.kind == kRegionLine) {
            const LineEnds ends = LineEndPoints(r, e.region ? e.region->Diagonal() : 0);
            handles = {ends.start, ends.end};
        } else {
            if (PtInRect(Normalised(r), p)) return i;
            continue;
        }
        for (const CPoint& h : handles)
            if (PtInRect(HandleRect(h, units), p)) return i;
    }
    return 0;
}

// Marks the visible regions that lie wholly inside the band and returns how many there were.
// Testing two opposite corners is enough, as the band is a rectangle. Regions marked before are
// left alone; the press that began the band has already cleared the old selection.
int CPageCtrl::SelectInRect(const QRect& band) {
    int n = 0;
    for (int i = 1; i <= count(); ++i) {
        if (entry(i).state == kHidden) continue;
        const QRect r = ToClient(entry(i).rect);
        const QRect b = band.adjusted(0, 0, 1, 1);
        if (b.contains(r.topLeft()) && b.contains(r.bottomRight())) {
            SetState(i, kSelected);
            ++n;
        }
    }
    return n;
}

// Fits the tracker around all selected regions. An existing tracker only gets a new rectangle: its
// kind and dotted style are set on creation, so a caller that changes the number of selected
// regions must reset it first. With nothing selected, the tracker is left as it was.
void CPageCtrl::UpdateTracker() {
    std::optional<CRect> all;
    int kind = 0, selected = 0;
    for (int i = 1; i <= count(); ++i) {
        if (entry(i).state != kSelected) continue;
        const CRect r = Normalised(entry(i).rect);
        all = all ? UnionRect(*all, r) : r;
        kind = entry(i).kind;
        ++selected;
    }
    if (!all) return;
    const int h = view() != nullptr ? view()->Mapping().Units(6) : 6;
    CRect u = *all;
    // A horizontal or vertical line has no extent in one direction. Widening it there, by 3 when h
    // is 6, gives the tracker an area that can be grabbed.
    if (u.left == u.right) u = Inflated(u, h / 2, 0);
    if (u.top == u.bottom) u = Inflated(u, 0, h / 2);
    const QRect client = ToClient(u);
    if (!tracker_) {
        tracker_ = RegionTracker{};
        // Kind 0 stands for a mixed or multiple selection.
        tracker_->kind = selected == 1 ? kind : 0;
        tracker_->dotted = selected > 1;
    }
    tracker_->rect = client;
    if (view() != nullptr) view()->viewport()->update();
}

// Repaints the tracker's area with a margin of 10 pixels. The tracker itself is dropped only when
// remove is true.
void CPageCtrl::HideTracker(bool remove) {
    if (tracker_ && view() != nullptr) view()->viewport()->update(tracker_->rect.adjusted(-10, -10, 10, 10));
    if (remove) tracker_.reset();
}

// Turns the finished drag into new page rectangles for the selected regions. The gesture's values
// are copied out first, because gesture_ is cleared before any early return.
void CPageCtrl::FinishTracking() {
    const QRect t0 = gesture_.start_rect, t1 = gesture_.rect.normalized();
    const bool move = gesture_.handle == 8;
    // Both ends are converted to page units before subtracting, so each region is shifted by the
    // same whole number of units and rounding cannot change its size.
    const CPoint delta{ToPage(gesture_.end).x - ToPage(gesture_.anchor).x, ToPage(gesture_.end).y - ToPage(gesture_.anchor).y};
    gesture_ = {};
    // A press and release with no mouse move between them leaves the rectangle unchanged, so a
    // simple click moves nothing.
    if (!tracker_ || t1 == t0) return;
    if (GetSelectedCount() > 1) HideTracker(true);
    // In page units, so that a move keeps every size to the unit.
    const CRect from = ToPage(t0), to = ToPage(t1);
    for (int i = 1; i <= count(); ++i) {
        if (entry(i).state != kSelected) continue;
        InvalidateRegion(i);
        const CRect r = entry(i).rect;
        // On a resize, each region is scaled by the change of the tracker's rectangle from old to
        // new, so a multiple selection scales as one.
        SetRect(i, move ? CRect{r.left + delta.x, r.top + delta.y, r.right + delta.x, r.bottom + delta.y}
                        : ScaleRegionRect(entry(i).kind, from, r, to));
        InvalidateRegion(i);
    }
    // The tracker follows the regions (a text box keeps its proportions).
    tracker_.reset();
    UpdateTracker();
    if (tracker_ && GetSelectedCount() > 1) tracker_->dotted = true;
    RedrawRegions(nullptr);
}

// Looks through both the tracker selection and the group. The lowest index wins, not the region
// marked first.
int CPageCtrl::FirstMarked() const {
    for (int i = 1; i <= count(); ++i) {
        const int s = entry(i).state;
        if (s == kSelected || s == kGroupMember || s == kDominant) return i;
    }
    return 0;
}

// Moves one entry to another place in the stacking order: how 1 puts it last, 2 first, 3 one place
// up and 4 one place down. The entries between the two places change their index, so an index kept
// from before the call may name another region. The moved region ends up deselected and current.
void CPageCtrl::ChangeZOrder(int index, int how) {
    if (index <= 0 || index > count()) return;
    int to = index;
    switch (how) {
        case 1: to = count(); break;
        case 2: to = 1; break;
        case 3: to = index + 1; break;
        case 4: to = index - 1; break;
        default: break;
    }
    // A step past either end leaves the region in place.
    if (to < 1 || to > count()) to = index;
    // Entry numbers start at 1 and match the vector's slots. Because the entry is erased before it
    // is inserted, to needs no correction: with five regions, moving 2 to 5 shifts 3, 4 and 5 down
    // to 2, 3 and 4, and the insert lands on 5.
    RegionEntry moved = std::move(entries_[static_cast<std::size_t>(index)]);
    entries_.erase(entries_.begin() + index);
    entries_.insert(entries_.begin() + to, std::move(moved));
    current_ = to;
    if (entry(to).state == kSelected) HideTracker(true);
    InvalidateRegion(to);
    SetState(to, kShown);
    RedrawRegions(nullptr);
}

// Centring acts on the first marked region and needs no group, so it comes before the test for a
// dominant region. The other commands fit each plain member to the dominant region, which itself
// stays put.
void CPageCtrl::Align(int command) {
    if (command == ID_CENTER_HORIZONTALLY || command == ID_CENTER_VERTICALLY) {
        const int i = FirstMarked();
        if (i == 0 || view() == nullptr) return;
        current_ = i;
        const LogicalSize page = LogicalPageSize(view()->PageRect().Width(), view()->PageRect().Height());
        const bool horizontal = command == ID_CENTER_HORIZONTALLY;
        SetRect(i, CentredOnPage(entry(i).rect, horizontal ? page.width : page.height, horizontal));
        if (entry(i).state == kSelected) UpdateTracker();
        RedrawRegions(nullptr);
        return;
    }
    // A group whose dominant region was deleted or hidden has nothing to
    // fit to.
    const int d = GetDominant();
    if (d == 0) return;
    const CRect dominant = entry(d).rect;
    for (int i = 1; i <= count(); ++i) {
        if (entry(i).state != kGroupMember) continue;
        CRect r = entry(i).rect;
        // Width and height are taken before any edge moves. With a member from 100 to 180 and a
        // dominant right edge at 300, aligning right keeps w at 80 and gives 220 to 300.
        const int w = r.Width(), h = r.Height();
        switch (command) {
            case ID_ALIGN_LEFT: r.left = dominant.left; r.right = r.left + w; break;
            case ID_ALIGN_RIGHT: r.right = dominant.right; r.left = r.right - w; break;
            case ID_ALIGN_TOP: r.top = dominant.top; r.bottom = r.top + h; break;
            case ID_ALIGN_BOTTOM: r.bottom = dominant.bottom; r.top = r.bottom - h; break;
            // The last argument picks what is matched: 1 the width, 2 the height, 3 both.
            case ID_SAME_WIDTH: r = SameSize(entry(i).kind, r, dominant, 1); break;
            case ID_SAME_HEIGHT: r = SameSize(entry(i).kind, r, dominant, 2); break;
            case ID_SAME_SIZE: r = SameSize(entry(i).kind, r, dominant, 3); break;
            default: break;
        }
        SetRect(i, r);
    }
    RedrawRegions(nullptr);
}

void CPageCtrl::OnProperties() {
    const int i = FirstMarked();
    if (i == 0 || region(i) == nullptr) return;
    current_ = i;
    CRegionWnd* target = region(i);
    // A result of 0 leaves the region, its selection and the drawing as they were.
    if (target->EditProperties() == 0) return;
    // The index is looked up again from the pointer, since the entries may have changed while the
    // properties were edited; 0 means the region is no longer on the page.
    const int at = IndexOf(target);
    if (at == 0) return;
    if (entry(at).state == kSelected) HideTracker(true);
    target->Draw(-1);
    SetState(at, kShown);
    RedrawRegions(target);
}

void CPageCtrl::AddToolEntries(QMenu& tools) const {
    const struct {
        const char* text;
        int id, code;
    } entries[] = {{"&Arrow", ID_ARROW, kToolArrow},       {"&Graph", ID_GRAPH, kToolGraph},
                   {"&Polar Graph", ID_POLAR_GRAPH, kToolPolar}, {"&Text", ID_TEXT, kToolText},
                   {"&Line", ID_LINE, kToolLine},          {"&Rectangle", ID_RECTANGLE, kToolRect},
                   {"&Ellipse", ID_ELLIPSE, kToolEllipse}};
    for (const auto& e : entries) AddCommand(tools, QString::fromUtf8(e.text), e.id, true, tool_ == e.code);
}

void CPageCtrl::ShowContextMenu(QPoint, QPoint global) {
    QMenu menu;
    AddToolEntries(*menu.addMenu(QStringLiteral("Select Tool")));
    menu.addSeparator();
    const bool marked = GetSelectedCount() + GetGroupCount() > 0;
    // The stacking and Properties commands work on a single region, so they need exactly one
    // selected region or a group of one. Stacking also needs a second region on the page.
    const bool one = GetSelectedCount() == 1 || GetGroupCount() == 1;
    AddCommand(menu, QStringLiteral("Cu&t"), ID_MENU_CUT, marked);
    AddCommand(menu, QStringLiteral("&Copy"), ID_MENU_COPY, marked);
    AddCommand(menu, QStringLiteral("&Paste"), ID_MENU_PASTE, !clipboard_.empty());
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Below All"), ID_BELOW_ALL, one && count() > 1);
    AddCommand(menu, QStringLiteral("On &Top"), ID_ON_TOP, one && count() > 1);
    AddCommand(menu, QStringLiteral("One Level &Down"), ID_LEVEL_DOWN, one && count() > 1);
    AddCommand(menu, QStringLiteral("One Level &Up"), ID_LEVEL_UP, one && count() > 1);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_PAGE_PROPERTIES, one);
    // A result of 0 means that no command was chosen. The qualified name calls CommandTarget's own
    // OnCmdMsg, not an override.
    if (const int id = RunPopup(menu, global)) platform::ui::CommandTarget::OnCmdMsg(id, nullptr);
}

}  // namespace trevik
