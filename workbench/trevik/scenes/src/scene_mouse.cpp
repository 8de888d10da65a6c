/*
 * Turns the mouse events of a scene's views into one drag at a time, kept in drag_ with its start
 * in anchor_ and its latest point in point_. Press picks the kind of drag from the current tool,
 * Move updates it and Release carries out the result; of the drags, only a rotation changes the
 * scene while the pointer still moves. Paint draws the unfinished drag from the same fields. Work
 * that depends on a view is enclosed by SetCurrentView(&view) and SetCurrentView(nullptr), so a
 * new way out between the two has to reset it as well.
 */
#include "scene_mouse.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "scene_view.h"
#include "scene_window.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

CPoint At(const QMouseEvent& event) {
    const QPoint p = event.position().toPoint();
    return {p.x(), p.y()};
}

// Normalised first, because a drag up or to the left gives a rectangle whose right or bottom is
// the smaller value.
QRect ToQt(const CRect& r) {
    const CRect n = NormalizedRect(r);
    return QRect(n.left, n.top, n.Width(), n.Height());
}

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0080FF gives red 255, green
// 128, blue 0.
QColor Colour(fenwic::COLORREF c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

// The outline of a box drawn from one corner to the other, with its back
// face up and to the right, as a new object is drawn.
void DrawCube(QPainter& painter, CPoint a, CPoint b) {
    const QRect front = ToQt({a.x, a.y, b.x, b.y});
    // The depth is a fifth of the longer side in whole pixels: a drag of 100 by 50 moves the back
    // face by 20 to the right and 20 up. Below 5 pixels it is 0 and both faces coincide.
    const int e = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) / 5;
    const QRect back = front.translated(e, -e);
    painter.drawRect(front);
    painter.drawRect(back);
    painter.drawLine(front.topLeft(), back.topLeft());
    painter.drawLine(front.topRight(), back.topRight());
    painter.drawLine(front.bottomLeft(), back.bottomLeft());
    painter.drawLine(front.bottomRight(), back.bottomRight());
}

// A circle of radius 6 with eight rays, 45 degrees apart, running from 8 to 12 pixels from the
// centre.
void DrawLightGlyph(QPainter& painter, CPoint p) {
    painter.drawEllipse(QPoint(p.x, p.y), 6, 6);
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.141592653589793 / 4;
        painter.drawLine(QPointF(p.x + 8 * std::cos(a), p.y + 8 * std::sin(a)), QPointF(p.x + 12 * std::cos(a), p.y + 12 * std::sin(a)));
    }
}

}  // namespace

void SceneMouse::Press(CPlot3DView& view, QMouseEvent& event) {
    CSceneCtrl& scene = scene_.scene();
    // While a scene plays, or when the view cannot be made current, the press is dropped before
    // any drag state changes.
    if (scene_.IsPlaying() || scene.SetCurrentView(&view) == 0) return;
    const CPoint p = At(event);
    const int tool = scene.CurrentTool;
    if (event.button() == Qt::RightButton) {
        // In a rotation mode the right button ends the mode itself, not just the drag in progress.
        if (tool == kArrowTool && (scene.RotateOnMouse != 0 || scene.RotateAfter != 0)) {
            scene.EndRotation();
            drag_ = Drag::none;
            scene_.RedrawViews(nullptr);
        } else if (drag_ == Drag::box || drag_ == Drag::light) {
            // The box or light starts again from the pointer.
            anchor_ = point_ = p;
            view.Redraw();
        } else if (drag_ != Drag::none) {
            Cancel(view);
        } else if (tool == kArrowTool) {
            // Released before the menu opens, so the menu is not shown with this view still set as
            // current. The early return keeps the reset below from running a second time.
            scene.SetCurrentView(nullptr);
            scene_.ShowViewMenu(&view, event.globalPosition().toPoint());
            return;
        }
        scene.SetCurrentView(nullptr);
        return;
    }
    if (event.button() != Qt::LeftButton) return;
    // Both points start equal, so a click without any movement yields an empty box or band, which
    // Release ignores.
    anchor_ = point_ = p;
    if (tool == kArrowTool) {
        ArrowPress(view, event);
    } else if (tool == kTextTool) {
        // Text is made at once on the press; no drag starts, so the release that follows has
        // nothing to carry out.
        scene.CreateText(p);
    } else if (tool == kLightTool) {
        drag_ = Drag::light;
    } else {
        drag_ = Drag::box;
    }
    scene.SetCurrentView(nullptr);
    view.Redraw();
}

