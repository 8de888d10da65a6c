#pragma once
// The frame of form and fits windows: an MDI child holding the window's
// own bars at the top, its view, and the grid bar at the bottom; it asks
// before it closes and writes and reads its placement with the grid bar.

#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <string>

#include "grid_bar.h"
#include "platform/ui/command_router.h"
#include "trevik/project_block.h"

namespace platform {
class Archive;
}

namespace trevik {

class CTrevikFrame;

class CGNFrame : public QMdiSubWindow, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name);
    ~CGNFrame() override;

    CTrevikFrame& workbench() const { return workbench_; }
    CGridGNBar* grid_bar() const { return grid_bar_; }
    // The placement record, then the grid bar block.
    void StoreWindowPlacement(platform::Archive& archive) const;
    void LoadWindowPlacement(platform::Archive& archive, const std::string& what);
    // Closing asks first while set.
    bool ask_before_closing = true;

protected:
    // The bars above the view, in order, and the view.
    void AddTopBar(QWidget* bar);
    void SetView(QWidget* view);
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RememberNormal();
    CTrevikFrame& workbench_;
    WindowKind kind_;
    QVBoxLayout* column_;
    int top_bars_ = 0;
    CGridGNBar* grid_bar_;
    WindowPlacement placement_;
};

}  // namespace trevik
