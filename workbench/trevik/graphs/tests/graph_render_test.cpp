// Graphs drawn with QPainter on an image: the pixels where the axes end and
// where the curve passes are computed here from the mapping formulas on
// their own (page units: 10000 across the shorter side; a data value's
// fraction of its axis's scale along the axis line), not taken from a
// picture of an earlier drawing.
#include <QFile>
#include <QImage>

#include "graph_fixture.h"
#include "page_print.h"

namespace trevik::test {
namespace {

int Round(double v) { return static_cast<int>(std::floor(v + 0.5)); }

TEST_F(GraphTest, SineCurveLandsWhereTheMappingPutsIt) {
    CCurveWnd* curve = RedSineGraph(-1.2, 1.2, 0.4, 6);
    curve->style.line_width = 1.0;

    // A4 on an image 1000 pixels wide: 0.1 pixel per page unit.
    const QImage image = RenderPageImage(*Page(1)->view(), 1000);
    ASSERT_EQ(image.size(), QSize(1000, 1414));
    const double s = 0.1;
    const QColor black(0, 0, 0), red(255, 0, 0);
    // The argument axis along the graph's bottom edge, the function axis
    // along its left edge.
    for (const QPoint end : {QPoint(Round(1000 * s), Round(7000 * s)), QPoint(Round(9000 * s), Round(7000 * s)),
                             QPoint(Round(1000 * s), Round(1000 * s))})
        EXPECT_TRUE(Near(image, end, black)) << end.x() << "," << end.y();
    // Three data points: x on 0..6.4 over 1000..9000, y on -1.2..1.2 over
    // 7000..1000.
    for (int row : {10, 20, 30}) {
        const double x = X(row), y = std::sin(x);
        const double page_x = 1000 + Round(8000 * (x - 0.0) / 6.4);
        const double page_y = 7000 - Round(6000 * (y + 1.2) / 2.4);
        const QPoint pixel(Round(page_x * s), Round(page_y * s));
        EXPECT_TRUE(Near(image, pixel, red)) << "row " << row << " at " << pixel.x() << "," << pixel.y();
        // Well above or below the point the curve is not.
        EXPECT_FALSE(Near(image, pixel + QPoint(0, y > 0 ? 40 : -40), red, 0)) << "row " << row;
    }
    // Nothing red outside the graph's rectangle.
    EXPECT_FALSE(Near(image, QPoint(950, 400), red, 5));
}

// A long series repeats its points on one spot of the picture: the screen
// and page images draw a symbol once per spot, so the series with every
// point repeated gives the picture of the series once, pixel for pixel; a
// vector export still holds every symbol.
TEST_F(GraphTest, RepeatedPointsDrawTheirSymbolOnceOnTheScreenAndEveryOneInAVectorFile) {
    constexpr int kRepeats = 30;
    CCurveWnd* curve = RedSineGraph(-1.2, 1.2, 0.4, 6);
    curve->style.connection = kNotConnected;
    curve->style.symbol_shape = kCircle;
    curve->style.symbol_fill = kFilledSymbol;
    curve->style.symbol_color_as_line = 1;
    const QImage once = RenderPageImage(*Page(1)->view(), 1000);
    CDataView* table = workbench_->DataView(1);
    DataTable& t = table->table();
    t.SetLastRow(kRows * kRepeats - 1);
    for (int r = 0; r < kRows * kRepeats; ++r) {
        t.column(1).set_cell(r, NumberText(X(r / kRepeats)));
        t.column(2).set_cell(r, NumberText(std::sin(X(r / kRepeats))));
    }
    t.MarkAllChanged();
    table->TableChanged();
    const QImage repeated = RenderPageImage(*Page(1)->view(), 1000);
    ASSERT_EQ(once.size(), repeated.size());
    EXPECT_TRUE(once == repeated);
    // Every row's symbol is there.
    for (int row = 0; row < kRows; ++row) {
        const double page_x = 1000 + Round(8000 * X(row) / 6.4), page_y = 7000 - Round(6000 * (std::sin(X(row)) + 1.2) / 2.4);
        EXPECT_TRUE(Near(once, QPoint(Round(page_x * 0.1), Round(page_y * 0.1)), QColor(255, 0, 0))) << row;
    }

    const QString svg = QString::fromStdString((work_ / "repeated.svg").string());
    ASSERT_TRUE(ExportPageSvg(*Page(1)->view(), svg));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_GE(text.count("<ellipse") + text.count("<path"), kRows * kRepeats);
}

}  // namespace
}  // namespace trevik::test
