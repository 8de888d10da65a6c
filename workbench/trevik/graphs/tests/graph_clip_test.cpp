// A curve whose data run past its axes' scale stays inside the layer's
// frame: on the screen image, in the page's print rendering and in its SVG
// export, read back as pixels.  The frame of the fixture's graph is the
// rectangle (1000, 1000)..(9000, 7000) of page units, 0.1 pixel per unit
// on a page image 1000 pixels wide.
#include <QPainter>
#include <QSvgRenderer>

#include "glemmar/import_objects.h"
#include "graph_fixture.h"
#include "page_print.h"
#include "sheet_runner.h"
#include "style_lists.h"
#include "trevik/pages/editor_geometry.h"
#include "trevik/pages/page_units.h"

namespace trevik::test {
namespace {

// Red pixels further than `margin` pixels outside the frame.
int RedOutside(const QImage& image, const QRect& frame, int margin) {
    const QRect allowed = frame.adjusted(-margin, -margin, margin, margin);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (allowed.contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
        }
    return count;
}

int RedInside(const QImage& image, const QRect& frame) {
    int count = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
        }
    return count;
}

class ClipTest : public GraphTest {
protected:
    // y = x / 10 on x = 0 .. 10 in 41 rows, drawn red with squares on a
    // graph whose axes were fitted to the data (0..10, 0..1).
    CCurveWnd* LineBeyondTheAxes() {
        NewPage();
        CDataView* table = workbench_->DataView(1);
        DataTable& t = table->table();
        t.SetLastRow(40);
        for (int r = 0; r <= 40; ++r) {
            t.column(1).set_cell(r, NumberText(r * 0.25));
            t.column(2).set_cell(r, NumberText(r * 0.025));
        }
        t.MarkAllChanged();
        table->TableChanged();
        CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
        CCurveWnd* curve = BindSine(graph, table);
        Scale(graph->layer(1)->axis(1)->data, 0.0, 10.0, 2.0, 5);
        Scale(graph->layer(1)->axis(2)->data, 0.0, 1.0, 0.2, 5);
        curve->style.line_color = RGB(255, 0, 0);
        curve->style.line_width = 2.0;
        curve->style.symbol_shape = kSquare;
        curve->style.symbol_fill = kFilledSymbol;
        curve->style.symbol_color_as_line = 1;
        return curve;
    }

    // The X axis's Scale To typed in its sheet, as the user does.
    void TypeScaleTo(CAxisWnd* axis, const char* to) {
        SetSheetRunner([to](platform::ui::PropertySheet& sheet) {
            sheet.SetActivePage(1);
            Type(Child<QLineEdit>(&sheet, "To"), QString::fromUtf8(to));
            sheet.accept();
            return platform::ui::PropertySheet::IDOK;
        });
        ProcessTreeMessages(3, axis->tree_item, nullptr);
        SetSheetRunner({});
    }

