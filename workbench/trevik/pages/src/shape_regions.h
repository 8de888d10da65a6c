#pragma once
// The shapes of a plot page: rectangles and ellipses with an outline and a
// fill, lines along a diagonal of their rectangle with arrowheads, and the
// Bezier and bitmap regions, which have no content yet.

#include "region.h"
#include "trevik/pages/shape_records.h"

namespace trevik {

class CRectWnd : public CRegionWnd {
public:
    CRectWnd(CPlot2DView* owner, CPageCtrl* editor, bool ellipse);
    FrameStyle style;
    bool ellipse() const { return ellipse_; }

    int Draw(int mode) override;
    int SetHiddenIcon() override;
    int SetShownIcon() override;
    int EditProperties() override;
    void CopyTo(CRegionWnd& target) const override;
    void Store(platform::Archive& archive) const override { style.Store(archive); }
    void Load(platform::Archive& archive, const std::string&) override { style.Load(archive); }

private:
    bool ellipse_;
};

class CLineWnd : public CRegionWnd {
public:
    CLineWnd(CPlot2DView* owner, CPageCtrl* editor);
    LineStyle style;

    int InitNew(int mode) override;
    int Draw(int mode) override;
    int SetHiddenIcon() override;
    int SetShownIcon() override;
    int EditProperties() override;
    void CopyTo(CRegionWnd& target) const override;
    void Store(platform::Archive& archive) const override { style.Store(archive); }
    void Load(platform::Archive& archive, const std::string& what) override { style.Load(archive, what); }
    int Diagonal() const override { return style.direction; }
};

// Bezier curves and bitmaps: a place on the page and nothing to draw.
class CEmptyRegion : public CRegionWnd {
public:
    using CRegionWnd::CRegionWnd;
};

void RegisterShapeRegions();

}  // namespace trevik
