/*
 * Draws the shape regions of a page, edits them through their dialogs and registers how they are
 * created. A region takes its place from GetRegionRect and its look from its `style` member, which
 * Draw turns into a pen and brush on the page's painter. EditProperties replaces that style when
 * the dialog is accepted, and CopyTo passes it to another region of the same class.
 * RegisterShapeRegions ties each region kind to a factory, with rectangles and ellipses sharing
 * one class.
 */
#include "shape_regions.h"

#include <QPainter>
#include <QPolygon>

#include "page_ctrl.h"
#include "page_pens.h"
#include "page_tree.h"
#include "shape_dialogs.h"
#include "trevik/pages/region_kinds.h"

namespace trevik {

namespace {

// Normalized, so a rectangle whose corners are swapped still yields a box with a positive size.
QRect Box(const CRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized(); }
QPoint Q(CPoint p) { return {p.x, p.y}; }

// GDI rectangles and ellipses fill the box up to one unit short of its
// right and bottom edges; QPainter's outline runs along them.
QRectF Outline(const CRect& r) {
    const QRect b = Box(r);
    return QRectF(b.left(), b.top(), b.width(), b.height());
}

}  // namespace

CRectWnd::CRectWnd(CPlot2DView* owner, CPageCtrl* editor, bool ellipse) : CRegionWnd(owner, editor), ellipse_(ellipse) {}

// Returns 1 even when there is no page DC or the mode is negative and nothing is drawn.
int CRectWnd::Draw(int mode) {
    PageDC* dc = GetPageDC();
    if (dc == nullptr || mode < 0) return 1;
    QPainter& p = dc->painter();
    // The painter belongs to the page DC, so its pen and brush are put back for whatever is drawn
    // next.
    p.save();
    p.setPen(PagePen(style.border_style, Points(style.border_width), style.border_color));
    p.setBrush(PageBrush(style.filled == 1, style.hatch, style.fill_color, dc->mapping().scale));
    if (ellipse_) p.drawEllipse(Outline(GetRegionRect()));
    else p.drawRect(Outline(GetRegionRect()));
    p.restore();
    return 1;
}

int CRectWnd::SetHiddenIcon() {
    SetTreeIcon(tree_item, ellipse_ ? "TRV_ICON_Circle_Hidden" : "TRV_ICON_Rect_Hidden");
    return 1;
}

int CRectWnd::SetShownIcon() {
    SetTreeIcon(tree_item, ellipse_ ? "TRV_ICON_Circle" : "TRV_ICON_Rect");
    return 1;
}

// Returns 1 for an accepted dialog even if no value differs, and 0 on cancel with the style
// untouched.
int CRectWnd::EditProperties() {
    CRectProperties dialog(style);
    if (dialog.exec() != QDialog::Accepted) return 0;
    style = dialog.style();
    return 1;
}

void CRectWnd::CopyTo(CRegionWnd& target) const {
    // A target of another class is left as it is. ellipse_ is not copied, so a rectangle can give
    // its look to an ellipse without changing its form.
    if (auto* shape = dynamic_cast<CRectWnd*>(&target)) shape->style = style;
}

CLineWnd::CLineWnd(CPlot2DView* owner, CPageCtrl* editor) : CRegionWnd(owner, editor) {}

// A mode from 0 to 3 is stored as the direction; other values leave the direction as it was.
int CLineWnd::InitNew(int mode) {
    // Loading (1) and import (-1) bring their own direction.
    if (mode >= 0 && mode <= 3) style.direction = mode;
    return 1;
}

int CLineWnd::Draw(int mode) {
    PageDC* dc = GetPageDC();
    if (dc == nullptr || mode < 0) return 1;
    QPainter& p = dc->painter();
    p.save();
    p.setPen(PagePen(style.line_style, Points(style.line_width), style.line_color));
    // The line has no end points of its own: they follow from the region's rectangle and the
    // direction, so moving or resizing the region carries the line along.
    const LineEnds ends = LineEndPoints(GetRegionRect(), style.direction);
    p.drawLine(Q(ends.start), Q(ends.end));
    if (style.arrow_at_start != 0 || style.arrow_at_end != 0) {
        // Arrowheads are filled with the line's colour and outlined with its pen, which is still
        // set.
        p.setBrush(ToColor(style.line_color));
        const double length = Points(style.arrow_length);
        // The two ends are independent, so a line can have a head at either end or at both.
        for (bool at_start : {true, false}) {
            if ((at_start ? style.arrow_at_start : style.arrow_at_end) == 0) continue;
            const Triangle t = ArrowHead(ends.start, ends.end, length, at_start);
            const QPoint corners[3] = {Q(t.p[0]), Q(t.p[1]), Q(t.p[2])};
            p.drawPolygon(corners, 3, Qt::WindingFill);
        }
    }
    p.restore();
    return 1;
}

int CLineWnd::SetHiddenIcon() {
    SetTreeIcon(tree_item, "TRV_ICON_Line_Hidden");
    return 1;
}

int CLineWnd::SetShownIcon() {
    SetTreeIcon(tree_item, "TRV_ICON_Line");
    return 1;
}

int CLineWnd::EditProperties() {
    CLineProperties dialog(style);
    if (dialog.exec() != QDialog::Accepted) return 0;
    // The dialog offers no choice of direction; putting the old one back keeps the line on its
    // diagonal whatever style the dialog returns.
    const int direction = style.direction;
    style = dialog.style();
    style.direction = direction;
    return 1;
}

void CLineWnd::CopyTo(CRegionWnd& target) const {
    // Copies the direction as well, unlike EditProperties, so the target takes over the diagonal
    // too.
    if (auto* line = dynamic_cast<CLineWnd*>(&target)) line->style = style;
}

void RegisterShapeRegions() {
    RegisterRegionKind(kRegionRect, {"Rectangle", "TRV_ICON_Rect", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                         return std::make_unique<CRectWnd>(v, e, false);
                                     }});
    RegisterRegionKind(kRegionEllipse, {"Ellipse", "TRV_ICON_Circle", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                            return std::make_unique<CRectWnd>(v, e, true);
                                        }});
    RegisterRegionKind(kRegionLine, {"Line", "TRV_ICON_Line", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                         return std::make_unique<CLineWnd>(v, e);
                                     }});
    // Bezier and bitmap regions are registered with the empty class, so they can be created and
    // placed like the others.
    RegisterRegionKind(kRegionBezier, {"Bezier", "TRV_ICON_Bezier", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                           return std::make_unique<CEmptyRegion>(v, e);
                                       }});
    RegisterRegionKind(kRegionBitmap, {"Bitmap", "TRV_ICON_Bitmap", false, [](CPlot2DView* v, CPageCtrl* e, int) {
                                           return std::make_unique<CEmptyRegion>(v, e);
                                       }});
}

}  // namespace trevik
