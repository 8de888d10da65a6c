/*
 * Builds the window that edits one expression and ties its parts together. The base class has
 * already made the grid bar, so the constructor adds the view and the form bar and connects grid
 * mode changes to the form bar. Later calls are handed on to the bars and the editor. Store and
 * load follow one fixed sequence, because the archive is read back in the order it was written.
 */
#include "form_window.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "form_bar.h"
#include "platform/archive.h"
#include "transform_edit.h"
#include "trevik_frame.h"

namespace trevik {

CFormGNView::CFormGNView(CFormGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent)
    : CGNView(frame, name, item, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    editor_ = new CTransformEdit(frame.workbench(), this);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    layout->addWidget(editor_);
}

void CFormGNView::StoreForm(platform::Archive& archive) const { editor_->StoreText(archive); }

void CFormGNView::LoadForm(platform::Archive& archive) { editor_->LoadText(archive); }

CFormGNFrm::CFormGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : CGNFrame(workbench, WindowKind::form, name, "a form command",
               "Form Window to perform GENERAL transformations between columns.") {
    setObjectName(QStringLiteral("FormFrame"));
    view_ = new CFormGNView(*this, name, item, widget());
    bar_ = new CFormGNBar(*this, widget());
    AddTopBar(bar_);
    SetView(view_);
    connect(grid_bar(), &CGridGNBar::modeChanged, bar_, &CFormGNBar::OnGridMode);
}

// Initialising the grid bar unticks and disables its kind boxes, so running it second would undo
// any enabling done by the form bar.
void CFormGNFrm::Initialize(const std::string& target, const std::string& table) {
    grid_bar()->Initialize();
    bar_->Initialize(target, table);
}

void CFormGNFrm::ChangeVariable(const std::string& name) { bar_->ApplyForVariable(name); }

void CFormGNFrm::OnTreeSelect(HTREEITEM item) { bar_->OnTreeSelect(item); }

void CFormGNFrm::StoreRecord(platform::Archive& archive) const {
    StoreWindowPlacement(archive);
    bar_->Store(archive);
    view_->StoreForm(archive);
}

void CFormGNFrm::LoadRecord(platform::Archive& archive, const std::string& what) {
    LoadWindowPlacement(archive, what);
    bar_->Load(archive);
    // The grid bar restores its ticks with signals blocked and emits no modeChanged, so the form
    // bar is told the mode here.
    bar_->OnGridMode(grid_bar()->grid_mode());
    view_->LoadForm(archive);
}

}  // namespace trevik
