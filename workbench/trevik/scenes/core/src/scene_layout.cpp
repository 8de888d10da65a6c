// Selection, the tracker, rotation with the mouse and the layout commands
// of the scene editor, all in client coordinates of the current view.
#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

namespace {
// The right and bottom edges lie outside, so {0, 0, 10, 10} holds (0, 0) but not (10, 10), and a
// rectangle of zero width or height holds no point at all.
bool Contains(const CRect& r, CPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
bool Inside(const CRect& outer, const CRect& r) {
    const CRect n = NormalizedRect(r);
    return n.left >= outer.left && n.right <= outer.right && n.top >= outer.top && n.bottom <= outer.bottom;
}
}  // namespace

// Searches from the end of the list because later objects are drawn over earlier ones, so the
// topmost one wins. Objects in state 1 cannot be hit. Indices start at 1, which leaves 0 free to
// mean that nothing was hit.
int CSceneCtrl::HitTest(CPoint point) const {
    for (int i = Count(); i >= 1; --i)
        if (State(i) != 1 && Contains(NormalizedRect(Entry(i).rect), point)) return i;
    return 0;
}

// An object has to lie wholly within the rectangle, though touching its edges is enough. Earlier
// selections stay, and objects that were already selected are counted again. Unlike SelectObject,
// this leaves the tracker as it was, so a caller that wants it to match must run UpdateTracker
// afterwards.
int CSceneCtrl::SelectInRect(CRect rect) {
    rect = NormalizedRect(rect);
    int count = 0;
    for (int i = 1; i <= Count(); ++i)
        if (State(i) != 1 && Inside(rect, Entry(i).rect)) {
            SetState(i, kSelected);
            ++count;
        }
    return count;
}

// Both bounds are inclusive; callers pass the same state twice to count just that one.
int CSceneCtrl::CountStates(int low, int high) const {
    int count = 0;
    for (int i = 1; i <= Count(); ++i)
        if (State(i) >= low && State(i) <= high) ++count;
    return count;
}

int CSceneCtrl::FirstInStates(int low, int high) const {
    for (int i = 1; i <= Count(); ++i)
        if (State(i) >= low && State(i) <= high) return i;
    return 0;
}

// Only kSelected objects fall back to state 2. Group members and the dominant object keep their
// states until ClearGroup.
void CSceneCtrl::ClearSelection() {
    for (int i = 1; i <= Count(); ++i)
        if (State(i) == kSelected) SetState(i, 2);
    tracker_.reset();
}

void CSceneCtrl::ClearGroup() {
    for (int i = 1; i <= Count(); ++i)
        if (State(i) == kGroupMember || State(i) == kDominant) SetState(i, 2);
}

// Adds to the selection instead of replacing it, so a caller that wants a single selection has to
// clear the old one first.
void CSceneCtrl::SelectObject(int index) {
    if (index < 1 || index > Count() || State(index) == 1) return;
    SetState(index, kSelected);
    UpdateTracker();
}

// The object clicked last becomes the dominant one, which Align and MakeSameSize use as their
// model. Clicking 3 and then 5 first makes 3 dominant, then turns 3 into a plain member and makes
// 5 dominant.
void CSceneCtrl::GroupClick(CPoint point) {
    const int hit = HitTest(point);
    if (hit == 0 || State(hit) == kDominant) return;
    const int dominant = FirstInStates(kDominant, kDominant);
    // With no dominant object yet, the clicked one is marked as a member here and raised to
    // dominant by the next statement, so both cases share one path.
    SetState(dominant != 0 ? dominant : hit, kGroupMember);
    SetState(hit, kDominant);
}

// Rebuilds the tracker from the union of the selected rectangles, so it has to run after every
// change of selection or position that should be visible. Having nothing selected removes the
// tracker.
void CSceneCtrl::UpdateTracker() {
    int count = 0, kind = 0;
    CRect all;
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) != kSelected) continue;
        const CRect r = NormalizedRect(Entry(i).rect);
        // The first selected rectangle replaces the empty one instead of being merged with it;
        // otherwise the union would always reach back to the initial value of the rectangle.
        all = count == 0 ? r : CRect{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                                     std::max(all.bottom, r.bottom)};
        kind = Kind(i);
        ++count;
    }
    if (count == 0) {
        tracker_.reset();
        return;
    }
    // A flat object keeps a tracker one can grab.
    if (all.Width() == 0) all = {all.left - 3, all.top, all.right + 3, all.bottom};
    // A line lying at y = 50 gets a tracker from 47 to 53. Only the tracker grows; the object's
    // own rectangle stays flat.
    if (all.Height() == 0) all = {all.left, all.top - 3, all.right, all.bottom + 3};
    if (!tracker_) tracker_.emplace(all, count == 1 ? kind : 0, count > 1);
    tracker_->set_rect(all);
    // A kind is passed on only for a single object; a mixed or multiple selection uses 0 and a
    // dotted frame.
    tracker_->set_kind(count == 1 ? kind : 0);
    tracker_->set_dotted(count > 1);
    tracker_->set_handle_size(6);
}

