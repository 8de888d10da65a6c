/*
 * Supplies the shell shared by both window kinds: a column with bars on top, a stretching view and
 * the grid bar last. Explorer events enter through the view's TreeEvent, which either opens the
 * menu or sends a command to the frame, or passes a selection down to the derived window. The
 * commands themselves are lambdas registered in the constructor.
 */
#include "gn_frame.h"

#include <QCursor>
#include <QMdiArea>
#include <QMenu>

#include "field_help.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "popup_menu.h"
#include "trevik_frame.h"

namespace trevik {

CGNView::CGNView(CGNFrame& frame, const std::string& name, HTREEITEM item, QWidget* parent)
    : QWidget(parent), frame_(frame), name_(name), item_(item) {}

// Returns 1 for the three handled codes even when the item is not the window's own and nothing was
// done, and 0 for other codes.
int CGNView::TreeEvent(int code, HTREEITEM item) {
    switch (code) {
        case 2:
            if (item == item_) frame_.ShowWindowMenu();
            return 1;
        case 3:
            if (item == item_) frame_.OnCmdMsg(ID_GN_PROPERTIES, nullptr);
            else frame_.OnTreeSelect(item);
            return 1;
        case 4:
            if (item == item_) name_ = TreeText(item);
            return 1;
        default: return 0;
    }
}

CGNFrame::CGNFrame(CTrevikFrame& workbench, WindowKind kind, const std::string& name, const char* what,
                   const char* properties)
    : MdiChild(workbench, what), kind_(kind) {
    // Closing destroys the frame, and the destructor then takes it off the workbench's list.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(this);
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    grid_bar_ = new CGridGNBar(content);
    column_->addWidget(grid_bar_);
    setWidget(content);
    setWindowTitle(QString::fromStdString(name));
    TakeFieldHelp(this, kind == WindowKind::form ? 7236 : 7239);
    resize(720, 520);
    connect(grid_bar_, &CGridGNBar::edited, this, [this] { workbench_.SetModified(1); });

    OnCommand(ID_GN_ACTIVATE, [this] {
        showNormal();
        raise();
        if (mdiArea() != nullptr) mdiArea()->setActiveSubWindow(this);
    });
    OnCommand(ID_GN_MINIMIZE, [this] { showMinimized(); });
    OnCommand(ID_GN_RENAME, [this] {
        if (CaretItem() == view_base()->tree_item()) EditCaretLabel();
    });
    // The window closes (after its question) once the command has returned.
    OnCommand(ID_GN_DELETE, [this] { QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection); });
    // Only the pointer is captured, so the text must outlive the frame; a string literal does.
    OnCommand(ID_GN_PROPERTIES, [properties] {
        platform::ask(properties, platform::PromptKind::ok, platform::PromptSeverity::information);
    });
}

CGNFrame::~CGNFrame() {
    // The bars and the view go first, while the frame they refer to still has its members; left to
    // the base class, they would outlive this part of the object.
    delete widget();
    workbench_.RemoveWindow(kind_, this);
}

void CGNFrame::ShowWindowMenu() {
    QMenu menu;
    AddCommand(menu, QStringLiteral("A&ctivate"), ID_GN_ACTIVATE);
    AddCommand(menu, QStringLiteral("&Minimize"), ID_GN_MINIMIZE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_GN_SELECT, false);
    AddCommand(menu, QStringLiteral("&Rename"), ID_GN_RENAME);
    AddCommand(menu, QStringLiteral("&Delete"), ID_GN_DELETE);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("P&roperties..."), ID_GN_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) OnCmdMsg(id, nullptr);
}

// The grid bar is already in the column, so inserting by index keeps it last: the first bar goes
// to 0, the view to 1 and the grid bar moves to 2.
void CGNFrame::AddTopBar(QWidget* bar) { column_->insertWidget(top_bars_++, bar); }

// The count of top bars is left alone, so a bar added later would still land above the view.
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
