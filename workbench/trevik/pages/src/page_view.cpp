/*
 * Shows one plot page as a sheet in a scrolling viewport and passes mouse, key, drag and command
 * input to the page editor it owns. Paper size, zoom and client size meet in Relayout, which sets
 * page_rect_ and the scroll ranges; painting and the mapping to page units read that rectangle
 * together with ViewportOrigin. RenderPage lends the same drawing path to another device by
 * swapping page_rect_ for a while. The click and explorer handlers call the editor inside Guarded
 * and run its deferred work afterwards, so a region is not destroyed while its own command is
 * still on the stack.
 */
#include "page_view.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <memory>

#include "frame/command_ids.h"
#include "glemmar/explorer_tree.h"
#include "glemmar/tree_handles.h"
#include "page_bar.h"
#include "page_clipboard.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_print.h"
#include "page_printer.h"
#include "page_tree.h"
#include "platform/archive.h"
#include "platform/prompt.h"
#include "rulers.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/record_checks.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace trevik {

// The view is its own owner and has no parent object, so a search for a lent page device that
// climbs this far ends here.
CPlot2DView::CPlot2DView(CPlot2DFrm* frame, const std::string& name, HTREEITEM page_item, QWidget* parent)
    : QAbstractScrollArea(parent), CPlot2DObject(this, nullptr), frame_(frame), name_(name), page_item_(page_item) {
    setObjectName(QStringLiteral("PageView"));
    // Without tracking, Qt reports moves only while a button is down, and the ruler marks and the
    // cursor shape would stand still in between.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    // Qt no longer clears the viewport before painting, so paintEvent has to fill all of it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    regions_item_ = InsertTreeItem("Regions", "TRV_ICON_Regions", page_item_, glemmar::TVI_LAST);
    editor_ = std::make_unique<CPageCtrl>(this, WorkbenchPageClipboard());
    editor_->OnCmdMsg(ID_TOOL_ARROW, nullptr);
    // The check is not silent here: a paper changed in the setup dialog replaces the page's paper
    // only if the user agrees.
    OnCommand(ID_FILE_PRINT_SETUP, [this] {
        RunPageSetup(this);
        CheckPaper(false);
    });
    OnCommand(ID_FILE_PRINT, [this] { PrintCommand(*this, false); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintCommand(*this, true); });
    OnCommand(ID_EXPORT_PDF, [this] { ExportCommand(*this, false); });
    OnCommand(ID_EXPORT_SVG, [this] { ExportCommand(*this, true); });
}

CPlot2DView::~CPlot2DView() {
    // reset() clears the pointer before the editor's destructor runs, so a call back into Relayout
    // or RepaintNow during it finds no editor and leaves the tracker alone. The editor goes while
    // the item above its regions still exists.
    editor_.reset();
    DeleteTreeItem(regions_item_);
    regions_item_ = nullptr;
}

int CPlot2DView::InitPage() { return CheckPaper(true); }

// Lays out but does not ask for a repaint; CheckPaper does that itself after the call.
void CPlot2DView::SetPaper(int width, int height) {
    paper_width_ = width;
    paper_height_ = height;
    Relayout();
}

QRect CPlot2DView::GetDrawRect() const {
    const QSize client = viewport()->size();
    // The scroll maximum is what the layout has beyond the client, so adding the client gives the
    // whole: a layout 1100 wide in a client of 800 has a maximum of 300, and 300 + 800 = 1100.
    const int w = std::max(client.width(), horizontalScrollBar()->maximum() + client.width());
    const int h = std::max(client.height(), verticalScrollBar()->maximum() + client.height());
    return QRect(0, 0, w, h);
}

QPoint CPlot2DView::ViewportOrigin() const {
    // A print device has no scroll offset, and the window's must not shift the printed page.
    if (printing_) return {0, 0};
    return {-horizontalScrollBar()->value(), -verticalScrollBar()->value()};
}

PageMapping CPlot2DView::Mapping() const { return PageMapping::For(page_rect_, ViewportOrigin()); }

void CPlot2DView::SetZoom(double zoom) {
    zoom_x_ = zoom_y_ = zoom;
    Relayout();
    viewport()->update();
}

