// A plot page with a graph whose curve has 10^5 points (--points N) bound to
// a data table: the page view's redraw in a window of 900 x 1000 pixels,
// the same page drawn on an image 1000 pixels wide, and a page with the
// curve drawn as symbols.  Milliseconds per redraw (run under
// QT_QPA_PLATFORM=offscreen or a display).
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "axis_wnd.h"
#include "curve_wnd.h"
#include "data_view.h"
#include "glemmar/containers.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_kind.h"
#include "page_print.h"
#include "page_view.h"
#include "size_option.h"
#include "trevik/cell_numbers.h"
#include "trevik/pages/region_kinds.h"
#include "trevik_frame.h"

namespace {

// Milliseconds per call over one series of timed draws; worst is the longest single call, so a
// lone stall shows up beside the mean.
struct Times {
    double mean = 0, worst = 0;
};

// Calls draw repeats + 1 times and times all but the first, so Measure(20, redraw) paints 21 times
// and averages 20 samples. repeats must be at least 1, since the mean divides by the sample count
// and the maximum is read through an iterator.
template <class Draw>
Times Measure(int repeats, Draw draw) {
    draw();  // fonts and caches
    std::vector<double> ms;
    for (int k = 0; k < repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size()), *std::max_element(ms.begin(), ms.end())};
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name while QApplication is constructed, so the default has to be in
    // the environment before that; a value the caller has set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int kPoints = static_cast<int>(bench::SizeOption(QCoreApplication::arguments(), "points", 100000));
    trevik::RegisterPlotPages();
    trevik::RegisterGraphRegions();
    glemmar::CContainer host;
    trevik::CTrevikFrame workbench(host, nullptr);
    trevik::CDataFrm* data = workbench.NewDataTable("");
    trevik::CDataView* table = data->view();
    trevik::DataTable& t = table->table();
    // Rows count from 0, so N points end at row N - 1.
    t.SetLastRow(kPoints - 1);
    for (int r = 0; r < kPoints; ++r) {
        // Dividing by N - 1 puts both ends of the period in the table: 5 points give 0, pi/2, pi,
        // 3 pi/2 and 2 pi.
        const double x = r * 2 * 3.141592653589793 / (kPoints - 1);
        t.column(1).set_cell(r, trevik::NumberText(x));
        t.column(2).set_cell(r, trevik::NumberText(std::sin(x)));
    }
    table->TableChanged();

    auto* page = static_cast<trevik::CPlot2DFrm*>(workbench.NewWindow(trevik::WindowKind::plot_page, ""));
    page->resize(900, 1000);
    page->show();
    trevik::CPlot2DView* view = page->view();
    trevik::CPageCtrl* editor = view->editor();
    editor->AddRegion(trevik::kRegionGraph, trevik::CRect{1000, 1000, 9000, 7000}, 0, "");
    auto* graph = static_cast<trevik::CGraphWnd*>(editor->region(1));
    trevik::CLayerWnd* layer = graph->layer(1);
    layer->AddCurve("");
    trevik::CCurveWnd* curve = layer->curve(1);
    curve->BindColumn(trevik::kArgumentRole, table, 1);
    curve->BindColumn(trevik::kFunctionRole, table, 2);
    // The ranges enclose the whole curve: 2 pi is about 6.283, just under 6.4, and the sine stays
    // 0.2 inside each vertical limit.
    layer->axis(1)->data.to = 6.4;
    layer->axis(2)->data.from = -1.2;
    layer->axis(2)->data.to = 1.2;

    // Lets the pending show and resize events run first, because the image below takes its size
    // from the viewport.
    QCoreApplication::processEvents();
    QImage screen(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The viewport's own paint, as a redraw of the window runs it.
    const auto redraw = [view, &screen] { view->viewport()->render(&screen); };
    const Times window = Measure(20, redraw);
    const Times image = Measure(10, [view] { trevik::RenderPageImage(*view, 1000); });
    // The style changes only after both line timings are done; the untimed first call in Measure
    // then takes the first draw with symbols.
    curve->style.symbol_shape = trevik::kCircle;
    curve->style.connection = trevik::kNotConnected;
    const Times symbols = Measure(10, redraw);
    // The size printed is the viewport's, which can differ from the 900 x 1000 asked of the frame.
    std::printf("page_draw: page with a %d-point curve, window redraw (%d x %d): mean %.1f ms, worst %.1f ms\n", kPoints,
                screen.width(), screen.height(), window.mean, window.worst);
    std::printf("page_draw: the same page on an image 1000 pixels wide: mean %.1f ms, worst %.1f ms\n", image.mean, image.worst);
    std::printf("page_draw: the curve as %d circles, window redraw: mean %.1f ms, worst %.1f ms\n", kPoints, symbols.mean,
                symbols.worst);
    workbench.CloseAll();
    return 0;
}