// Decides what a left press with the arrow tool means, in order: rotation, group building, a grip
// on the tracker, an object under the pointer, and last the rubber band. Press has already set
// anchor_ and made the view current, and it resets the view afterwards.
void SceneMouse::ArrowPress(CPlot3DView& view, QMouseEvent& event) {
    CSceneCtrl& scene = scene_.scene();
    const CPoint p = anchor_;
    // Projection type 2 is perspective, for which the projection page announces that tracking is
    // disabled. The arrow then neither selects nor rotates.
    if (scene.AutoselectObjects == 0 || scene.ProjectionType == 2) return;
    if (scene.RotateOnMouse != 0 || scene.RotateAfter != 0) {
        drag_ = Drag::rotation;
        return;
    }
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    if (ctrl) {
        // A group can be started or extended only while no object is in the plain selected state;
        // otherwise the Ctrl click has no effect.
        if (scene.CountStates(kSelected, kSelected) == 0) {
            scene.GroupClick(p);
            scene_.RedrawViews(nullptr);
        }
        return;
    }
    // A press without Ctrl dissolves a group before anything else is tested.
    if (scene.CountStates(kGroupMember, kDominant) > 0) scene.ClearGroup();
    if (scene.Tracker()) {
        const CGlyphTracker::Hit hit = scene.Tracker()->HitTest(p);
        if (hit != CGlyphTracker::none) {
            drag_ = Drag::tracker;
            hit_ = hit;
            // The starting rectangle is kept apart from the moving one, so that Release can
            // compare them and pass both to the scene.
            tracker_from_ = tracker_now_ = scene.Tracker()->rect();
            return;
        }
        scene.ClearSelection();
    }
    if (const int index = scene.HitTest(p); index > 0) {
        scene.SelectObject(index);
        // Asked again because the selection has just changed and the tracker with it.
        if (scene.Tracker()) {
            // A press on an object drags it at once.
            drag_ = Drag::tracker;
            hit_ = CGlyphTracker::inside;
            tracker_from_ = tracker_now_ = scene.Tracker()->rect();
        }
    } else {
        drag_ = Drag::band;
    }
    scene_.RedrawViews(nullptr);
    (void)view;
}

void SceneMouse::Move(CPlot3DView& view, QMouseEvent& event) {
    // Without a drag and a held left button, a move only sets the cursor shape.
    if (drag_ == Drag::none || !(event.buttons() & Qt::LeftButton)) {
        // The cursor tells the tool.
        const int tool = scene_.scene().CurrentTool;
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (tool == kArrowTool) {
            if (scene_.scene().RotateOnMouse != 0 || scene_.scene().RotateAfter != 0) shape = Qt::SizeAllCursor;
            else if (const auto& tracker = scene_.scene().Tracker()) {
                switch (tracker->HitTest(At(event))) {
                    case CGlyphTracker::top_left:
                    case CGlyphTracker::bottom_right: shape = Qt::SizeFDiagCursor; break;
                    case CGlyphTracker::top_right:
                    case CGlyphTracker::bottom_left: shape = Qt::SizeBDiagCursor; break;
                    case CGlyphTracker::top:
                    case CGlyphTracker::bottom: shape = Qt::SizeVerCursor; break;
                    case CGlyphTracker::left:
                    case CGlyphTracker::right: shape = Qt::SizeHorCursor; break;
                    case CGlyphTracker::inside: shape = Qt::SizeAllCursor; break;
                    default: break;
                }
            }
        } else {
            shape = Qt::CrossCursor;
        }
        view.setCursor(shape);
        return;
    }
    if (scene_.IsPlaying()) return;
    CSceneCtrl& scene = scene_.scene();
    CPoint p = At(event);
    switch (drag_) {
        case Drag::tracker:
            // Computed from the starting rectangle and the whole way since the press, not from the
            // last step, so nothing adds up over many moves. A press at (100, 100) and a pointer
            // at (130, 90) give an offset of 30, -10.
            tracker_now_ = CGlyphTracker::Dragged(tracker_from_, hit_, p.x - anchor_.x, p.y - anchor_.y);
            break;
        case Drag::box:
            if (event.modifiers() & Qt::ShiftModifier) {
                const int dx = p.x - anchor_.x, dy = p.y - anchor_.y;
                p = std::abs(dx) < std::abs(dy) ? CPoint{anchor_.x + dx, anchor_.y + dx} : CPoint{anchor_.x + dy, anchor_.y + dy};
            }
            break;
        case Drag::rotation:
            if (scene.SetCurrentView(&view) != 0) {
                // Rotation, unlike the tracker, takes the step since the last move. point_ must
                // therefore be advanced only after this switch.
                scene.DragRotation(p.x - point_.x, p.y - point_.y, view.ClientWidth(), view.ClientHeight());
                scene.SetCurrentView(nullptr);
                scene_.SetModified();
                // RotateOnMouse shows the turning in all views as it happens. Otherwise only this
                // view is redrawn, and the full redraw waits for Release.
                if (scene.RotateOnMouse != 0) scene_.RedrawViews(nullptr);
            }
            break;
        default: break;
    }
    point_ = p;
    view.Redraw();
}

