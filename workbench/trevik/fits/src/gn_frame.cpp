#include "gn_frame.h"

#include "platform/archive.h"
#include "trevik_frame.h"

namespace trevik {

CGNFrame::CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name, const char* what)
    : MdiChild(workbench, what), kind_(kind) {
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

void CGNFrame::StoreWindowPlacement(platform::Archive& archive) const {
    placement_.Store(*this).Store(archive);
    grid_bar_->Store(archive);
}

void CGNFrame::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    placement_.Load(*this, WindowPlacement::Load(archive, what));
    grid_bar_->Load(archive);
}

}  // namespace trevik
