/*
 * Assembles a fits window from its log view, the fits bar and a place for the routine's bar, and
 * forwards the frame's calls to them. The constructor only builds the parts; Initialize or
 * LoadRecord gives them their contents.
 */
#include "fits_window.h"

#include <QVBoxLayout>

#include "fits_bar.h"
#include "platform/archive.h"
#include "trevik_frame.h"

namespace trevik {

CFitsGNView::CFitsGNView(CFitsGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent)
    : CGNView(frame, name, item, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    log_ = new CFitsLog(this);
    layout->addWidget(log_);
}

CFitsGNFrm::CFitsGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : CGNFrame(workbench, WindowKind::fits, name, "a fits command", "Fits Window to perform curve fits.") {
    setObjectName(QStringLiteral("FitsFrame"));
    view_ = new CFitsGNView(*this, name, item, widget());
    // routine_place_ is not set yet while the bar is constructed, so the bar's constructor must
    // not ask the frame for it.
    bar_ = new CFitsGNBar(*this, widget());
    routine_place_ = new QWidget(widget());
    auto* place = new QVBoxLayout(routine_place_);
    place->setContentsMargins(0, 0, 0, 0);
    AddTopBar(bar_);
    AddTopBar(routine_place_);
    SetView(view_);
}

void CFitsGNFrm::Initialize(const std::string& owner, const std::string& routine) {
    grid_bar()->Initialize();
    bar_->InitializeBar(owner, routine);
}

void CFitsGNFrm::ChangeVariable(const std::string& name) { bar_->OnVariableChanged(name); }

void CFitsGNFrm::OnTreeSelect(HTREEITEM item) { bar_->OnTreeSelect(item); }

void CFitsGNFrm::StoreRecord(platform::Archive& archive) const {
    // Placement, bar, log: the archive has no markers between them here, so LoadRecord must read
    // in this same order.
    StoreWindowPlacement(archive);
    bar_->StoreBar(archive);
    view_->StoreFits(archive);
}

void CFitsGNFrm::LoadRecord(platform::Archive& archive, const std::string& what) {
    LoadWindowPlacement(archive, what);
    bar_->LoadBar(archive, what);
    view_->LoadFits(archive);
}

}  // namespace trevik
