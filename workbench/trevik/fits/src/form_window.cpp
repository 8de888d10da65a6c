#include "form_window.h"

#include <QCursor>
#include <QFontDatabase>
#include <QMenu>
#include <QMdiArea>
#include <QVBoxLayout>

#include "form_bar.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "transform_edit.h"
#include "trevik_frame.h"

namespace trevik {

CFormGNView::CFormGNView(CFormGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent)
    : QWidget(parent), frame_(frame), name_(name), item_(item) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    editor_ = new CTransformEdit(frame.workbench(), this);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    layout->addWidget(editor_);
}

void CFormGNView::ShowMenu() {
    QMenu menu;
    AddCommand(menu, QStringLiteral("A&ctivate"), ID_FORM_ACTIVATE);
    AddCommand(menu, QStringLiteral("&Minimize"), ID_FORM_MINIMIZE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_FORM_SELECT, false);
    AddCommand(menu, QStringLiteral("&Rename"), ID_FORM_RENAME);
    AddCommand(menu, QStringLiteral("&Delete"), ID_FORM_DELETE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("P&roperties..."), ID_FORM_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) frame_.OnCmdMsg(id, nullptr);
}

int CFormGNView::TreeEvent(int code, HTREEITEM item) {
    switch (code) {
        case 2:
            if (item == item_) ShowMenu();
            return 1;
        case 3:
            if (item == item_) frame_.OnCmdMsg(ID_FORM_PROPERTIES, nullptr);
            else frame_.form_bar()->OnTreeSelect(item);
            return 1;
        case 4:
            if (item == item_) name_ = TreeText(item);
            return 1;
        default: return 0;
    }
}

void CFormGNView::StoreForm(platform::Archive& archive) const { editor_->StoreText(archive); }

void CFormGNView::LoadForm(platform::Archive& archive) { editor_->LoadText(archive); }

CFormGNFrm::CFormGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : CGNFrame(workbench, WindowKind::form, name, "a form command") {
    setObjectName(QStringLiteral("FormFrame"));
    view_ = new CFormGNView(*this, name, item, widget());
    bar_ = new CFormGNBar(*this, widget());
    AddTopBar(bar_);
    SetView(view_);
    connect(grid_bar(), &CGridGNBar::modeChanged, bar_, &CFormGNBar::OnGridMode);
    connect(grid_bar(), &CGridGNBar::edited, this, [this] { this->workbench().SetModified(1); });

    OnCommand(ID_FORM_ACTIVATE, [this] {
        showNormal();
        raise();
        if (mdiArea() != nullptr) mdiArea()->setActiveSubWindow(this);
    });
    OnCommand(ID_FORM_MINIMIZE, [this] { showMinimized(); });
    OnCommand(ID_FORM_RENAME, [this] {
        if (CaretItem() == view_->tree_item()) EditCaretLabel();
    });
    // The window closes (after its question) once the command has returned.
    OnCommand(ID_FORM_DELETE, [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    OnCommand(ID_FORM_PROPERTIES, [] {
        platform::ask("Form Window to perform GENERAL transformations between columns.", platform::PromptKind::ok,
                      platform::PromptSeverity::information);
    });
}

void CFormGNFrm::Initialize(const std::string& target, const std::string& table) {
    grid_bar()->Initialize();
    bar_->Initialize(target, table);
}

void CFormGNFrm::ChangeVariable(const std::string& name) { bar_->ApplyForVariable(name); }

void CFormGNFrm::StoreWindowPlacement(platform::Archive& archive) const {
    CGNFrame::StoreWindowPlacement(archive);
    bar_->Store(archive);
}

void CFormGNFrm::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    CGNFrame::LoadWindowPlacement(archive, what);
    bar_->Load(archive);
    bar_->OnGridMode(grid_bar()->grid_mode());
}

}  // namespace trevik