void CPlot2DView::Relayout() {
    // While printing, page_rect_ holds the device's page, and a layout for the window would
    // overwrite it in the middle of the drawing.
    if (printing_) return;
    const QSize client = viewport()->size();
    const SheetLayout layout = LayoutSheet(client.width(), client.height(), paper_width_, paper_height_, zoom_x_, zoom_y_);
    // Set before the scroll bars: a shrinking range can pull a bar's value in and so reach
    // scrollContentsBy, which has to find the new sheet.
    page_rect_ = layout.page;
    // A layout of 1500 in a client of 1000 scrolls from 0 to 500; one that fits gets the range 0
    // to 0.
    horizontalScrollBar()->setRange(0, std::max(0, layout.scroll_width - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, layout.scroll_height - client.height()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // The tracker follows its regions to their new place on the screen.
    if (editor_ && editor_->tracker()) {
        editor_->HideTracker(true);
        editor_->UpdateTracker();
    }
    UpdateRulers();
}

void CPlot2DView::RepaintNow() {
    if (editor_ && editor_->tracker()) {
        editor_->HideTracker(true);
        editor_->UpdateTracker();
    }
    // repaint() draws before it returns, where update() would only queue the drawing; the tracker
    // has been moved by then.
    viewport()->repaint();
    UpdateRulers();
}

// Answers 0 when the printer gives no valid paper or the user declines the change. A silent call
// adopts the new size without asking.
int CPlot2DView::CheckPaper(bool silent) {
    const PrinterPaper paper = CurrentPaper();
    if (!paper.valid) return 0;
    // Both sides must match: a page of 210 x 297 differs from a printer paper of 297 x 210. A
    // paper with a side below 1 is passed over, and the page keeps its own size.
    if ((paper.width == paper_width_ && paper.height == paper_height_) || paper.width < 1 || paper.height < 1) return 1;
    if (!silent && platform::ask("Paper size is different from printer setting. Update page?", platform::PromptKind::yes_no,
                                 platform::PromptSeverity::question) == platform::PromptAnswer::no)
        return 0;
    SetPaper(paper.width, paper.height);
    if (frame_ != nullptr && frame_->page_bar() != nullptr) frame_->page_bar()->SetPaperText(paper.name);
    viewport()->update();
    return 1;
}

void CPlot2DView::DrawSheet(QPainter& painter) const {
    const QPoint o = ViewportOrigin();
    const CRect shadow = SheetShadow(page_rect_);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(QColor(64, 64, 64));
    // The shadow comes first so that the sheet covers it. QRect counts its second corner as
    // inside, hence the minus 1: left 10 and right 110 give a width of 100.
    painter.drawRect(QRect(QPoint(shadow.left, shadow.top) + o, QPoint(shadow.right - 1, shadow.bottom - 1) + o));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(page_rect_.left, page_rect_.top) + o, QPoint(page_rect_.right - 1, page_rect_.bottom - 1) + o));
}

// Paints from back to front: ground, sheet, page content, then the editor's overlay on top. The
// sheet is drawn in viewport pixels, before the page device takes over the painter.
void CPlot2DView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(160, 160, 160));
    if (sheet_flag != 0) DrawSheet(painter);
    PageDC dc(painter, ViewportOrigin(), false);
    dc.visible = viewport()->rect();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    editor_->DrawPage(dc);
    editor_->DrawOverlay(painter);
}

void CPlot2DView::RenderPage(QPainter& painter, const CRect& page) {
    const CRect screen = page_rect_;
    // Objects read PageRect() when they prepare the device, so swapping the rectangle is enough to
    // scale them to the new page. The flag goes with it, taking the scroll offset out and holding
    // back Relayout.
    page_rect_ = page;
    printing_ = true;
    PageDC dc(painter, QPoint(0, 0), true);
    dc.visible = QRect(0, 0, page.Width(), page.Height());
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    editor_->DrawPage(dc);
    printing_ = false;
    page_rect_ = screen;
}

void CPlot2DView::UpdateRulers() {
    if (frame_ == nullptr) return;
    for (int k = 0; k < 2; ++k)
        if (CRullerView* ruler = frame_->ruler(k)) ruler->update();
}

void CPlot2DView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

