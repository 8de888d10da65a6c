// The page editor's tools and mouse work: the drag that draws a new
// region, the click that places a text, the gestures of the arrow tool
// (press on a region and drag moves it, press elsewhere draws a rubber
// band, a handle resizes), the graphs' first look at every click, and the
// feedback drawn over the page.
#include <QPainter>

#include "page_ctrl.h"
#include "page_view.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/region_kinds.h"
#include "trevik/pages/shape_records.h"

namespace trevik {

namespace {

CPoint P(QPoint p) { return {p.x(), p.y()}; }
QPoint Q(CPoint p) { return {p.x, p.y}; }

// Maps a drawing tool to the kind of region it makes. 0 marks a tool that makes nothing by
// dragging, such as the arrow or text tool, and DrawsByDrag depends on that.
int KindOfTool(int tool) {
    switch (tool) {
        case kToolGraph: return kRegionGraph;
        case kToolPolar: return kRegionPolarGraph;
        case kToolRect: return kRegionRect;
        case kToolEllipse: return kRegionEllipse;
        case kToolLine: return kRegionLine;
        default: return 0;
    }
}

bool DrawsByDrag(int tool) { return KindOfTool(tool) != 0; }

}  // namespace

// Returns 0 to 7 for a handle, 8 for the body and -1 for a point outside. Handles are tested first
// because they lie inside the rectangle and would otherwise count as body.
int RegionTracker::HitTest(QPoint p) const {
    for (int h = 0; h < 8; ++h)
        if (Handle(h).contains(p)) return h;
    return rect.contains(p) ? 8 : -1;
}

// Handles 0 to 3 are the corners, clockwise from the top left; 4 to 7 are the middles of the top,
// right, bottom and left sides. OnMouseMove and CursorAt depend on this numbering. The boxes lie
// inside the rectangle: with left 100, width 60 and a kHandle of 6, the right-hand boxes would
// start at 154 and the middle ones at 127.
QRect RegionTracker::Handle(int index) const {
    const QRect r = rect.normalized();
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - kHandle, b = r.top() + r.height() - kHandle;
    const int mx = r.left() + (r.width() - kHandle) / 2, my = r.top() + (r.height() - kHandle) / 2;
    const QPoint corners[8] = {{l, t}, {rr, t}, {rr, b}, {l, b}, {mx, t}, {rr, my}, {mx, b}, {l, my}};
    return QRect(corners[index], QSize(kHandle, kHandle));
}

// An unknown code leaves the present tool in force, yet the code is returned either way, so the
// result does not tell whether the tool changed.
int CPageCtrl::SetTool(int code) {
    switch (code) {
        case kToolArrow:
        case kToolGraph:
        case kToolPolar:
        case kToolText:
        case kToolRect:
        case kToolEllipse:
        case kToolLine:
        case kToolCurve:
        case kToolBitmap: tool_ = code; break;
        default: break;
    }
    return code;
}

void CPageCtrl::OnLButtonDown(QPoint p, Qt::KeyboardModifiers modifiers) {
    // Index 0 lets the point decide what is hit.
    if (tool_ == kToolArrow) ClickSelect(modifiers, p, 0);
    else if (tool_ == kToolText) PlaceText(p);
    else if (DrawsByDrag(tool_)) BeginToolDrag(p);
    else gesture_.anchor = gesture_.end = p;  // curve and bitmap tools draw nothing yet
    if (view() != nullptr) view()->viewport()->update();
}

// Updates the gesture's feedback only; the regions stay unchanged until the button is released.
void CPageCtrl::OnMouseMove(QPoint p, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    if (!(buttons & Qt::LeftButton) || gesture_.kind == Gesture::none) return;
    switch (gesture_.kind) {
        case Gesture::tool_drag: UpdateToolDrag(p, modifiers); break;
        case Gesture::rubber_band:
            gesture_.end = p;
            gesture_.rect = QRect(gesture_.anchor, p).normalized();
            break;
        case Gesture::track: {
            const QPoint d = p - gesture_.anchor;
            // Each move starts again from the rectangle at the press and the whole distance since
            // then, so errors do not add up over many moves.
            QRect r = gesture_.start_rect;
            int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
            // A corner handle moves two edges, a side handle one, and the body all four by the
            // same distance. Handle 5 dragged 20 to the right moves the right edge alone. An edge
            // may cross the opposite one here; FinishTracking and DrawOverlay normalise the
            // rectangle.
            switch (gesture_.handle) {
                case 0: left += d.x(); top += d.y(); break;
                case 1: right += d.x(); top += d.y(); break;
                case 2: right += d.x(); bottom += d.y(); break;
                case 3: left += d.x(); bottom += d.y(); break;
                case 4: top += d.y(); break;
                case 5: right += d.x(); break;
                case 6: bottom += d.y(); break;
                case 7: left += d.x(); break;
                default: left += d.x(); right += d.x(); top += d.y(); bottom += d.y(); break;
            }
            gesture_.end = p;
            gesture_.rect = QRect(QPoint(left, top), QPoint(right, bottom));
            break;
        }
        default: break;
    }
    if (view() != nullptr) view()->viewport()->update();
}

void CPageCtrl::OnLButtonUp(QPoint p, Qt::KeyboardModifiers modifiers) {
    switch (gesture_.kind) {
        case Gesture::tool_drag:
            // The release point goes through the same constraints as the moves, so the region made
            // matches the outline last shown.
            UpdateToolDrag(p, modifiers);
            FinishToolDrag();
            break;
        case Gesture::rubber_band: {
            const QRect band = QRect(gesture_.anchor, p).normalized();
            // The anchor has already been read into band, so the gesture can be cleared before the
            // selection changes.
            gesture_ = {};
            if (band.width() > 0 || band.height() > 0) {
                if (SelectInRect(band) > 0) UpdateTracker();
            }
            break;
        }
        // FinishTracking works from the point of the last mouse move and clears the gesture
        // itself.
        case Gesture::track: FinishTracking(); break;
        default: break;
    }
    if (view() != nullptr) view()->viewport()->update();
}

void CPageCtrl::OnRButtonDown(QPoint p, Qt::KeyboardModifiers, Qt::MouseButtons buttons, QPoint global) {
    if (gesture_.kind == Gesture::tool_drag && (buttons & Qt::LeftButton)) {
        // Restarts the drag from the right-click point; nothing is made.
        gesture_.anchor = p;
        if (view() != nullptr) view()->viewport()->update();
        return;
    }
    if (tool_ == kToolArrow && gesture_.kind == Gesture::none) ShowContextMenu(p, global);
}

void CPageCtrl::OnLButtonDblClk(QPoint p) {
    // A double click counts only with the arrow tool, inside the tracker and with exactly one
    // region selected.
    if (tool_ != kToolArrow || !tracker_ || !tracker_->rect.contains(p) || GetSelectedCount() != 1) return;
    for (int i = 1; i <= count(); ++i) {
        if (entry(i).state != kSelected || region(i) == nullptr) continue;
        current_ = i;
        // Graphs get their double click as a command; the other kinds open their properties
        // directly.
        if (entry(i).kind == kRegionGraph || entry(i).kind == kRegionPolarGraph) region(i)->OnCmdMsg(37098, nullptr);
        else region(i)->OnProperties();
        break;
    }
}

// Offers a mouse message to the graphs and returns true when it counts as theirs. They are asked
// only with the arrow tool and with no selection or group, since otherwise the click belongs to
// the editor.
bool CPageCtrl::ForwardToGraphs(const PageMouse& mouse) {
    bool taken = false;
    // A text lying over a graph (an axis title beside its axis, a label in
    // the frame) takes the press itself: it is drawn on top, and a click
    // and double click on it select it and open its text, not the axis or
    // curve beneath.  A text's box is its characters' own extent.  The
    // Select commands' simulated click at (0, 0) is the graphs' alone.
    const bool on_text = [&] {
        // Releases are not held back by a text, so a graph that took the press can still get the
        // release when the pointer ends over a text.
        if (autoselect_regions == 0 || mouse.message == MouseMessage::left_up ||
            mouse.message == MouseMessage::right_up || mouse.device == QPoint(0, 0))
            return false;
        const int hit = HitTest(ToPage(mouse.device));
        return hit > 0 && entry(hit).kind == kRegionText;
    }();
    if (GetSelectedCount() == 0 && GetGroupCount() == 0 && tool_ == kToolArrow && !on_text) {
        // The loop does not stop at the first graph that accepts: each graph on the page sees the
        // message, and current_ is set to each in turn before it is asked.
        for (int i = count(); i >= 1; --i) {
            const int kind = entry(i).kind;
            if ((kind != kRegionGraph && kind != kRegionPolarGraph) || region(i) == nullptr) continue;
            current_ = i;
            if (region(i)->OfferMouse(mouse)) {
                taken = true;
                click_taken = 1;
            }
        }
    }
    if (taken) {
        if (view() != nullptr) view()->viewport()->update();
        return click_taken != 0;
    }
    if (click_taken != 0) {
        // The release that follows a taken press is the graphs' too.
        click_taken = 0;
        if (view() != nullptr) view()->viewport()->update();
        return true;
    }
    return false;
}

// Clears the selection and then plays a click at (0, 0) to the graphs. The order matters:
// ForwardToGraphs asks them only with the arrow tool and nothing selected. request is 1 for the
// length of the simulated click and 0 afterwards.
void CPageCtrl::SelectByRequest(int& request) {
    request = 1;
    OnArrow();
    ClickSelect(Qt::NoModifier, QPoint(0, 0), 0);
    ForwardToGraphs({MouseMessage::left_down, QPoint(0, 0), QPoint(0, 0)});
    ForwardToGraphs({MouseMessage::left_up, QPoint(0, 0), QPoint(0, 0)});
    request = 0;
}

// Dropping the gesture is enough to undo it, because regions are created, moved or selected by a
// drag only on release. Returns false when there was nothing to cancel.
bool CPageCtrl::CancelGesture() {
    if (gesture_.kind == Gesture::none) return false;
    gesture_ = {};
    if (view() != nullptr) view()->viewport()->update();
    return true;
}

Qt::CursorShape CPageCtrl::CursorAt(QPoint p) const {
    if (tool_ == kToolArrow) {
        // Without a tracker the handle is -1, which gives the plain arrow. Opposite corners share
        // a cursor, as do opposite sides.
        const int handle = tracker_ ? tracker_->HitTest(p) : -1;
        switch (handle) {
            case 0:
            case 2: return Qt::SizeFDiagCursor;
            case 1:
            case 3: return Qt::SizeBDiagCursor;
            case 4:
            case 6: return Qt::SizeVerCursor;
            case 5:
            case 7: return Qt::SizeHorCursor;
            case 8: return Qt::SizeAllCursor;
            default: return Qt::ArrowCursor;
        }
    }
    return tool_ == kToolText ? Qt::IBeamCursor : Qt::CrossCursor;
}

void CPageCtrl::BeginToolDrag(QPoint p) {
    gesture_ = {};
    gesture_.kind = Gesture::tool_drag;
    gesture_.anchor = gesture_.end = p;
}

// Works out the end point from the anchor and the raw pointer position each time, so pressing or
// releasing Shift takes effect at the next move. The polar tool is held to a square even without
// Shift; rectangles and ellipses are with Shift, and a line then snaps its end.
void CPageCtrl::UpdateToolDrag(QPoint p, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers & Qt::ShiftModifier;
    if (tool_ == kToolPolar || ((tool_ == kToolRect || tool_ == kToolEllipse) && shift))
        gesture_.end = Q(SquareDragEnd(P(gesture_.anchor), P(p)));
    else if (tool_ == kToolLine && shift)
        gesture_.end = Q(SnappedLineEnd(P(gesture_.anchor), P(p)));
    else
        gesture_.end = p;
}

void CPageCtrl::FinishToolDrag() {
    const QPoint a = gesture_.anchor, e = gesture_.end;
    gesture_ = {};
    const int kind = KindOfTool(tool_);
    // The diagonal is read from the raw points, because normalising the rectangle below loses the
    // direction of the drag.
    const int diagonal = DragDiagonal(P(a), P(e));
    const CRect client = Normalised(CRect{a.x(), a.y(), e.x(), e.y()});
    // A line may be flat in one direction, while the other kinds need both extents. A drag from
    // (10, 50) to (90, 50) makes a line but no rectangle, and a click without a drag makes
    // nothing.
    const bool made = kind == kRegionLine ? (client.Width() > 0 || client.Height() > 0) : !IsRectEmpty(client);
    if (made) {
        const CPoint tl = ToPage(QPoint(client.left, client.top)), br = ToPage(QPoint(client.right, client.bottom));
        AddRegion(kind, CRect{tl.x, tl.y, br.x, br.y}, kind == kRegionLine ? diagonal : 0, "");
        // The new region is the last entry, hence count().
        RedrawRegions(region(count()));
    }
    // The two graph tools go back to the arrow after one drag, even if it made nothing. The shape
    // tools stay active for the next drag.
    if (tool_ == kToolGraph || tool_ == kToolPolar) SetTool(kToolArrow);
}

// The region is added with an empty rectangle first, since its own editor supplies the text. If
// EditProperties returns 0, the region is deleted again. Its index is looked up by pointer for
// that, in case the entries changed meanwhile.
void CPageCtrl::PlaceText(QPoint p) {
    gesture_.anchor = gesture_.end = p;
    const CPoint at = ToPage(p);
    if (!AddRegion(kRegionText, CRect{at.x, at.y, at.x, at.y}, 0, "")) return;
    CRegionWnd* text = region(count());
    if (text->EditProperties() != 0) {
        text->Draw(-1);
        RedrawRegions(text);
    } else if (const int i = IndexOf(text)) {
        DeleteRegions(i);
        if (view() != nullptr) view()->viewport()->update();
    }
    SetTool(kToolArrow);
}

// Draws in client pixels, straight from the gesture and the tracker, and restores the painter's
// state at the end.
void CPageCtrl::DrawOverlay(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen dark(Qt::black, 1, Qt::DotLine);
    // A cosmetic pen stays one pixel wide under any scaling of the painter.
    dark.setCosmetic(true);
    painter.setBrush(Qt::NoBrush);
    if (gesture_.kind == Gesture::tool_drag) {
        painter.setPen(dark);
        const QRect r = QRect(gesture_.anchor, gesture_.end).normalized();
        if (tool_ == kToolLine) painter.drawLine(gesture_.anchor, gesture_.end);
        else if (tool_ == kToolEllipse || tool_ == kToolPolar) painter.drawEllipse(r);
        else painter.drawRect(r);
    } else if (gesture_.kind == Gesture::rubber_band) {
        painter.setPen(dark);
        painter.drawRect(gesture_.rect);
    }
    if (tracker_ && tool_ == kToolArrow) {
        const bool tracking = gesture_.kind == Gesture::track;
        // During a drag the frame follows the gesture's rectangle, while tracker_ keeps the old
        // one until release; the handles are left out meanwhile.
        const QRect r = tracking ? gesture_.rect.normalized() : tracker_->rect;
        QPen pen(Qt::black, 1, tracker_->dotted ? Qt::DotLine : Qt::SolidLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawRect(r);
        if (!tracking) {
            painter.setBrush(Qt::black);
            // A one-pixel outline makes drawRect cover one pixel more to the right and below, so
            // the box is shrunk by one to fill exactly the area that Handle gives for hit testing.
            for (int h = 0; h < 8; ++h) painter.drawRect(tracker_->Handle(h).adjusted(0, 0, -1, -1));
        }
    }
    painter.restore();
}

}  // namespace trevik
