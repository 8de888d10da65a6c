#pragma once
// What the user's hands do in a scene's views: with the arrow tool a click
// selects (Ctrl builds a group), a press on the selection drags or resizes
// it through the tracker, a drag from an empty place draws a rubber band,
// and the rotation modes turn the target; the box tools draw the box of a
// new object (Shift keeps it square), the light tool places a light, the
// text tool a text.  Right button: the context menu, or the end of a
// rotation or a drag.  Escape cancels a drag.  Nothing acts while a view of
// the scene plays or records.

#include <QPoint>

#include <optional>

#include "trevik/scenes/glyph_tracker.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace trevik {

class CPlot3DView;
class CSceneWindow;

class SceneMouse {
public:
    explicit SceneMouse(CSceneWindow& scene) : scene_(scene) {}

    void Press(CPlot3DView& view, QMouseEvent& event);
    void Move(CPlot3DView& view, QMouseEvent& event);
    void Release(CPlot3DView& view, QMouseEvent& event);
    void DoubleClick(CPlot3DView& view, QMouseEvent& event);
    bool Key(CPlot3DView& view, QKeyEvent& event);
    // The selection marks, the tracker and what a drag draws.
    void Paint(QPainter& painter, CPlot3DView& view);
    bool Dragging() const { return drag_ != Drag::none; }

private:
    enum class Drag { none, tracker, band, box, light, rotation };
    void Cancel(CPlot3DView& view);
    void ArrowPress(CPlot3DView& view, QMouseEvent& event);

    CSceneWindow& scene_;
    Drag drag_ = Drag::none;
    CPoint anchor_, point_;
    CGlyphTracker::Hit hit_ = CGlyphTracker::none;
    CRect tracker_from_, tracker_now_;
};

}  // namespace trevik
