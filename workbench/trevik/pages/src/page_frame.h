#pragma once
// A plot page's window: an MDI child that holds the page bar, the two
// rulers and the page view, asks before it closes, and writes and reads
// its placement with the page bar's state.

#include <string>

#include "fenwic/handles.h"
#include "mdi_child.h"
#include "trevik/project_block.h"

namespace platform {
class Archive;
}

namespace trevik {

class CPageBar;
class CPlot2DView;
class CRullerView;
class CTrevikFrame;
using fenwic::HTREEITEM;

class CPlot2DFrm : public MdiChild {
    Q_OBJECT
public:
    CPlot2DFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item);
    ~CPlot2DFrm() override;

    CPlot2DView* view() const { return view_; }
    CPageBar* page_bar() const { return bar_; }
    // 0 the vertical, 1 the horizontal ruler.
    CRullerView* ruler(int index) const { return index == 0 ? vertical_ : horizontal_; }
    void ToggleRulers();
    bool rulers_shown() const;

    // The frame record: the page bar's state, then the placement.
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);

protected:
    platform::ui::CommandTarget* command_view() const override;

private:
    CPlot2DView* view_ = nullptr;
    CPageBar* bar_ = nullptr;
    CRullerView* vertical_ = nullptr;
    CRullerView* horizontal_ = nullptr;
};

}  // namespace trevik
