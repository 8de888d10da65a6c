#pragma once
// The frame of form and fits windows: a workbench MDI child holding the
// window's own bars at the top, its view, and the grid bar at the bottom;
// its record is the placement followed by the grid bar's block.

#include <QVBoxLayout>

#include <string>

#include "grid_bar.h"
#include "mdi_child.h"
#include "trevik/project_block.h"

namespace platform {
class Archive;
}

namespace trevik {

class CTrevikFrame;

class CGNFrame : public MdiChild {
    Q_OBJECT
public:
    CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name, const char* what);
    ~CGNFrame() override;

    CTrevikFrame& workbench() const { return workbench_; }
    CGridGNBar* grid_bar() const { return grid_bar_; }
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);

protected:
    // The bars above the view, in order, and the view.
    void AddTopBar(QWidget* bar);
    void SetView(QWidget* view);
    platform::ui::CommandTarget* command_view() const override { return nullptr; }

private:
    WindowKind kind_;
    QVBoxLayout* column_;
    int top_bars_ = 0;
    CGridGNBar* grid_bar_;
};

}  // namespace trevik
