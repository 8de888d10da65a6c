#include "page_frame.h"

#include <QCloseEvent>
#include <QGridLayout>

#include <algorithm>

#include "page_bar.h"
#include "page_view.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "rulers.h"
#include "trevik/pages/record_checks.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

constexpr int kRulerThickness = 26;

}  // namespace

CPlot2DFrm::CPlot2DFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item) : workbench_(workbench) {
    setObjectName(QStringLiteral("PageFrame"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    view_ = new CPlot2DView(this, name, item, content);
    bar_ = new CPageBar(view_, this, content);
    vertical_ = new CRullerView(view_, 0, content);
    horizontal_ = new CRullerView(view_, 1, content);
    vertical_->setFixedWidth(kRulerThickness);
    horizontal_->setFixedHeight(kRulerThickness);
    horizontal_->vertical_width = kRulerThickness + 1;
    vertical_->vertical_width = kRulerThickness + 1;
    grid->addWidget(bar_, 0, 0, 1, 2);
    grid->addWidget(horizontal_, 1, 0, 1, 2);
    grid->addWidget(vertical_, 2, 0);
    grid->addWidget(view_, 2, 1);
    setWidget(content);
    setWindowTitle(QString::fromStdString(name));
    resize(640, 560);
}

CPlot2DFrm::~CPlot2DFrm() {
    // The page's items go with the view, before the shell drops the page.
    delete widget();
    view_ = nullptr;
    workbench_.RemoveWindow(WindowKind::plot_page, this);
}

void CPlot2DFrm::ToggleRulers() {
    const bool show = vertical_->isHidden();
    vertical_->setVisible(show);
    horizontal_->setVisible(show);
}

bool CPlot2DFrm::rulers_shown() const { return !vertical_->isHidden(); }

bool CPlot2DFrm::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    bool handled = false;
    Guarded("a page command", [&] {
        handled = (view_ != nullptr && view_->OnCmdMsg(id, ui)) || platform::ui::CommandTarget::OnCmdMsg(id, ui);
    });
    return handled;
}

void CPlot2DFrm::closeEvent(QCloseEvent* event) {
    if (ask_before_closing &&
        platform::ask("Closing this window will also remove all its content. Continue?", platform::PromptKind::yes_no,
                      platform::PromptSeverity::question) != platform::PromptAnswer::yes) {
        event->ignore();
        return;
    }
    workbench_.SetModified(1);
    QMdiSubWindow::closeEvent(event);
}

void CPlot2DFrm::RememberNormal() {
    if (isMinimized() || isMaximized() || !isVisible()) return;
    const QRect r = geometry();
    placement_.left = r.x();
    placement_.top = r.y();
    placement_.right = r.x() + r.width();
    placement_.bottom = r.y() + r.height();
}

void CPlot2DFrm::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    RememberNormal();
}

void CPlot2DFrm::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    RememberNormal();
}

void CPlot2DFrm::StoreWindowPlacement(platform::Archive& archive) const {
    bar_->StoreState(archive);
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
}

void CPlot2DFrm::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    bar_->LoadState(archive);
    const WindowPlacement placement = WindowPlacement::Load(archive, what);
    const int width = std::clamp(placement.right - placement.left, 1, 100000);
    const int height = std::clamp(placement.bottom - placement.top, 1, 100000);
    showNormal();
    setGeometry(placement.left, placement.top, width, height);
    placement_ = placement;
    if (placement.show == 2 || placement.show == 6 || placement.show == 7) showMinimized();
    else if (placement.show == 3) showMaximized();
}

}  // namespace trevik