// Carries a rectangle through the change that turns the tracker from one rectangle into another.
// For kText3DKind the target is first corrected to keep its proportions; a pure move has both
// ratios at 1 and skips that correction.
CRect CSceneCtrl::MapByTracker(CRect rect, CRect from, CRect to, int kind) {
    from = NormalizedRect(from);
    to = NormalizedRect(to);
    if (kind == kText3DKind && to.Width() != 0 && to.Height() != 0) {
        const double rw = static_cast<double>(from.Width()) / to.Width(), rh = static_cast<double>(from.Height()) / to.Height();
        if (std::fabs(rw - 1) > 0.001 || std::fabs(rh - 1) > 0.001) {
            // The smaller ratio belongs to the side that was stretched most, and that side
            // decides. Dragging 100 x 50 out to 200 x 50 gives rw = 0.5 and rh = 1, so s = 0.5 and
            // the target becomes 200 x 100.
            const double s = std::min(rw, rh);
            const int w = fenwic::NINT(from.Width() / s), h = fenwic::NINT(from.Height() / s);
            // The corner that did not move stays fixed while the corrected size is laid out from
            // it. If no corner is shared, the target falls back to the old rectangle and nothing
            // changes.
            if (from.left == to.left && from.top == to.top) to = {to.left, to.top, to.left + w, to.top + h};
            else if (from.left == to.left && from.bottom == to.bottom) to = {to.left, to.bottom - h, to.left + w, to.bottom};
            else if (from.right == to.right && from.top == to.top) to = {to.right - w, to.top, to.right, to.top + h};
            else if (from.right == to.right && from.bottom == to.bottom) to = {to.right - w, to.bottom - h, to.right, to.bottom};
            else to = from;
        }
    }
    const CPoint a = fenwic::MovePointAccordingToTracker({rect.left, rect.top}, from, to);
    const CPoint b = fenwic::MovePointAccordingToTracker({rect.right, rect.bottom}, from, to);
    return NormalizedRect({a.x, a.y, b.x, b.y});
}

// The list entry and the object each learn of the new rectangle here, so moves should go through
// this method to keep the two in step. Index 0, the scene itself, is refused.
void CSceneCtrl::MoveObjectTo(int index, CRect rect) {
    if (index < 1 || index > Count()) return;
    Entry(index).rect = rect;
    Object(index)->ApplyTracker(rect);
}

void CSceneCtrl::TrackSelection(CRect from, CRect to) {
    // A press and release without movement must not touch the objects.
    if (NormalizedRect(from) == NormalizedRect(to)) return;
    for (int i = 1; i <= Count(); ++i)
        if (State(i) == kSelected) MoveObjectTo(i, MapByTracker(Entry(i).rect, from, to, Kind(i)));
    // The tracker is recomputed from the objects instead of being set to the dragged rectangle,
    // because the proportion rule for kText3DKind may have given another size.
    UpdateTracker();
    UpdateObject(nullptr, 0, 1);
}

// ---- rotation --------------------------------------------------------------

