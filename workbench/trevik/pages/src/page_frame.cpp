/*
 * Builds the window of one plot page around its view and takes it apart again. The page bar and
 * both rulers are given a pointer to the view, so the view is made first; a grid holds them all in
 * one content widget. The destructor deletes that widget while the frame still exists and only
 * then takes the frame off the workbench's windows. The frame record is written and read in one
 * order, bar state and then placement.
 */
#include "page_frame.h"

#include <QGridLayout>

#include <algorithm>

#include "field_help.h"
#include "page_bar.h"
#include "page_view.h"
#include "platform/archive.h"
#include "rulers.h"
#include "trevik/pages/record_checks.h"
#include "trevik_frame.h"

namespace trevik {

namespace {

constexpr int kRulerThickness = 26;

}  // namespace

CPlot2DFrm::CPlot2DFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : MdiChild(workbench, "a page command") {
    setObjectName(QStringLiteral("PageFrame"));
    TakeFieldHelp(this, 7129);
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
    // From here view() and command_view() give null, not a pointer to the deleted view, even while
    // RemoveWindow runs.
    view_ = nullptr;
    workbench_.RemoveWindow(WindowKind::plot_page, this);
}

void CPlot2DFrm::ToggleRulers() {
    // isHidden() tells whether the ruler itself was hidden, so this works even while the page
    // window is not shown; the vertical ruler decides for both.
    const bool show = vertical_->isHidden();
    vertical_->setVisible(show);
    horizontal_->setVisible(show);
}

bool CPlot2DFrm::rulers_shown() const { return !vertical_->isHidden(); }

platform::ui::CommandTarget* CPlot2DFrm::command_view() const { return view_; }

void CPlot2DFrm::StoreWindowPlacement(platform::Archive& archive) const {
    bar_->StoreState(archive);
    placement_.Store(*this).Store(archive);
}

void CPlot2DFrm::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    bar_->LoadState(archive);
    placement_.Load(*this, WindowPlacement::Load(archive, what));
}

}  // namespace trevik
