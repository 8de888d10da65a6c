/*
 * Converts between paper, page units and pixels, and places the sheet in its window. Page units
 * are tied to the shorter side, which measures kPageUnits, so a length in units keeps its share of
 * that side at any zoom. Paper without a positive width and height is replaced by kFallbackPaper.
 */
#include "trevik/pages/page_units.h"

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"

namespace trevik {

using fenwic::NINT;

namespace {

bool has_size(int width, int height) { return width > 0 && height > 0; }

}  // namespace

int ScaleToPage(double mm, int paper_width, int paper_height) {
    const double shorter = has_size(paper_width, paper_height) ? std::min(paper_width, paper_height) : kFallbackPaper;
    return NINT(kPageUnits / shorter * mm);
}

int PointsToPage(double points, int paper_width, int paper_height) {
    return ScaleToPage(points * kMmPerPoint, paper_width, paper_height);
}

// For 210 x 297 just the height is computed, as 1.414 times kPageUnits; the width keeps its
// default. A square sets both sides.
LogicalSize LogicalPageSize(int width, int height) {
    LogicalSize size;
    if (width <= 0 || height <= 0) return size;
    if (width <= height) size.height = NINT(static_cast<double>(height) / width * kPageUnits);
    if (width >= height) size.width = NINT(static_cast<double>(width) / height * kPageUnits);
    return size;
}

double PixelsPerUnit(const CRect& page) {
    const int shorter = std::min(page.Width(), page.Height());
    // At least one pixel is assumed, so the factor can't become zero for a collapsed page.
    return std::max(shorter, 1) / static_cast<double>(kPageUnits);
}

SheetLayout LayoutSheet(int client_width, int client_height, int paper_width, int paper_height, double zoom_x,
                        double zoom_y) {
    double pw = paper_width, ph = paper_height;
    if (!has_size(paper_width, paper_height)) pw = ph = kFallbackPaper;
    const double cw = std::max(client_width, 0), ch = std::max(client_height, 0);
    // One factor for both sides keeps the paper's shape. A client of 1000 x 800 with 210 x 297
    // paper gives a 566 x 800 fit, 509 x 720 after the 0.9, and a page from (245,40) to (754,760).
    const double s = std::min(cw / pw, ch / ph);
    const int fitted_width = NINT(NINT(pw * s) * 0.9);
    const int fitted_height = NINT(NINT(ph * s) * 0.9);
    const int x = std::max(NINT(fitted_width * zoom_x), 10);
    const int y = std::max(NINT(fitted_height * zoom_y), 10);
    // A page larger than the window starts at 10 rather than at a negative position.
    const int dx = std::max((client_width - x) / 2, 10);
    const int dy = std::max((client_height - y) / 2, 10);
    SheetLayout layout;
    layout.page = CRect{dx, dy, dx + x, dy + y};
    const double fx = zoom_x > 1.0001 ? 1.1 : 1.0;
    const double fy = zoom_y > 1.0001 ? 1.1 : 1.0;
    layout.scroll_width = NINT(layout.page.right * fx);
    layout.scroll_height = NINT(layout.page.bottom * fy);
    return layout;
}

CRect SheetShadow(const CRect& page) {
    const int width = page.Width();
    const int dx = std::max(static_cast<int>(width * 0.03 * 1.5), 5);
    const int dy = std::max(static_cast<int>(width * 0.03), 5);
    return CRect{page.left + dx, page.top + dy, page.right + dx, page.bottom + dy};
}

}  // namespace trevik