void SceneMouse::Release(CPlot3DView& view, QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return;
    const Drag drag = drag_;
    // Cleared before the checks below, so that a release ends the drag even when it returns early.
    drag_ = Drag::none;
    CSceneCtrl& scene = scene_.scene();
    if (scene_.IsPlaying() || scene.SetCurrentView(&view) == 0) return;
    switch (drag) {
        case Drag::tracker:
            // A click on the tracker without movement leaves the rectangles equal; the scene is
            // then neither changed nor marked as modified.
            if (!(NormalizedRect(tracker_now_) == NormalizedRect(tracker_from_))) {
                scene.TrackSelection(tracker_from_, tracker_now_);
                scene_.SetModified();
            }
            break;
        case Drag::band: {
            const CRect band = NormalizedRect({anchor_.x, anchor_.y, point_.x, point_.y});
            if (band.Width() > 0 && band.Height() > 0 && scene.SelectInRect(band) > 0) scene.UpdateTracker();
            break;
        }
        case Drag::box: {
            const CRect box = NormalizedRect({anchor_.x, anchor_.y, point_.x, point_.y});
            // A click without a drag makes nothing and keeps the tool.
            if (box.Width() > 0 && box.Height() > 0) scene.CreateObject(scene.CurrentTool, box);
            break;
        }
        case Drag::light:
            // A light has no drawn size: it gets a box of 20 by 20 pixels centred on the last
            // pointer position.
            scene.CreateObject(kLightTool, {point_.x - 10, point_.y - 10, point_.x + 10, point_.y + 10});
            break;
        case Drag::rotation: break;
        default: break;
    }
    scene.SetCurrentView(nullptr);
    scene_.RedrawViews(nullptr);
}

void SceneMouse::DoubleClick(CPlot3DView& view, QMouseEvent& event) {
    CSceneCtrl& scene = scene_.scene();
    if (scene_.IsPlaying() || scene.CurrentTool != kArrowTool || event.button() != Qt::LeftButton) return;
    // Ends any drag begun by the first click, so the release after the double click carries out
    // nothing.
    drag_ = Drag::none;
    if (scene.RotateOnMouse != 0 || scene.RotateAfter != 0) {
        scene.EndRotation();
        scene_.RedrawViews(nullptr);
        return;
    }
    const CPoint p = At(event);
    // Properties open only for exactly one plainly selected object, and only when the pointer is
    // on its tracker. A group does not qualify.
    if (scene.Tracker() && scene.Tracker()->HitTest(p) != CGlyphTracker::none && scene.CountStates(kSelected, kSelected) == 1) {
        const int index = scene.FirstInStates(kSelected, kSelected);
        scene.SetCurrentView(&view);
        scene.Object(index)->EditProperties();
        scene.SetCurrentView(nullptr);
    }
}

