/*
 * Implements what the workbench's child windows share; commands run inside Guarded, so a
 * std::exception thrown by the view or the window becomes a message box instead of leaving the
 * router's call.
 */
#include "mdi_child.h"

#include <QCloseEvent>

#include "platform/prompt.h"
#include "trevik_frame.h"

namespace trevik {

MdiChild::MdiChild(CTrevikFrame& workbench, const char* what) : workbench_(workbench), what_(what) {}

bool MdiChild::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    bool handled = false;
    Guarded(what_, [&] {
        platform::ui::CommandTarget* view = command_view();
        // The window's own handlers are tried only when there is no view or the view declined the
        // command.
        handled = (view != nullptr && view->OnCmdMsg(id, ui)) || platform::ui::CommandTarget::OnCmdMsg(id, ui);
    });
    return handled;
}

void MdiChild::closeEvent(QCloseEvent* event) {
    if (ask_before_closing &&
        platform::ask("Closing this window will also remove all its content. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes) {
        // Any answer but yes keeps the window open and leaves the modified flag untouched.
        event->ignore();
        return;
    }
    workbench_.SetModified(1);
    QMdiSubWindow::closeEvent(event);
}

void MdiChild::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    placement_.Remember(*this);
}

void MdiChild::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    placement_.Remember(*this);
}

}  // namespace trevik
