#include "mdi_placement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

#include "platform/ui/window_placement.h"

namespace trevik {

namespace {

void Normal(WindowPlacement& p, const QRect& r) {
    p.left = r.x();
    p.top = r.y();
    p.right = r.x() + r.width();
    p.bottom = r.y() + r.height();
}

}  // namespace

void MdiPlacement::Remember(const QMdiSubWindow& window) {
    if (window.isMinimized() || window.isMaximized() || !window.isVisible()) return;
    if (fitted_.isValid() && window.geometry() == fitted_) return;
    Normal(placement_, window.geometry());
}

WindowPlacement MdiPlacement::Store(const QMdiSubWindow& window) const {
    WindowPlacement placement = placement_;
    const bool moved_in = fitted_.isValid() && window.geometry() == fitted_;
    if (!window.isMinimized() && !window.isMaximized() && !moved_in) Normal(placement, window.geometry());
    placement.show = window.isMinimized() ? 2 : window.isMaximized() ? 3 : 1;
    return placement;
}

void MdiPlacement::Load(QMdiSubWindow& window, const WindowPlacement& placement) {
    placement_ = placement;
    const int width = std::clamp(placement.right - placement.left, 1, 100000);
    const int height = std::clamp(placement.bottom - placement.top, 1, 100000);
    window.showNormal();
    // A project saved on a larger screen: the window comes inside the area.
    const QRect stored(placement.left, placement.top, width, height);
    // Only a window that lies wholly outside is moved: one that shows a part
    // can be dragged back, and keeps the place it was saved at.
    const QSize room = window.mdiArea() != nullptr ? window.mdiArea()->viewport()->size() : QSize();
    const bool unreachable = room.isValid() && !QRect(QPoint(0, 0), room).intersects(stored);
    const QRect inside = unreachable ? platform::ui::FitInside(stored, room, window.minimumSize()) : stored;
    window.setGeometry(inside);
    placement_ = placement;
    fitted_ = inside != stored ? inside : QRect();
    if (placement.show == 2 || placement.show == 6 || placement.show == 7) window.showMinimized();
    else if (placement.show == 3) window.showMaximized();
}

}  // namespace trevik