void CSceneCtrl::StartRotation(int mode) {
    // Rotation works on one target, so a multiple selection is refused before any flag changes.
    if (CountStates(kSelected, kSelected) >= 2) return;
    if (mode == 1) {
        if (RotateAfter == 0) RotateOnMouse = 1;
    } else {
        RotateAfter = 1;
        RotateOnMouse = 0;
    }
    // Entry 0 stands for the scene itself, which is what turns when there are no objects or none
    // is selected.
    if (Count() == 0) {
        Entry(0).state = kRotating;
        return;
    }
    bool any = false;
    for (int i = 1; i <= Count(); ++i)
        if (State(i) == kSelected) {
            SetState(i, kRotating);
            any = true;
        }
    // The rotating object is no longer in state kSelected, so the selection's tracker has nothing
    // left to enclose.
    tracker_.reset();
    if (!any) Entry(0).state = kRotating;
}

// Returns an object's index, 0 for the scene or -1 when nothing rotates. Callers must therefore
// test for a negative value, not for zero.
int CSceneCtrl::RotationTarget() const {
    for (int i = Count(); i >= 1; --i)
        if (State(i) == kRotating) return i;
    return Entry(0).state == kRotating ? 0 : -1;
}

void CSceneCtrl::DragRotation(int dx, int dy, int width, int height) {
    const int target = RotationTarget();
    if (target < 0 || width <= 0 || height <= 0) return;
    CPlot3DObject* object = target == 0 ? static_cast<CPlot3DObject*>(this) : Object(target);
    // Crossing the full width adds 250 to the angle: 100 pixels in a view 500 wide add 50.
    // Sideways movement turns about Y and vertical movement about X. The angle is read at time 0
    // and written back as a plain value.
    const double ay = object->AngleY.ValueOr(0, 0) + static_cast<double>(dx) / width * 250;
    const double ax = object->AngleX.ValueOr(0, 0) + static_cast<double>(dy) / height * 250;
    object->AngleY.SetValue(ay);
    object->AngleX.SetValue(ax);
    // The view copies its camera into the scene at every paint.
    if (target == 0)
        if (CSceneView* view = GetSceneView()) {
            // Camera entries 6 and 7 carry the X and Y angles. Without this write the next paint
            // would put the old angles back into the scene.
            view->Camera(6).SetValue(ax);
            view->Camera(7).SetValue(ay);
        }
}

// Rotated objects end in state 2, not selected, so no tracker returns by itself.
void CSceneCtrl::EndRotation() {
    RotateOnMouse = RotateAfter = 0;
    const int target = RotationTarget();
    if (target > 0) SetState(target, 2);
    for (int i = 1; i <= Count(); ++i)
        if (State(i) == kRotating) SetState(i, 2);
    Entry(0).state = 2;
}

// ---- layout ----------------------------------------------------------------

void CSceneCtrl::ZOrder(int kind) {
    if (CountStates(kSelected, kSelected) != 1 && CountStates(kGroupMember, kDominant) != 1) return;
    // The range from kSelected to kDominant relies on the order of the state constants.
    // MoveInDepth moves the object within the scene, whereas StackOrder changes its place in the
    // list and with it the drawing and hit order.
    if (const int i = FirstInStates(kSelected, kDominant); i > 0) Object(i)->MoveInDepth(kind);
    UpdateTracker();
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::StackOrder(int where) {
    if (Count() < 2) return;
    if (CountStates(kSelected, kSelected) != 1 && CountStates(kGroupMember, kDominant) != 1) return;
    if (const int i = FirstInStates(kSelected, kDominant); i > 0) MoveObjectInList(i, where);
    UpdateObject(nullptr, 0, 1);
}

// Moves each group member so that one edge meets the dominant object's: 1 left, 2 right, 3 top, 4
// bottom. Sizes stay. With the dominant's left at 20, a member spanning 50 to 90 gets dx = -30 and
// ends at 20 to 60.
void CSceneCtrl::Align(int side) {
    const int dominant = FirstInStates(kDominant, kDominant);
    if (dominant == 0) return;
    const CRect d = NormalizedRect(Entry(dominant).rect);
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) != kGroupMember) continue;
        CRect r = NormalizedRect(Entry(i).rect);
        int dx = 0, dy = 0;
        switch (side) {
            case 1: dx = d.left - r.left; break;
            case 2: dx = d.right - r.right; break;
            case 3: dy = d.top - r.top; break;
            case 4: dy = d.bottom - r.bottom; break;
            default: return;
        }
        MoveObjectTo(i, {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    }
    UpdateObject(nullptr, 0, 1);
}

