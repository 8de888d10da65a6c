#pragma once
// The base that every object of a plot page carries: the page view as its
// owner and its container as its parent, a lent page device (an object
// without one draws through its parent's), and the page units of the
// owner's paper.

#include <string>

#include "page_dc.h"
#include "trevik/pages/page_units.h"
#include "trevik_object.h"

namespace trevik {

class CPlot2DView;

class CPlot2DObject : public CTrevikObject {
public:
    CPlot2DObject() = default;
    CPlot2DObject(CPlot2DView* owner, CPlot2DObject* parent);
    ~CPlot2DObject() override;

    // The page view the object belongs to; null for a copy on the page
    // clipboard, which belongs to no page.
    CPlot2DView* view() const { return view_; }
    CPlot2DObject* parent_object() const { return parent_object_; }
    void set_parent_object(CPlot2DObject* parent) { parent_object_ = parent; }

    // The lent device, or the parent's when none is lent.
    virtual PageDC* GetPageDC() const;
    void SetPageDC(PageDC* dc) { dc_ = dc; }
    // Page units on the lent device for the owner's page rectangle; the
    // logical page size follows it.
    void PrepareDC();
    void RestoreDC();
    int logical_width() const { return logical_width_; }
    int logical_height() const { return logical_height_; }

    // Page units of millimetres and of points on the owner's paper.
    int ScaleToPage(double mm) const;
    int Points(double points) const;
    double UnitsPerPoint() const;

private:
    CPlot2DView* view_ = nullptr;
    CPlot2DObject* parent_object_ = nullptr;
    PageDC* dc_ = nullptr;
    int logical_width_ = 0;
    int logical_height_ = 0;
};

}  // namespace trevik
