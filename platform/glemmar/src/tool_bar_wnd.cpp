/*
 * Builds a tool bar whose buttons are commands of a router. Create attaches it to a main window
 * and has to succeed before DockTo can move it; LoadToolBar fills it with actions made by the
 * router.
 */
#include "glemmar/tool_bar_wnd.h"

#include <QAction>
#include <QMainWindow>

#include "platform/ui/command_router.h"

namespace glemmar {

CToolBarWnd::CToolBarWnd(QWidget* parent) : QToolBar(parent) {}

CToolBarWnd::~CToolBarWnd() = default;

bool CToolBarWnd::Create(QMainWindow* frame, int id, bool flat) {
    if (frame == nullptr) return false;
    frame_ = frame;
    id_ = id;
    flat_ = flat;
    // QMainWindow identifies tool bars by object name when it saves and restores its layout, so
    // ids should differ within a frame.
    setObjectName(QStringLiteral("ToolBar%1").arg(id));
    setIconSize(QSize(16, 15));
    // The plain creation draws raised buttons; Qt's tool bars are flat.
    setStyleSheet(flat ? QString() : QStringLiteral("QToolButton { border: 1px outset palette(mid); }"));
    frame->addToolBar(Qt::TopToolBarArea, this);
    return true;
}

bool CToolBarWnd::LoadToolBar(const std::vector<ToolBarButton>& buttons, platform::ui::CommandRouter& router) {
    clear();
    for (const ToolBarButton& button : buttons) {
        if (button.command_id == 0) {
            addSeparator();
            continue;
        }
        // "Create a new Project\nNew" gives the tip "New"; a prompt without a line break is used
        // whole.
        const qsizetype cut = button.prompt.indexOf(u'\n');
        const QString tip = cut < 0 ? button.prompt : button.prompt.mid(cut + 1);
        QAction* action = router.CreateAction(tip, button.command_id, this, button.prompt);
        action->setIcon(button.icon);
        addAction(action);
    }
    return true;
}

void CToolBarWnd::EnableDocking(Qt::ToolBarAreas areas) { setAllowedAreas(areas); }

void CToolBarWnd::DockTo(Qt::ToolBarArea area) {
    // Adding a bar that the window already holds moves it to the new area.
    if (frame_ != nullptr) frame_->addToolBar(area, this);
}

}  // namespace glemmar
