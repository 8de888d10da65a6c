#pragma once
// The rulers of a plot page: a scale whose zero stands at the sheet's
// top-left corner and that follows the sheet's position, size and zoom, in
// pixels, centimetres or inches, with a red mark at the mouse position.

#include <QWidget>

#include <vector>

namespace trevik {

class CPlot2DView;

// Where the ticks and labels of a ruler go, for one pass of positions.
struct RulerTick {
    int position;
    int length;
    int label;  // -1 for none
};
struct RulerScale {
    double pixels_per_minor = 10;  // t
    int label_every = 1;           // in major steps
    bool minor_visible = true, medium_visible = true, major_visible = true;
};
// t and the label interval for a sheet of `sheet_pixels` showing
// `paper_mm` of paper in units 0 pixels, 1 cm, 2 inches.
RulerScale ComputeRulerScale(int units, double sheet_pixels, int paper_mm);
// Ticks from the origin up to `high` and down to `low`.
std::vector<RulerTick> RulerTicks(const RulerScale& scale, int units, double origin, int low, int high);

class CRullerView : public QWidget {
    Q_OBJECT
public:
    // kind 0 vertical, 1 horizontal.
    CRullerView(CPlot2DView* view, int kind, QWidget* parent);
    int kind() const { return kind_; }
    int units = 1;
    // Where the mouse is, in page-view client pixels.
    void MoveCursorMark(int position);
    int last_mark() const { return mark_; }
    // The width of the vertical ruler, by which the horizontal one is
    // shifted.
    int vertical_width = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPlot2DView* view_;
    int kind_;
    int mark_ = -1000;
};

}  // namespace trevik
