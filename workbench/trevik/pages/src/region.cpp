/*
 * Gives regions their shared behaviour: a rectangle kept by the editor or by the region itself,
 * and the context menu with its commands. A chosen id goes through OnCmdMsg to the handlers bound
 * in the constructor, which work on the editor's lists by the region's current index.
 */
#include "region.h"

#include <QCursor>
#include <QMenu>

#include "page_ctrl.h"
#include "page_tree.h"
#include "page_view.h"
#include "popup_menu.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {

CRegionWnd::CRegionWnd(CPlot2DView* owner, CPageCtrl* editor) : CPlot2DObject(owner, editor), editor_(editor) {
    OnCommand(ID_SHOW_REGION, [this] { OnShowRegion(); });
    OnCommand(ID_HIDE_REGION, [this] { OnHideRegion(); });
    OnCommand(ID_SELECT_REGION, [this] { OnSelect(); });
    OnCommand(ID_DELETE_REGION, [this] { OnDelete(); });
    OnCommand(ID_RENAME_REGION, [this] { OnRename(); });
    OnCommand(ID_REGION_PROPERTIES, [this] { OnProperties(); });
}

CRegionWnd::~CRegionWnd() = default;

int CRegionWnd::OwnIndex() const { return editor_ != nullptr ? editor_->IndexOf(this) : 0; }

CRect CRegionWnd::GetRegionRect() const {
    if (editor_ != nullptr && OwnIndex() > 0) return editor_->RectOf(this);
    return own_rect_;
}

void CRegionWnd::SetRegionRect(const CRect& rect) {
    // Kept up even for a listed region, so a rectangle set before listing, or last set here,
    // remains when the region is in no list.
    own_rect_ = rect;
    if (editor_ != nullptr && OwnIndex() > 0) editor_->SetRectOf(this, rect);
}

void CRegionWnd::Redraw() const {
    if (editor_ != nullptr) editor_->RedrawRegions(this);
}

void CRegionWnd::ShowContextMenu(HTREEITEM) {
    if (editor_ == nullptr) return;
    const int i = OwnIndex();
    // Index 0 means not listed, and the test keeps entry() from being asked for it.
    const bool hidden = i > 0 && editor_->entry(i).state == kHidden;
    QMenu menu;
    AddCommand(menu, QStringLiteral("&Show Region"), ID_SHOW_REGION, hidden);
    AddCommand(menu, QStringLiteral("&Hide Region"), ID_HIDE_REGION, !hidden);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Select"), ID_SELECT_REGION);
    AddCommand(menu, QStringLiteral("&Rename"), ID_RENAME_REGION);
    AddCommand(menu, QStringLiteral("&Delete"), ID_DELETE_REGION);
    menu.addSeparator();
    AddCommand(menu, QStringLiteral("&Properties..."), ID_REGION_PROPERTIES);
    if (const int id = RunPopup(menu, QCursor::pos())) OnCmdMsg(id, nullptr);
}

void CRegionWnd::RenameFromTreeItem(HTREEITEM item) { name = TreeText(item); }

void CRegionWnd::OnShowRegion() {
    if (editor_ == nullptr) return;
    editor_->ShowRegions(OwnIndex());
    Redraw();
}

void CRegionWnd::OnHideRegion() {
    if (editor_ == nullptr) return;
    editor_->HideRegions(OwnIndex());
    Redraw();
}

void CRegionWnd::OnSelect() {
    if (editor_ == nullptr) return;
    editor_->OnArrow();
    // Takes the editor's click path without modifiers, like a plain click on the region.
    editor_->ClickSelect(Qt::NoModifier, QPoint(0, 0), OwnIndex());
}

void CRegionWnd::OnDelete() {
    if (editor_ == nullptr) return;
    editor_->HideRegions(OwnIndex());
    Redraw();
    // The region goes when its command has returned.
    CPageCtrl* editor = editor_;
    // The lambda holds the editor itself, since reading it through `self` would touch a region
    // that may be gone. `self` is only looked up, and anew, because indices shift; a second queued
    // deletion finds 0 and does nothing.
    editor->Defer([editor, self = this] {
        if (const int i = editor->IndexOf(self)) editor->DeleteRegions(i);
    });
}

void CRegionWnd::OnRename() { EditCaretLabel(); }

void CRegionWnd::OnProperties() {
    // Zero means the dialog was not confirmed, so nothing needs repainting.
    if (EditProperties() != 0) Redraw();
}

}  // namespace trevik