    QImage SvgImage() {
        const QString svg = QString::fromStdString((work_ / "page.svg").string());
        EXPECT_TRUE(ExportPageSvg(*Page(1)->view(), svg));
        QSvgRenderer renderer(svg);
        EXPECT_TRUE(renderer.isValid());
        const QSize size = renderer.defaultSize();
        QImage image(1000, 1000 * size.height() / size.width(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }

    const QRect frame_{100, 100, 801, 601};  // pixels of (1000..9000, 1000..7000)
};

TEST_F(ClipTest, ACurvePastTheScaleEndStopsAtTheFrame) {
    CCurveWnd* curve = LineBeyondTheAxes();
    CAxisWnd* x_axis = curve->layer()->axis(1);
    TypeScaleTo(x_axis, "8");
    ASSERT_EQ(x_axis->data.to, 8.0);

    // The line and its squares end at the right side (x = 8, y = 0.8),
    // nothing red beyond the frame (the pen's half width aside).
    const QImage screen = RenderPageImage(*Page(1)->view(), 1000);
    EXPECT_TRUE(Near(screen, QPoint(898, 700 - 480), QColor(255, 0, 0), 3));
    EXPECT_EQ(RedOutside(screen, frame_, 2), 0);
    EXPECT_GT(RedInside(screen, frame_), 500);

    // The same in the SVG export (a file read back as pixels).
    const QImage svg = SvgImage();
    EXPECT_EQ(RedOutside(svg, frame_, 3), 0);
    EXPECT_GT(RedInside(svg, frame_), 500);

    // Both ends shortened: the line is cut on the left and at the top too.
    Scale(x_axis->data, 2.0, 8.0, 2.0, 3);
    Scale(curve->layer()->axis(2)->data, 0.3, 0.6, 0.1, 3);
    EXPECT_EQ(RedOutside(RenderPageImage(*Page(1)->view(), 1000), frame_, 2), 0);
}

TEST_F(ClipTest, APointCutAwayCannotBeClicked) {
    // x = 9.5 lies beyond the X axis's end at 8: nothing is drawn there, so
    // a press there selects nothing; a point inside the frame still does.
    CCurveWnd* curve = LineBeyondTheAxes();
    Scale(curve->layer()->axis(1)->data, 0.0, 8.0, 2.0, 4);
    CPlot2DView* view = Page(1)->view();
    view->repaint();
    const PageMapping map = view->Mapping();
    const auto device = [&](double x, double y) {
        return map.ToDevicePoint({static_cast<int>(std::lround(1000 + 8000 * x / 8)), static_cast<int>(std::lround(7000 - 6000 * y))});
    };
    EXPECT_FALSE(curve->HitSelect(device(9.5, 0.95)));
    EXPECT_NE(curve->select_state, 3);
    EXPECT_TRUE(curve->HitSelect(device(4.0, 0.4)));
    EXPECT_EQ(curve->select_state, 3);
}

TEST_F(ClipTest, ASplineThatOvershootsIsCutAtTheTop) {
    // The sine as a spline on a function axis that ends at 0.5: the arcs
    // above it are cut off, the rest of the curve stays.
    CCurveWnd* curve = RedSineGraph(-1.2, 0.5, 0.5, 4);
    curve->style.connection = kSpline;
    curve->style.line_width = 1.0;
    const QImage image = RenderPageImage(*Page(1)->view(), 1000);
    EXPECT_EQ(RedOutside(image, frame_, 2), 0);
    EXPECT_GT(RedInside(image, frame_), 300);
    // Where the sine crosses 0.5 on its way up the curve meets the top.
    const int x = static_cast<int>(std::lround((1000 + 8000 * (kPi / 6) / 6.4) * 0.1));
    EXPECT_TRUE(Near(image, QPoint(x, 100), QColor(255, 0, 0), 3));
}

// A curve limited to its axes (as every handed-over curve is) is cut at
// the frame as a hand-made one is: the part of the sine below the function
// axis is not drawn along the bottom edge, and a fat band of the width
// style (the band pages' weights) is cut there too, not flattened onto it.
TEST_F(ClipTest, LimitedLinesAndFatBandsAreCutAtTheFrame) {
    for (const bool fat : {false, true}) {
        SCOPED_TRACE(fat ? "fat band" : "line");
        CCurveWnd* curve = RedSineGraph(0.0, 1.0, 0.25, 4);
        curve->style.limit_arg_begin = curve->style.limit_arg_end = curve->style.limit_func_begin =
            curve->style.limit_func_end = 1;
        if (fat) {
            DataTable& t = workbench_->DataView(1)->table();
            DataColumn& weight = t.AppendColumn(kRoleErrorBar);
            for (int r = 0; r < kRows; ++r) weight.set_cell(r, NumberText(0.1));
            t.MarkAllChanged();
            workbench_->DataView(1)->TableChanged();
            curve->BindColumn(kErrorBarRole, workbench_->DataView(1), t.column_count());
            curve->style.line_color = RGB(0, 0, 0);
            curve->style.error_bar_type = kErrorBand;
            curve->style.error_band_filled = 1;
            curve->style.error_band_color = RGB(255, 0, 0);
            curve->style.error_bar_color_as_line = 0;
            curve->style.error_bar_color = RGB(255, 0, 0);
        }
        const QImage image = RenderPageImage(*Page(1)->view(), 1000);
        // At x = 1.5 pi the sine is -1: nothing red near the bottom edge.
        const int x = static_cast<int>(std::lround((1000 + 8000 * (1.5 * kPi) / 6.4) * 0.1));
        EXPECT_FALSE(Near(image, QPoint(x, 700), QColor(255, 0, 0), 4));
        EXPECT_EQ(RedOutside(image, frame_, 2), 0);
        // Where the sine lies inside the axis (x = pi / 2, y = 1 at the top
        // edge; x = pi / 6, y = 0.5 halfway) it is drawn.
        const int half = static_cast<int>(std::lround((1000 + 8000 * (kPi / 6) / 6.4) * 0.1));
        EXPECT_TRUE(Near(image, QPoint(half, 400), QColor(255, 0, 0), 3));
        if (fat) image.save(QString::fromStdString(std::string(GUI_TEST_ROOT) + "/../output/limited_fat_band.png"));
    }
}

TEST_F(ClipTest, TitlesOfAHandedOverPageClearTheTickLabelsAndStayOnThePaper) {
    // A page as the band workbench sends its optics: three graphs stacked,
    // each with its function axis's title turned upright a tenth of the
    // graph's width to its left, where labels such as "-10" reach, and its
    // argument axis's title below the frame, the last one so low that it
    // would leave the paper; and a label far below the paper.
    NewPage();
    constexpr int kGraphs = 3;
    glemmar::CImportPage record;
    StackedGraphsRecord(record, "Optics", "Optics", kGraphs, 0.0, 8.0, -10.0, 6.0);
    for (int g = 1; g <= kGraphs; ++g) {
        record.CurveCounts->SetVal(1, g, 1, 0);
        const struct {
            const char* text;
            double angle, x, y;
        } titles[] = {{"Re[eps(w)]", 90, -10, 60}, {"Frequency, eV", 0, 40, 112.0 + 12 * (g - 1)}, {"far below", 0, 40, 300}};
        const int count = g == kGraphs ? 3 : 2;
        record.TextCounts->SetVal(g, 1, count);
        for (int t = 1; t <= count; ++t) {
            record.Texts->SetVal(t, g, 1, titles[t - 1].text);
            record.TextAngles->SetVal(t, g, 1, titles[t - 1].angle);
            record.TextSizes->SetVal(t, g, 1, 20.0);
            record.TextFonts->SetVal(t, g, 1, "Arial");
            record.TextPositions->SetVal(t, g, 1, fenwic::CCmpVal(titles[t - 1].x, titles[t - 1].y));
        }
    }
    workbench_->OnImportPage(record);
    CPageCtrl* editor = Editor(workbench_->Count(WindowKind::plot_page));
    ASSERT_EQ(editor->count(), kGraphs + 2 * kGraphs + 1);
    // A drawing as the user sees it, then the boxes: no title over any
    // axis's labels, every one on the paper.
    RenderPageImage(*editor->view(), 1000);
    const CRect paper = editor->view()->PageRect();
    const LogicalSize logical = LogicalPageSize(paper.Width(), paper.Height());
    std::vector<CRect> labels;
    for (int i = 1; i <= editor->count(); ++i) {
        if (editor->entry(i).kind != kRegionGraph) continue;
        labels.push_back(editor->region(i)->LabelExtent());
        ASSERT_FALSE(IsRectEmpty(labels.back())) << i;
    }
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(kGraphs));
    for (int i = 1; i <= editor->count(); ++i) {
        if (editor->entry(i).kind != kRegionText) continue;
        const CRect box = Normalised(editor->entry(i).rect);
        const std::string& name = editor->entry(i).name;
        ASSERT_FALSE(IsRectEmpty(box)) << name;
        for (const CRect& l : labels) {
            const bool overlaps = box.left < l.right && box.right > l.left && box.top < l.bottom && box.bottom > l.top;
            EXPECT_FALSE(overlaps) << name << " at " << box.left << "," << box.top << "," << box.right << "," << box.bottom
                                   << " over the labels " << l.left << "," << l.top << "," << l.right << "," << l.bottom;
        }
        EXPECT_GE(box.left, 0) << name;
        EXPECT_GE(box.top, 0) << name;
        EXPECT_LE(box.right, logical.width) << name;
        EXPECT_LE(box.bottom, logical.height) << name;
    }
}

}  // namespace
}  // namespace trevik::test