// The deltas are not needed, since ViewportOrigin reads the scroll bars anew at each drawing.
void CPlot2DView::scrollContentsBy(int, int) {
    if (editor_ && editor_->tracker()) {
        editor_->HideTracker(true);
        editor_->UpdateTracker();
    }
    viewport()->update();
    UpdateRulers();
}

namespace {

PageMouse Mouse(MouseMessage message, const QMouseEvent* event) {
    return {message, event->position().toPoint(), event->globalPosition().toPoint()};
}

}  // namespace

void CPlot2DView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const bool left = event->button() == Qt::LeftButton;
    if (!left && event->button() != Qt::RightButton) return;
    const QPoint p = event->position().toPoint();
    Guarded("a page click", [&] {
        // Graphs are offered the click first; the editor's own selection and tools see it only
        // when no graph took it.
        if (!editor_->ForwardToGraphs(Mouse(left ? MouseMessage::left_down : MouseMessage::right_down, event))) {
            if (left) editor_->OnLButtonDown(p, event->modifiers());
            else editor_->OnRButtonDown(p, event->modifiers(), event->buttons(), event->globalPosition().toPoint());
        }
    });
    // Runs after the handlers have returned: a region deleted from its context menu is still
    // executing code inside the guarded call.
    editor_->RunDeferred();
}

void CPlot2DView::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();
    if (frame_ != nullptr) {
        // Ruler 0 runs along the height and takes y, ruler 1 along the width and takes x.
        if (CRullerView* ruler = frame_->ruler(0)) ruler->MoveCursorMark(mouse_.y());
        if (CRullerView* ruler = frame_->ruler(1)) ruler->MoveCursorMark(mouse_.x());
    }
    editor_->OnMouseMove(mouse_, event->modifiers(), event->buttons());
    // Asked after the move was handled, so the shape fits the state that the move left behind.
    viewport()->setCursor(editor_->CursorAt(mouse_));
}

void CPlot2DView::mouseReleaseEvent(QMouseEvent* event) {
    const bool left = event->button() == Qt::LeftButton;
    if (!left && event->button() != Qt::RightButton) return;
    Guarded("a page click", [&] {
        // The test for the left button stands last so that graphs are offered a right release too;
        // one they don't take ends here.
        if (!editor_->ForwardToGraphs(Mouse(left ? MouseMessage::left_up : MouseMessage::right_up, event)) && left)
            editor_->OnLButtonUp(event->position().toPoint(), event->modifiers());
    });
    editor_->RunDeferred();
}

void CPlot2DView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Guarded("a page click", [&] {
        if (!editor_->ForwardToGraphs(Mouse(MouseMessage::left_double, event)))
            editor_->OnLButtonDblClk(event->position().toPoint());
    });
    editor_->RunDeferred();
}

