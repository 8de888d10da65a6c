#include "fits_window.h"

#include <QCursor>
#include <QMdiArea>
#include <QMenu>
#include <QVBoxLayout>

#include "fits_bar.h"
#include "page_tree.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "trevik_frame.h"

namespace trevik {

CFitsGNView::CFitsGNView(CFitsGNFrm& frame, const std::string& name, HTREEITEM item, QWidget* parent)
    : QWidget(parent), frame_(frame), name_(name), item_(item) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    log_ = new CFitsLog(this);
    layout->addWidget(log_);
}

void CFitsGNView::ShowMenu() {
    QMenu menu;
    AddCommand(menu, QStringLiteral("A&ctivate"), ID_FITS_ACTIVATE);
    AddCommand(menu, QStringLiteral("&Minimize"), ID_FITS_MINIMIZE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_FITS_SELECT, false);
    AddCommand(menu, QStringLiteral("&Rename"), ID_FITS_RENAME);
    AddCommand(menu, QStringLiteral("&Delete"), ID_FITS_DELETE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("P&roperties..."), ID_FITS_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) frame_.OnCmdMsg(id, nullptr);
}

int CFitsGNView::TreeEvent(int code, HTREEITEM item) {
    switch (code) {
        case 2:
            if (item == item_) ShowMenu();
            return 1;
        case 3:
            if (item == item_) frame_.OnCmdMsg(ID_FITS_PROPERTIES, nullptr);
            else frame_.fits_bar()->OnTreeSelect(item);
            return 1;
        case 4:
            if (item == item_) name_ = TreeText(item);
            return 1;
        default: return 0;
    }
}

CFitsGNFrm::CFitsGNFrm(CTrevikFrame& workbench, const std::string& name, HTREEITEM item)
    : CGNFrame(workbench, WindowKind::fits, name, "a fits command") {
    setObjectName(QStringLiteral("FitsFrame"));
    view_ = new CFitsGNView(*this, name, item, widget());
    bar_ = new CFitsGNBar(*this, widget());
    routine_place_ = new QWidget(widget());
    auto* place = new QVBoxLayout(routine_place_);
    place->setContentsMargins(0, 0, 0, 0);
    AddTopBar(bar_);
    AddTopBar(routine_place_);
    SetView(view_);
    connect(grid_bar(), &CGridGNBar::edited, this, [this] { this->workbench().SetModified(1); });

    OnCommand(ID_FITS_ACTIVATE, [this] {
        showNormal();
        raise();
        if (mdiArea() != nullptr) mdiArea()->setActiveSubWindow(this);
    });
    OnCommand(ID_FITS_MINIMIZE, [this] { showMinimized(); });
    OnCommand(ID_FITS_RENAME, [this] {
        if (CaretItem() == view_->tree_item()) EditCaretLabel();
    });
    OnCommand(ID_FITS_DELETE, [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    OnCommand(ID_FITS_PROPERTIES, [] {
        platform::ask("Fits Window to perform curve fits.", platform::PromptKind::ok, platform::PromptSeverity::information);
    });
}

void CFitsGNFrm::Initialize(const std::string& owner, const std::string& routine) {
    grid_bar()->Initialize();
    bar_->InitializeBar(owner, routine);
}

void CFitsGNFrm::ChangeVariable(const std::string& name) { bar_->OnVariableChanged(name); }

void CFitsGNFrm::StoreWindowPlacement(platform::Archive& archive) const {
    CGNFrame::StoreWindowPlacement(archive);
    bar_->StoreBar(archive);
}

void CFitsGNFrm::LoadWindowPlacement(platform::Archive& archive, const std::string& what) {
    CGNFrame::LoadWindowPlacement(archive, what);
    bar_->LoadBar(archive, what);
}

}  // namespace trevik
