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

bool MdiPlacement::MovedIn(const QMdiSubWindow& window) const {
    if (fitted_.isValid() && window.geometry() == fitted_) return true;
    const std::optional<QRect> kept = platform::ui::KeptInsideGeometry(&window);
    return loaded_ && kept && window.geometry() == *kept;
}

void MdiPlacement::Remember(const QMdiSubWindow& window) {
    // A window is given its first size before it is shown and is often
    // minimised straight away (a received table): the size of a hidden
    // window is its normal size all the same and must be kept, or the
    // window comes back at its smallest when restored.
    if (window.isMinimized() || window.isMaximized()) return;
    if (MovedIn(window)) return;
    Normal(placement_, window.geometry());
}

WindowPlacement MdiPlacement::Store(const QMdiSubWindow& window) const {
    WindowPlacement placement = placement_;
    if (!window.isMinimized() && !window.isMaximized() && !MovedIn(window)) Normal(placement, window.geometry());
    placement.show = window.isMinimized() ? 2 : window.isMaximized() ? 3 : 1;
    return placement;
}

void MdiPlacement::Load(QMdiSubWindow& window, const WindowPlacement& placement) {
    placement_ = placement;
    // A window saved minimised before it had ever been placed carries no
    // normal rectangle: it keeps the size it was made with.
    const bool unplaced = placement.right <= placement.left || placement.bottom <= placement.top;
    const int width = unplaced ? window.width() : std::clamp(placement.right - placement.left, 1, 100000);
    const int height = unplaced ? window.height() : std::clamp(placement.bottom - placement.top, 1, 100000);
    window.showNormal();
    // A project saved on a larger screen: the window comes inside the area.
    const QRect stored(placement.left, placement.top, width, height);
    // A window that reaches past the area, wholly or in part, is moved in;
    // the placement it was saved at is kept for the project until the user
    // moves it.
    const QSize room = window.mdiArea() != nullptr ? window.mdiArea()->viewport()->size() : QSize();
    const bool outside = room.isValid() && !QRect(QPoint(0, 0), room).contains(stored);
    const QRect inside = outside ? platform::ui::FitInside(stored, room, window.minimumSize()) : stored;
    window.setGeometry(inside);
    placement_ = placement;
    loaded_ = true;
    fitted_ = inside != stored ? inside : QRect();
    if (placement.show == 2 || placement.show == 6 || placement.show == 7) window.showMinimized();
    else if (placement.show == 3) window.showMaximized();
}

}  // namespace trevik
