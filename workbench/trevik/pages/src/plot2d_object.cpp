/*
 * Finds the device a page object draws on by climbing its parents until one has been lent, and
 * converts millimetres and points to units of the owner's paper.
 */
#include "plot2d_object.h"

#include "page_view.h"

namespace trevik {

CPlot2DObject::CPlot2DObject(CPlot2DView* owner, CPlot2DObject* parent)
    : CTrevikObject(owner, parent), view_(owner), parent_object_(parent) {}

CPlot2DObject::~CPlot2DObject() = default;

PageDC* CPlot2DObject::GetPageDC() const {
    if (dc_ != nullptr) return dc_;
    return parent_object_ != nullptr ? parent_object_->GetPageDC() : nullptr;
}

void CPlot2DObject::PrepareDC() {
    PageDC* dc = GetPageDC();
    // Without a device or a view the logical size keeps its former values.
    if (dc == nullptr || view_ == nullptr) return;
    const CRect page = view_->PageRect();
    dc->Prepare(page);
    const LogicalSize size = LogicalPageSize(page.Width(), page.Height());
    logical_width_ = size.width;
    logical_height_ = size.height;
}

void CPlot2DObject::RestoreDC() {
    if (PageDC* dc = GetPageDC()) dc->Restore();
}

int CPlot2DObject::ScaleToPage(double mm) const {
    return view_ != nullptr ? trevik::ScaleToPage(mm, view_->PaperWidth(), view_->PaperHeight())
                            : trevik::ScaleToPage(mm, 0, 0);
}

int CPlot2DObject::Points(double points) const { return ScaleToPage(points * kMmPerPoint); }

double CPlot2DObject::UnitsPerPoint() const {
    const int w = view_ != nullptr ? view_->PaperWidth() : 0, h = view_ != nullptr ? view_->PaperHeight() : 0;
    // The shorter side spans kPageUnits, so 210 x 297 and 297 x 210 give the same result.
    const double shorter = w > 0 && h > 0 ? std::min(w, h) : kFallbackPaper;
    return kPageUnits / shorter * kMmPerPoint;
}

}  // namespace trevik
