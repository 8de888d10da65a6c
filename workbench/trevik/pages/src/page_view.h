#pragma once
// The page view: a scroll view that shows the paper as a sheet with a
// shadow on a neutral ground, lays the sheet out for the window's size and
// the zoom, passes mouse work and commands to the page editor, keeps the
// page's paper size and draws the page for printing and export.

#include <QAbstractScrollArea>

class QMimeData;

#include <memory>
#include <string>
#include <utility>

#include "trevik/pages/page_import.h"
#include "fenwic/handles.h"
#include "platform/ui/command_router.h"
#include "plot2d_object.h"

namespace glemmar {
class CImportPage;
}
namespace platform {
class Archive;
}

namespace trevik {

class CPageCtrl;
class CPlot2DFrm;
using fenwic::HTREEITEM;

class CPlot2DView : public QAbstractScrollArea, public CPlot2DObject, public platform::ui::CommandTarget {
    Q_OBJECT
public:
    CPlot2DView(CPlot2DFrm* frame, const std::string& name, HTREEITEM page_item, QWidget* parent);
    ~CPlot2DView() override;

    CPlot2DFrm* frame() const { return frame_; }
    CPageCtrl* editor() const { return editor_.get(); }
    const std::string& name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    HTREEITEM page_item() const { return page_item_; }
    HTREEITEM regions_item() const { return regions_item_; }

    // A new page: the printer's paper without asking.
    int InitPage();

    int PaperWidth() const { return paper_width_; }
    int PaperHeight() const { return paper_height_; }
    void SetPaper(int width, int height);
    // The sheet in client pixels (the printer's page while printing).
    CRect PageRect() const { return page_rect_; }
    // The page's origin before scrolling.
    CPoint GetPageOffset() const { return {page_rect_.left, page_rect_.top}; }
    // The client area or the scroll range, whichever is larger.
    QRect GetDrawRect() const;
    // The device point of the view's origin: minus the scroll offset.
    QPoint ViewportOrigin() const;
    // Page units of the client points as the last drawing placed them.
    PageMapping Mapping() const;

    double zoom_x() const { return zoom_x_; }
    double zoom_y() const { return zoom_y_; }
    void SetZoom(double zoom);
    int sheet_flag = 1;
    // Adopts the printer's paper when it differs (asking unless silent); 1
    // when printing may go on.
    int CheckPaper(bool silent);

    // The page view record and the editor's after it.
    void StorePage(platform::Archive& archive) const;
    void LoadPage(platform::Archive& archive, const std::string& what);
    void ImportPage(const ImportedPage& received, const glemmar::CImportPage& record, int page);
    int TreeEvent(int code, HTREEITEM item, HTREEITEM other);

    bool OnCmdMsg(int id, platform::ui::CommandUI* ui) override;

    // Draws the page into a device whose page fills `page` (device
    // pixels): printers, PDF and SVG files, images.
    void RenderPage(QPainter& painter, const CRect& page);

    // Lays the sheet out anew for the client size.
    void Relayout();
    // Repaints at once (the regions' changes end here).
    void RepaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // A data-table column dragged from the explorer onto a graph of the
    // page makes its curve there, as a drop on the graph's layer item does.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The (target, dragged) explorer items of a drop at a client point; both
    // null when nothing there takes it.
    std::pair<HTREEITEM, HTREEITEM> DropItems(const QMimeData* data, QPoint at) const;
    void DrawSheet(QPainter& painter) const;
    void UpdateRulers();

    CPlot2DFrm* frame_;
    std::string name_;
    HTREEITEM page_item_;
    HTREEITEM regions_item_ = nullptr;
    int paper_width_ = 0, paper_height_ = 0;
    CRect page_rect_;
    double zoom_x_ = 1.0, zoom_y_ = 1.0;
    QPoint mouse_;
    bool printing_ = false;
    std::unique_ptr<CPageCtrl> editor_;
};

}  // namespace trevik
