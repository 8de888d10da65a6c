#include "gn_frame.h"

#include <QCloseEvent>

#include <algorithm>

#include "platform/archive.h"
#include "platform/prompt.h"
#include "trevik_frame.h"

namespace trevik {

CGNFrame::CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name)
    : workbench_(workbench), kind_(kind) {
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(this);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    grid_bar_ = new CGridGNBar(content);
    column_->addWidget(grid_bar_);
    setWidget(content);
    setWindowTitle(QString::fromStdString(name));
    resize(720, 520);
}

CGNFrame::~CGNFrame() {
    delete widget();
    workbench_.RemoveWindow(kind_, this);
}

void CGNFrame::AddTopBar(QWidget* bar) { column_->insertWidget(top_bars_++, bar); }

void CGNFrame::SetView(QWidget* view) { column_->insertWidget(top_bars_, view, 1); }

void CGNFrame::closeEvent(QCloseEvent* event) {
    if (ask_before_closing &&
        platform::ask("Closing this window will also remove all its content. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes) {
        event->ignore();
        return;
    }
    workbench_.SetModified(1);
    QMdiSubWindow::closeEvent(event);
}

void CGNFrame::RememberNormal() {
    if (isMinimized() || isMaximized() || !isVisible()) return;
    const QRect r = geometry();
    placement_.left = r.x();
    placement_.top = r.y();
    placement_.right = r.x() + r.width();
    placement_.bottom = r.y() + r.height();
}

void CGNFrame::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormal();
}

void CGNFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormal();
}

void CGNFrame::StoreWindowPlacement(platform::Archive& archive) const {
    WindowPlacement placement = placement_;
    if (!isMinimized() && !isMaximized()) {
        const QRect r = geometry();
        placement.left = r.x();
        placement.top = r.y();
        placement.right = r.x() + r.width();
        placement.bottom = r.y() + r.height();
    }
    placement.show = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    placement.Store(archive);
    grid_bar_->Store(archive);
}

void CGNFrame::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    const WindowPlacement placement = WindowPlacement::Load(archive, what);
    const int width = std::clamp(placement.right - placement.left, 1, 100000);
    const int height = std::clamp(placement.bottom - placement.top, 1, 100000);
    showNormal();
    setGeometry(placement.left, placement.top, width, height);
    placement_ = placement;
    if (placement.show == 2 || placement.show == 6 || placement.show == 7) showMinimized();
    else if (placement.show == 3) showMaximized();
    grid_bar_->Load(archive);
}

}  // namespace trevik