// Gives group members the dominant object's width (1), height (2) or both (3), keeping each one's
// top left corner in place.
void CSceneCtrl::MakeSameSize(int which) {
    const int dominant = FirstInStates(kDominant, kDominant);
    if (dominant == 0) return;
    const CRect d = NormalizedRect(Entry(dominant).rect);
    for (int i = 1; i <= Count(); ++i) {
        if (State(i) != kGroupMember) continue;
        const CRect r = NormalizedRect(Entry(i).rect);
        const int kind = Kind(i);
        const auto scaled = [&](double f) {
            return CRect{r.left, r.top, r.left + fenwic::NINT(r.Width() * f), r.top + fenwic::NINT(r.Height() * f)};
        };
        // A member without width or height gets the factor 1, which avoids dividing by zero.
        const double fw = r.Width() != 0 ? static_cast<double>(d.Width()) / r.Width() : 1.0;
        const double fh = r.Height() != 0 ? static_cast<double>(d.Height()) / r.Height() : 1.0;
        CRect result = r;
        switch (which) {
            case 1:
                // With a dominant width of 100, a 50 x 20 member that scales gets fw = 2 and
                // becomes 100 x 40, while one that does not becomes 100 x 20.
                result = kind == kText3DKind || kind == kGraphKind ? scaled(fw) : CRect{r.left, r.top, r.left + d.Width(), r.bottom};
                break;
            case 2:
                result = kind == kText3DKind || kind == kPolarGraphKind ? scaled(fh) : CRect{r.left, r.top, r.right, r.top + d.Height()};
                break;
            case 3:
                // The smaller factor makes a proportional member fit inside the dominant size on
                // both axes.
                result = kind == kText3DKind || kind == kPolarGraphKind ? scaled(std::min(fw, fh))
                                                                        : CRect{r.left, r.top, r.left + d.Width(), r.top + d.Height()};
                break;
            default: return;
        }
        MoveObjectTo(i, result);
    }
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::Center(bool horizontally) {
    CSceneView* view = GetSceneView();
    if (view == nullptr) return;
    int index = 0;
    for (int i = 1; i <= Count() && index == 0; ++i)
        if (State(i) == kSelected || State(i) == kGroupMember) index = i;
    if (index == 0) return;
    const CRect r = NormalizedRect(Entry(index).rect);
    CRect moved = r;
    if (horizontally) {
        moved.left = view->ClientWidth() / 2 - r.Width() / 2;
        // Derived from the new left edge, so rounding in the halves cannot change the width: 100
        // in a client width of 401 lands at 150 to 250.
        moved.right = moved.left + r.Width();
    } else {
        moved.top = view->ClientHeight() / 2 - r.Height() / 2;
        moved.bottom = moved.top + r.Height();
    }
    MoveObjectTo(index, moved);
    UpdateTracker();
    UpdateObject(nullptr, 0, 1);
}

void CSceneCtrl::StandardView(int view_kind) {
    // Each row holds the angles about X, Y and Z for one view; row 0 is the unrotated scene.
    static constexpr double kAngles[6][3] = {{0, 0, 0}, {0, 180, 0}, {-90, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, -90, 0}};
    if (view_kind < 0 || view_kind > 5) return;
    if (CountStates(kSelected, kDominant) + CountStates(kRotating, kRotating) > 1) return;
    int target = 0;
    for (int i = Count(); i >= 1 && target == 0; --i)
        if (State(i) >= kSelected) target = i;
    const double* a = kAngles[view_kind];
    if (target > 0) {
        Object(target)->AngleX.SetValue(a[0]);
        Object(target)->AngleY.SetValue(a[1]);
        Object(target)->AngleZ.SetValue(a[2]);
    } else if (CSceneView* view = GetSceneView()) {
        // With no object picked, the view's camera is set and not the scene's angles, since the
        // camera is copied into the scene at every paint.
        for (int k = 0; k < 3; ++k) view->Camera(6 + k).SetValue(a[k]);
    }
    UpdateObject(nullptr, 0, 1);
}

}  // namespace trevik
