#pragma once
// The placement record of a workbench window (an MDI child): its normal
// geometry, remembered while it is neither minimised nor maximised, and how
// it is shown.

#include <QRect>

#include "trevik/project_block.h"

class QMdiSubWindow;

namespace trevik {

class MdiPlacement {
public:
    // After every move and resize of the window.
    void Remember(const QMdiSubWindow& window);
    WindowPlacement Store(const QMdiSubWindow& window) const;
    void Load(QMdiSubWindow& window, const WindowPlacement& placement);

private:
    WindowPlacement placement_;
    // Where Load put a window it had to bring inside the area: while the
    // window stays there, the placement read is written back unchanged.
    QRect fitted_;
    bool loaded_ = false;
    // The window lies where it was brought inside the area, by Load or, for
    // an area not laid out at Load, by the area's keeper afterwards.
    bool MovedIn(const QMdiSubWindow& window) const;
};

}  // namespace trevik
