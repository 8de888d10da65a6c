#pragma once
// A tool bar of the main window: created on a frame with its bar id, loaded
// from a button list (the tool-bar resource) whose buttons are command
// actions, and docked.

#include <QIcon>
#include <QString>
#include <QToolBar>

#include <vector>

class QMainWindow;

namespace platform::ui {
class CommandRouter;
}

namespace glemmar {

// One button of a tool-bar resource; command id 0 is a gap (separator).
// prompt: "status text\ntool tip", as in the command's string resource.
struct ToolBarButton {
    int command_id = 0;
    QIcon icon;
    QString prompt;
};

class CToolBarWnd : public QToolBar {
    Q_OBJECT
public:
    explicit CToolBarWnd(QWidget* parent = nullptr);
    ~CToolBarWnd() override;

    // Puts the bar on the frame's top side under the id (its object name is
    // "ToolBar" followed by the id).  flat: buttons without frames (the
    // extended creation); otherwise the plain creation.
    bool Create(QMainWindow* frame, int id, bool flat = true);
    int GetId() const noexcept { return id_; }
    bool IsFlat() const noexcept { return flat_; }

    // Replaces the buttons; each is an action bound to its command id in
    // the router, so its state follows the command's update handlers.
    bool LoadToolBar(const std::vector<ToolBarButton>& buttons, platform::ui::CommandRouter& router);
    // The sides of the frame the bar may be docked on.
    void EnableDocking(Qt::ToolBarAreas areas);
    // Docks the bar on a side of its frame.
    void DockTo(Qt::ToolBarArea area);

private:
    QMainWindow* frame_ = nullptr;
    int id_ = 0;
    bool flat_ = true;
};

}  // namespace glemmar
