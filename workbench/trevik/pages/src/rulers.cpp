/*
 * Turns the placement of a sheet into ruler ticks and paints them with their labels and the mouse
 * mark. paintEvent reads the sheet rectangle and viewport origin from the view, ComputeRulerScale
 * derives the spacing, and RulerTicks lists the positions that the paint loop draws. No scale or
 * tick is kept between paints, so a change of zoom, position or units shows at the next repaint.
 * MoveCursorMark just stores the mark and asks for that repaint.
 */
#include "rulers.h"

#include <QPainter>

#include <cmath>

#include "fenwic/numeric.h"
#include "page_view.h"

namespace trevik {

namespace {

constexpr double kDivisors[3] = {1.0, 1.0, 0.3937007874015748};
constexpr double kLabelFactors[3] = {100.0, 1.0, 1.0};
constexpr int kMinor = 3, kMedium = 6, kMajor = 9, kBase = 2, kLabelExtra = 3, kHorizontalExtra = 4;

int SnapLabelInterval(int n) {
    if (n <= 1) return 1;
    if (n <= 7) return 5;
    if (n <= 19) return 10;
    if (n <= 79) return 50;
    if (n <= 199) return 100;
    if (n <= 799) return 500;
    return 1000;
}

}  // namespace

RulerScale ComputeRulerScale(int units, double sheet_pixels, int paper_mm) {
    RulerScale s;
    units = std::clamp(units, 0, 2);
    if (units == 0) s.pixels_per_minor = 10;
    else s.pixels_per_minor = paper_mm > 0 ? sheet_pixels / paper_mm / kDivisors[units] : 10;
    const double t = s.pixels_per_minor;
    // Ticks of a size are dropped once their steps would be closer than 2 pixels. With t = 0.5 the
    // minor ones go (0.5), while medium (2.5) and major (5) stay.
    s.minor_visible = t >= 2.0;
    s.medium_visible = 5 * t >= 2.0;
    s.major_visible = 10 * t >= 2.0;
    // Starts from about 40 pixels per label: t = 2 gives 40 / 20 = 2 major steps, which snaps to
    // 5, so labels stand 100 pixels apart.
    s.label_every = t > 0 ? SnapLabelInterval(fenwic::NINT(40.0 / (10 * t))) : 1;
    return s;
}

std::vector<RulerTick> RulerTicks(const RulerScale& scale, int units, double origin, int low, int high) {
    std::vector<RulerTick> ticks;
    const double t = scale.pixels_per_minor;
    // Written as a negation so that NaN is refused too, not just zero and negative steps.
    if (!(t > 0)) return ticks;
    units = std::clamp(units, 0, 2);
    // One walk goes up from the origin and one down, and k counts from 0 in both, so labels give
    // the distance from the origin on either side. Both walks emit the major tick at the origin.
    for (int direction : {1, -1}) {
        double p = origin;
        int k = -1;
        const auto inside = [&](int position) { return position >= low && position <= high; };
        // A pass ends at its edge of the visible range.
        for (int guard = 0; guard < 100000; ++guard) {
            const int at = fenwic::NINT(p);
            // Tested once per ten minor steps, so the ticks that follow may still pass the edge;
            // inside() drops those, and the ones before a walk enters the range.
            if ((direction > 0 && at > high) || (direction < 0 && at < low)) break;
            if (scale.major_visible) {
                ++k;
                const bool labelled = k % scale.label_every == 0;
                if (inside(at))
                    ticks.push_back({at, kMajor + (labelled ? kLabelExtra : 0),
                                     labelled ? static_cast<int>(kLabelFactors[units] * k) : -1});
            }
            for (int m = 1; m <= 9; ++m) {
                p += direction * t;
                const int position = fenwic::NINT(p);
                const bool medium = m == 5;
                if ((medium ? scale.medium_visible : scale.minor_visible) && inside(position))
                    ticks.push_back({position, medium ? kMedium : kMinor, -1});
            }
            p += direction * t;
        }
    }
    return ticks;
}

CRullerView::CRullerView(CPlot2DView* view, int kind, QWidget* parent) : QWidget(parent), view_(view), kind_(kind) {
    setObjectName(kind == 0 ? QStringLiteral("VerticalRuler") : QStringLiteral("HorizontalRuler"));
}

void CRullerView::MoveCursorMark(int position) {
    // Values of -1000 and below mean no mark and must stay unshifted, or adding the ruler width
    // would lift them above the limit that paintEvent tests.
    mark_ = kind_ == 1 && position > -1000 ? position + vertical_width : position;
    update();
}

void CRullerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (view_ == nullptr) return;
    const CRect page = view_->PageRect();
    const QPoint o = view_->ViewportOrigin();
    const bool vertical = kind_ == 0;
    const int paper = vertical ? view_->PaperHeight() : view_->PaperWidth();
    const double sheet = vertical ? page.Height() : page.Width();
    const RulerScale scale = ComputeRulerScale(units, sheet, paper);
    const double origin = vertical ? page.top + o.y() : page.left + o.x() + vertical_width;
    const int low = vertical ? 0 : vertical_width, high = vertical ? height() : width();
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setPen(Qt::black);
    for (const RulerTick& tick : RulerTicks(scale, units, origin, low, high)) {
        if (vertical) {
            painter.drawLine(kBase, tick.position, kBase + tick.length, tick.position);
        } else {
            const int y = kBase + kHorizontalExtra;
            painter.drawLine(tick.position, y, tick.position, y + tick.length);
        }
        if (tick.label < 0) continue;
        const QString text = QString::number(std::abs(tick.label));
        const int w = metrics.horizontalAdvance(text);
        if (vertical) {
            painter.save();
            // The text is turned about its own start, so it begins half its width below the tick
            // and reads upwards, centred on it.
            painter.translate(kMajor + 2 * kBase + 1 + metrics.ascent(), tick.position + w / 2);
            painter.rotate(-90);
            painter.drawText(0, 0, text);
            painter.restore();
        } else {
            painter.drawText(tick.position - w / 2, kMajor + 2 * kBase + kHorizontalExtra + metrics.ascent() - 2, text);
        }
    }
    if (!vertical) {
        painter.setPen(QColor(128, 128, 128));
        painter.drawLine(0, 0, width(), 0);
        painter.setPen(Qt::white);
        painter.drawLine(0, 1, width(), 1);
    }
    if (mark_ > -1000) {
        painter.setPen(QColor(255, 0, 0));
        for (int d = -1; d <= 1; ++d) {
            if (vertical) painter.drawLine(0, mark_ + d, 2, mark_ + d);
            else painter.drawLine(mark_ + d, kHorizontalExtra, mark_ + d, kHorizontalExtra + 2);
        }
    }
}

}  // namespace trevik