// True tells the caller that the key was used up. Escape without a drag gives false and is left to
// the caller.
bool SceneMouse::Key(CPlot3DView& view, QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape && drag_ != Drag::none) {
        Cancel(view);
        return true;
    }
    return false;
}

// Dropping the state is enough for a tracker, band, box or light drag, since the scene is not
// touched before Release. The part of a rotation already applied by Move is not turned back.
void SceneMouse::Cancel(CPlot3DView& view) {
    drag_ = Drag::none;
    view.Redraw();
}

void SceneMouse::Paint(QPainter& painter, CPlot3DView& view) {
    CSceneCtrl& scene = scene_.scene();
    const CSceneCustom& custom = scene_.workbench().GetSceneCustom();
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= scene.Count(); ++i) {
        const int state = scene.State(i);
        // States outside this range carry no mark. The comparison relies on the numeric order of
        // the states, with kSelected lowest and kDominant highest.
        if (state < kSelected || state > kDominant) continue;
        if (state == kDominant && scene.CurrentTool != kArrowTool) continue;
        const fenwic::COLORREF colour = state == kSelected ? custom.clrTrack : state == kGroupMember ? custom.clrAlign : custom.clrAligl;
        painter.setPen(QPen(Colour(colour), 3));
        CRect r = NormalizedRect(scene.Entry(i).rect);
        // An object seen edge-on may have no width or height. It is widened by 3 pixels on each
        // side, so a vertical line at x = 50 is marked from 47 to 53.
        if (r.Width() == 0) r = {r.left - 3, r.top, r.right + 3, r.bottom};
        if (r.Height() == 0) r = {r.left, r.top - 3, r.right, r.bottom + 3};
        painter.drawRect(ToQt(r));
    }
    if (scene.CurrentTool == kArrowTool)
        if (const auto& tracker = scene.Tracker()) {
            // A copy is moved for display; the scene's own tracker stays in place until Release
            // hands the result over.
            CGlyphTracker shown = *tracker;
            if (drag_ == Drag::tracker) shown.set_rect(tracker_now_);
            painter.setPen(QPen(Qt::black, 1, shown.dotted() ? Qt::DotLine : Qt::SolidLine));
            painter.drawRect(ToQt(shown.rect()));
            // Walks the handles by number, so the enum has to keep them consecutive from top_left
            // to left.
            for (int h = CGlyphTracker::top_left; h <= CGlyphTracker::left; ++h) {
                const CRect handle = shown.HandleRect(static_cast<CGlyphTracker::Hit>(h));
                painter.fillRect(ToQt(handle), Qt::black);
            }
        }
    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    if (drag_ == Drag::band) painter.drawRect(ToQt({anchor_.x, anchor_.y, point_.x, point_.y}));
    if (drag_ == Drag::box) DrawCube(painter, anchor_, point_);
    if (drag_ == Drag::light) DrawLightGlyph(painter, point_);
    if (scene.RotateAfter != 0 || scene.RotateOnMouse != 0) {
        // The rotation target's bounding cube.
        const int target = scene.RotationTarget();
        // A target of 0 means the scene itself, a positive one the object with that index; a
        // negative one draws no cube.
        if (target >= 0) {
            const CPlot3DObject* object = target == 0 ? static_cast<const CPlot3DObject*>(&scene) : scene.Object(target);
            const int h = view.ClientHeight();
            QPointF c[8];
            // WindowPoints count y from the bottom of the view and Qt from the top: with a height
            // of 400, y = 100 is drawn at 300.
            for (int k = 0; k < 8; ++k) c[k] = QPointF(object->WindowPoints[static_cast<std::size_t>(k)].x, h - object->WindowPoints[static_cast<std::size_t>(k)].y);
            painter.setPen(QPen(Qt::darkGray, 1));
            // Points 0 to 3 form one face and 4 to 7 the opposite one. Each step draws an edge of
            // both and the edge joining them, 12 in all; k = 3 closes the faces with 3-0 and 7-4.
            for (int k = 0; k < 4; ++k) {
                painter.drawLine(c[k], c[(k + 1) % 4]);
                painter.drawLine(c[k + 4], c[(k + 1) % 4 + 4]);
                painter.drawLine(c[k], c[k + 4]);
            }
        }
    }
}

}  // namespace trevik
