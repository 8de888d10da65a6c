// A picture of a plot page under a virtual display: the frame started with
// the scene workbench linked in, a page holding a cartesian graph of
// sin(phi) and a polar graph of a three-leaved rose, each with its curve, a
// title and labels with Greek letters, and the main window saved as a
// picture.  Run by the screenshot test; prints what it made.
#include <QMdiArea>
#include <QTest>

#include <cmath>
#include <cstdio>

#include "axis_wnd.h"
#include "curve_wnd.h"
#include "data_view.h"
#include "graph_layer.h"
#include "graph_region.h"
#include "linked_workbench.h"
#include "page_ctrl.h"
#include "page_frame.h"
#include "page_view.h"
#include "text_region.h"
#include "trevik/cell_numbers.h"
#include "trevik/pages/region_kinds.h"

namespace {

using namespace trevik;

// The mask names the attributes this format carries. Heights are in twips, twentieths of a point,
// so 320 is 16-point text. The colour has its red in the low byte: 0x800000 is a dark blue.
CharFormat Format(const std::string& face, int twips, std::uint32_t colour = 0) {
    CharFormat f;
    f.cbSize = kFormatSize;
    f.dwMask = kMaskSize | kMaskColor | kMaskFace | kMaskOffset | kMaskCharSet;
    f.yHeight = twips;
    f.crTextColor = colour;
    f.set_face(face);
    // The face name alone is not enough: the character set marks the bytes as Symbol's own
    // encoding, where "f" is a phi and "q" a theta.
    if (face == "Symbol") f.bCharSet = kSymbolCharSet;
    return f;
}

// A text of pieces: plain text, or a Symbol byte (Greek letters) when the
// piece starts with '@'.
void AddText(CPageCtrl& editor, CPoint at, int twips, std::initializer_list<std::string> pieces, int angle = 0) {
    // The region starts as a bare point, since its size is known only after the text is laid out.
    // A new region goes to the end of the list, so count() is its index.
    editor.AddRegion(kRegionText, CRect{at.x, at.y, at.x, at.y}, 0, "");
    auto* text = static_cast<CTextWnd*>(editor.region(editor.count()));
    auto line = std::make_unique<CCharLine>();
    for (const std::string& piece : pieces) {
        // Just the one byte after the '@' is used, so each Greek letter needs a piece of its own,
        // and a plain piece cannot begin with '@'.
        if (!piece.empty() && piece[0] == '@') {
            line->AppendChar(static_cast<std::uint8_t>(piece[1]), Format("Symbol", twips, 0x800000));
            continue;
        }
        for (char c : piece) line->AppendChar(static_cast<std::uint8_t>(c), Format("DejaVu Sans", twips));
    }
    text->text.lines.clear();
    text->text.lines.push_back(std::move(line));
    text->text.angle = angle;
    text->InitNew(0);
    // Drawing lays out the text and gives the region its real box, so it comes after the lines and
    // the angle are set.
    text->Draw(-1);
}

// Fills columns 1 and 2 with x(row) and y(x(row)). At most one table is added per call, so indexes
// must be asked for in rising order without gaps.
CDataView* Table(CTrevikFrame& workbench, int index, int rows, double (*x)(int), double (*y)(double)) {
    if (workbench.Count(WindowKind::data_table) < index) workbench.NewDataTable("");
    CDataView* view = workbench.DataView(index);
    DataTable& t = view->table();
    t.SetLastRow(rows - 1);
    for (int r = 0; r < rows; ++r) {
        t.column(1).set_cell(r, NumberText(x(r)));
        t.column(2).set_cell(r, NumberText(y(x(r))));
    }
    view->TableChanged();
    return view;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means no picture path was given; 1 means the workbench did not mount or the
    // picture was not saved.
    if (argc < 2) return 2;
    LinkedWorkbench linked(argc, argv, 1200, 950, platform::PromptAnswer::yes);
    if (!linked.mounted()) return 1;
    CMainFrame* main = linked.main();
    CTrevikFrame& workbench = linked.workbench();

    // Both ends of the turn are included: row 0 is 0, row 15 is pi / 2 and row 60 is 2 pi.
    CDataView* sine = Table(workbench, 1, 61, [](int r) { return r * 2 * 3.141592653589793 / 60; }, [](double x) { return std::sin(x); });
    // Steps of 3 degrees reach 360 at row 120. The absolute value keeps each radius within the
    // 0..1 of the radial axis: row 10 (30 degrees) gives 0, row 20 (60 degrees) gives 1.
    CDataView* rose = Table(workbench, 2, 121, [](int r) { return r * 3.0; }, [](double x) {
        return std::fabs(std::cos(3 * x * 3.141592653589793 / 180));
    });
    // The table windows are put away so that they don't cover the page in the picture.
    for (int i = 1; i <= workbench.Count(WindowKind::data_table); ++i) workbench.DataFrame(i)->showMinimized();

    auto* page = static_cast<CPlot2DFrm*>(workbench.NewWindow(WindowKind::plot_page, ""));
    page->showMaximized();
    CPageCtrl& editor = *page->view()->editor();
    // The cartesian graph: sin(phi) on 0..2 pi, its title and labels.
    editor.AddRegion(kRegionGraph, CRect{1400, 1200, 8800, 5000}, 0, "");
    auto* graph = static_cast<CGraphWnd*>(editor.region(editor.count()));
    CLayerWnd* layer = graph->layer(1);
    layer->AddCurve("");
    CCurveWnd* curve = layer->curve(1);
    curve->BindColumn(kArgumentRole, sine, 1);
    curve->BindColumn(kFunctionRole, sine, 2);
    curve->style.line_color = 0x0000C0;
    curve->style.line_width = 1.5;
    curve->style.symbol_shape = kCircle;
    curve->style.symbol_size = 3;
    curve->style.skip_symbols = 1;
    curve->style.skip_frequency = 5;
    AxisData& x = layer->axis(1)->data;
    // The range, step and count must agree: 8 intervals of 0.8 make 6.4, just past 2 pi, so the
    // whole wave fits.
    x.from = x.first_tick = 0;
    x.to = x.last_tick = 6.4;
    x.step = 0.8;
    x.major_count = 8;
    x.label_size = 12;
    AxisData& y = layer->axis(2)->data;
    y.from = y.first_tick = -1.2;
    y.to = y.last_tick = 1.2;
    y.step = 0.4;
    y.major_count = 6;
    y.major_grid = 1;
    y.label_size = 12;
    AddText(editor, {3300, 900}, 320, {"The wave sin(", "@f", ")"});
    AddText(editor, {4600, 5700}, 260, {"@f", " (rad)"});
    AddText(editor, {500, 3600}, 260, {"sin ", "@f"}, 90);

    // The polar graph: the rose |cos 3 theta| against theta in degrees.
    editor.AddRegion(kRegionPolarGraph, CRect{2500, 7200, 7500, 12200}, 0, "");
    auto* polar = static_cast<CGraphWnd*>(editor.region(editor.count()));
    CLayerWnd* round = polar->layer(1);
    round->AddCurve("");
    CCurveWnd* petals = round->curve(1);
    petals->BindColumn(kArgumentRole, rose, 1);
    petals->BindColumn(kFunctionRole, rose, 2);
    petals->style.line_color = 0x008000;
    petals->style.line_width = 1.5;
    AxisData& angle = round->axis(1)->data;
    // One full turn equals 360 because the angle column is in degrees; radians would need 2 pi
    // here.
    angle.period = 360;
    angle.label_size = 11;
    AxisData& radius = round->axis(2)->data;
    radius.from = radius.first_tick = 0;
    radius.to = radius.last_tick = 1;
    radius.step = 0.25;
    radius.major_count = 4;
    radius.major_grid = 1;
    radius.label_size = 10;
    AddText(editor, {3000, 6600}, 320, {"The rose r(", "@q", ") = |cos 3", "@q", "|"});
    AddText(editor, {6900, 12300}, 240, {"@q", " in degrees, ", "@a", " = 3"});

    main->activateWindow();
    // A window that stays inactive is only reported; the picture is still taken.
    if (!QTest::qWaitForWindowActive(main, 5000)) std::printf("the main window did not become active\n");
    page->view()->RepaintNow();
    // The wait keeps the event loop running, so pending paint and layout events are handled before
    // the grab.
    QTest::qWait(400);
    // Seven regions are expected: two graphs and five texts.
    std::printf("page: %s regions: %d\n", page->windowTitle().toUtf8().constData(), editor.count());
    std::printf("curves: %d %d\n", layer->curve_count(), round->curve_count());
    const bool saved = main->grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("saved: %s\n", saved ? "yes" : "no");
    return saved ? 0 : 1;
}
