#pragma once
// What every workbench MDI child (data table, plot page) does alike: it
// routes commands to its view first, asks before closing away its content,
// marks the workbench modified when closed and keeps its placement record.

#include <QMdiSubWindow>

#include "mdi_placement.h"
#include "platform/ui/command_router.h"

namespace trevik {

class CTrevikFrame;

class MdiChild : public QMdiSubWindow, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;
    // Closing asks first while set.
    bool ask_before_closing = true;

protected:
    // `what` names the commands in error messages ("a table command").
    MdiChild(CTrevikFrame& workbench, const char* what);
    // The view that sees a command before the window does.
    virtual platform::ui::CommandTarget* command_view() const = 0;

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CTrevikFrame& workbench_;
    MdiPlacement placement_;

private:
    const char* what_;
};

}  // namespace trevik
