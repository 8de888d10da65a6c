// A data table of 10^5 rows (--rows N) and 10 columns: the ASCII import,
// the table view built over it, its first paint once the window is on the
// screen, and scrolling through it page by page and in jumps, each repaint
// timed (run under QT_QPA_PLATFORM=offscreen or a display).
#include <QApplication>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "data_view.h"
#include "size_option.h"
#include "glemmar/containers.h"
#include "trevik/ascii_table.h"
#include "trevik_frame.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the default must be in
    // the environment before that. A value the user has set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int rows = static_cast<int>(bench::SizeOption(QCoreApplication::arguments(), "rows", 100000));
    const int columns = 10;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "table_rows_bench.dat";
    {
        // The inner scope closes the stream, so all rows are flushed to disk before the import
        // opens the file.
        std::ofstream out(file);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) out << (c == 0 ? r * 0.001 : std::sin(0.001 * r * (c + 1))) << ' ';
            out << '\n';
        }
    }
    trevik::AsciiImportSettings settings;
    settings.rows = rows;
    settings.columns = columns;
    auto start = std::chrono::steady_clock::now();
    const trevik::AsciiImportResult result = trevik::ImportAsciiTable(file, settings);
    const double import_seconds = seconds_since(start);
    // Deleting before the error check removes the temporary file on the failure path too.
    std::filesystem::remove(file);
    if (!result.error.empty()) {
        std::printf("table_rows: import failed: %s\n", result.error.c_str());
        return 1;
    }

    glemmar::CContainer host;
    trevik::CTrevikFrame workbench(host, nullptr);
    trevik::CDataFrm frame(workbench, "Data Table 01", nullptr);
    frame.resize(1000, 700);
    frame.show();
    // A paint before the window is exposed does nothing: wait for it.
    const auto shown = std::chrono::steady_clock::now();
    // The native window handle can be null at first, so it is tested before isExposed. The wait
    // ends after five seconds even if no exposure came.
    while ((frame.window()->windowHandle() == nullptr || !frame.window()->windowHandle()->isExposed()) &&
           seconds_since(shown) < 5.0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    start = std::chrono::steady_clock::now();
    frame.view()->ImportTable(result);
    const double build_seconds = seconds_since(start);
    trevik::CDataView* view = frame.view();
    start = std::chrono::steady_clock::now();
    // repaint() paints before it returns, whereas update() would only queue the work and leave the
    // timer with nothing to measure.
    view->viewport()->repaint();
    const double first_paint = seconds_since(start);

    QScrollBar* bar = view->verticalScrollBar();
    std::vector<double> times;
    const auto paint_at = [&](int value) {
        // The scroll position is set before the clock starts, so a sample covers the repaint and
        // the pending events, in milliseconds.
        bar->setValue(value);
        const auto t = std::chrono::steady_clock::now();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        times.push_back(seconds_since(t) * 1000.0);
    };
    for (int k = 0; k < 300; ++k) paint_at(std::min(bar->maximum(), k * bar->pageStep()));
    // The stride scatters the jumps over the scroll range: with a maximum of 99999, k = 13 gives
    // 102947 mod 100000 = 2947. Adding one makes the maximum reachable and avoids division by zero
    // when the bar cannot scroll.
    for (int k = 0; k < 100; ++k) paint_at(static_cast<int>((static_cast<long long>(k) * 7919) % (bar->maximum() + 1)));
    paint_at(bar->maximum());
    const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    // Needs the sorted order. The 300 pages, 100 jumps and final paint make 401 samples, so the
    // index is 401 * 99 / 100 = 396 and four samples lie above it.
    const double p99 = times[times.size() * 99 / 100];
    const double worst = times.back();
    std::printf("table_rows: ASCII import of %d rows x %d columns: %.3f s\n", rows, columns, import_seconds);
    std::printf("table_rows: view built over the table: %.3f s\n", build_seconds);
    std::printf("table_rows: first paint: %.1f ms\n", first_paint * 1000.0);
    std::printf("table_rows: %zu repaints while scrolling: mean %.2f ms, 99%% %.2f ms, worst %.2f ms\n", times.size(), mean,
                p99, worst);
    // Read just above the viewport's lower edge, with the bar still at its maximum from the last
    // paint_at, so it shows how far down the scrolling reached.
    std::printf("table_rows: last row shown: %d\n", view->rowAt(view->viewport()->height() - 2));
    return 0;
}