void CPlot2DView::keyPressEvent(QKeyEvent* event) {
    // Escape is used up only when there was a gesture to cancel, and Delete only when something is
    // selected; otherwise the base class gets the key.
    if (event->key() == Qt::Key_Escape && editor_->CancelGesture()) return;
    if (event->key() == Qt::Key_Delete && editor_->GetSelectedCount() + editor_->GetGroupCount() > 0) {
        editor_->OnDelete();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CPlot2DView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave && frame_ != nullptr) {
        // Client coordinates start at 0, so -1000 takes the mark off the ruler once the pointer
        // has left.
        if (CRullerView* ruler = frame_->ruler(0)) ruler->MoveCursorMark(-1000);
        if (CRullerView* ruler = frame_->ruler(1)) ruler->MoveCursorMark(-1000);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// A target in the result implies that the workbench and the dragged item exist too, which is why
// callers test the target alone before using GetTrevikFrame().
std::pair<HTREEITEM, HTREEITEM> CPlot2DView::DropItems(const QMimeData* data, QPoint at) const {
    CTrevikFrame* workbench = GetTrevikFrame();
    if (workbench == nullptr || workbench->GetExplorer() == nullptr) return {};
    const HTREEITEM dragged = workbench->GetExplorer()->DraggedItem(data);
    if (dragged == nullptr) return {};
    const CPoint page = Mapping().ToPage(QPointF(at));
    // The topmost shown region under the point that takes drops.
    for (int i = editor_->count(); i >= 1; --i) {
        const RegionEntry& e = editor_->entry(i);
        // Normalised because a rectangle may have its corners swapped, which would make the point
        // test fail. A region without a drop target does not end the search: the one beneath it
        // may still take the drop.
        if (e.state == kHidden || e.region == nullptr || !PtInRect(Normalised(e.rect), page)) continue;
        if (const HTREEITEM target = e.region->DropTargetItem()) return {target, dragged};
    }
    return {};
}

void CPlot2DView::dragEnterEvent(QDragEnterEvent* event) {
    // Taken at once when the drag names an explorer item: whether it can be
    // dropped depends on where it is moved.
    if (CTrevikFrame* workbench = GetTrevikFrame();
        workbench != nullptr && workbench->GetExplorer() != nullptr &&
        workbench->GetExplorer()->DraggedItem(event->mimeData()) != nullptr)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlot2DView::dragMoveEvent(QDragMoveEvent* event) {
    const auto [target, dragged] = DropItems(event->mimeData(), event->position().toPoint());
    // Code 6 asks whether the target takes the dragged item, nonzero for yes; code 7 in dropEvent
    // carries it out.
    if (target != nullptr && GetTrevikFrame()->ProcessTreeMessages(6, target, dragged) != 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CPlot2DView::dropEvent(QDropEvent* event) {
    // The explorer keeps its item whatever happens here.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The curve is made once the drag has ended (making it may ask about the
    // axes), from the items as they are then.
    auto data = std::make_shared<QMimeData>();
    // The event's data lasts only as long as the drag, so the delayed call needs its own copy.
    for (const QString& format : event->mimeData()->formats()) data->setData(format, event->mimeData()->data(format));
    const QPoint at = event->position().toPoint();
    // With the view as context, Qt drops the call if the view is destroyed first. The target is
    // looked up and asked again, since regions and items may have changed meanwhile.
    QTimer::singleShot(0, this, [this, data, at] {
        const auto [target, dragged] = DropItems(data.get(), at);
        if (target == nullptr || GetTrevikFrame()->ProcessTreeMessages(6, target, dragged) == 0) return;
        GetTrevikFrame()->ProcessTreeMessages(7, target, dragged);
    });
}

bool CPlot2DView::OnCmdMsg(int id, platform::ui::CommandUI* ui) {
    // The editor comes first; the view's own print and export commands are reached only when it
    // does not handle the id.
    bool handled = editor_->OnCmdMsg(id, ui) || platform::ui::CommandTarget::OnCmdMsg(id, ui);
    // A null `ui` means the command was executed; a mere query of its state must not set off
    // deferred work.
    if (ui == nullptr) editor_->RunDeferred();
    return handled;
}

// ---- records -------------------------------------------------------------------

void CPlot2DView::StorePage(platform::Archive& archive) const {
    archive << static_cast<std::int32_t>(paper_width_) << static_cast<std::int32_t>(paper_height_);
    StoreRect(archive, page_rect_);
    archive << zoom_x_ << zoom_y_;
    editor_->Store(archive);
}

void CPlot2DView::LoadPage(platform::Archive& archive, const std::string& what) {
    const std::int32_t width = ReadInRange(archive, what, "paper width", 0, 100000);
    const std::int32_t height = ReadInRange(archive, what, "paper height", 0, 100000);
    ReadRect(archive);  // the screen layout at the time of storing
    const double zx = ReadFinite(archive, what, "horizontal zoom");
    // Read to keep the archive in step; SetZoom applies the horizontal zoom to both axes.
    ReadFinite(archive, what, "vertical zoom");
    paper_width_ = width;
    paper_height_ = height;
    editor_->Load(archive, what);
    // Comes after the paper and the regions are in place, because it lays out the sheet from them
    // and moves the tracker.
    SetZoom(zx);
}

void CPlot2DView::ImportPage(const ImportedPage& received, const glemmar::CImportPage& record, int page) {
    editor_->ImportPage(received, record, page);
    SetZoom(zoom_x_);
    RepaintNow();
}

int CPlot2DView::TreeEvent(int code, HTREEITEM item, HTREEITEM other) {
    // Stays 0 when the guarded call ends before the editor has answered.
    int result = 0;
    Guarded("an explorer event", [&] { result = editor_->OnTreeEvent(code, item, other); });
    editor_->RunDeferred();
    return result;
}

}  // namespace trevik
