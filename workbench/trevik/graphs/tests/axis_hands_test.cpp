// Axes and their titles as the hands use them: a range typed into the axis
// sheet gets the ticks an autoscaled axis gets, and a double click on a
// title of a handed-over page opens that text, not the axis beneath it.
#include <QCheckBox>
#include <QLineEdit>

#include <string>
#include <vector>

#include "glemmar/import_objects.h"
#include "graph_fixture.h"
#include "sheet_runner.h"
#include "page_print.h"
#include "text_region.h"
#include "trevik/pages/editor_geometry.h"

namespace trevik::test {
namespace {

std::string Output(const char* name) { return std::string(GUI_TEST_ROOT) + "/../output/" + name; }

// The texts of the ticks that carry one.
std::vector<std::string> Shown(const AxisTicks& ticks) {
    std::vector<std::string> shown;
    for (const std::string& label : ticks.labels)
        if (!label.empty()) shown.push_back(label);
    return shown;
}

std::string Plain(const CCharLine& line) {
    std::string text;
    for (int k = 1; k < line.GetCount(); ++k) text += static_cast<char>(line.GetChar(k));
    return text;
}

// The function axis's Scale page: From and To typed (and the step, when
// given, with "Use Step" ticked first), then OK; the sheet as it stood
// before OK saved as a picture when a name is given.
void TypeScale(CAxisWnd* axis, const QString& from, const QString& to, const QString& step = {},
               const char* picture = nullptr) {
    SetSheetRunner([&](platform::ui::PropertySheet& sheet) {
        sheet.SetActivePage(1);
        if (!step.isEmpty()) {
            auto* use_step = Child<QCheckBox>(&sheet, "UseStep");
            if (!use_step->isChecked()) use_step->click();
            Type(Child<QLineEdit>(&sheet, "Step"), step);
        }
        Type(Child<QLineEdit>(&sheet, "From"), from);
        Type(Child<QLineEdit>(&sheet, "To"), to);
        if (picture != nullptr) sheet.grab().save(QString::fromStdString(Output(picture)));
        sheet.accept();
        return platform::ui::PropertySheet::IDOK;
    });
    ProcessTreeMessages(3, axis->tree_item, nullptr);
    SetSheetRunner({});
}

// Typed ranges of a new graph's function axis (ten major intervals), each
// in the sheet opened anew: the step is 1, 2 or 5 times a power of ten, the
// first and last tick its multiples inside the range, zero a tick where the
// range spans it, and the labels carry the digits the step needs.  A step
// typed by hand stays, its ticks placed from From as before.
TEST_F(GraphTest, ARangeTypedIntoTheAxisSheetTicksAsAnAutoscaledOne) {
    CPlot2DFrm* page = NewPage();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1500, 1000, 9000, 7000});
    BindSine(graph, SineTable());
    CAxisWnd* axis = graph->layer(1)->axis(2);
    ASSERT_EQ(axis->data.major_count, 10);
    const struct {
        const char *from, *to, *step;
        double want_step, first, last;
        std::vector<std::string> labels;
    } cases[] = {
        {"0", "9.7e-5", "", 1e-5, 0, 9e-5,
         {"0", "1e-05", "2e-05", "3e-05", "4e-05", "5e-05", "6e-05", "7e-05", "8e-05", "9e-05"}},
        {"-9.5", "26", "", 5, -5, 25, {"-5", "0", "5", "10", "15", "20", "25"}},
        {"1e-18", "1e-7", "", 1e-8, 1e-18, 1e-7,
         {"0", "1e-08", "2e-08", "3e-08", "4e-08", "5e-08", "6e-08", "7e-08", "8e-08", "9e-08", "1e-07"}},
        {"26", "-9.5", "", -5, 25, -5, {"25", "20", "15", "10", "5", "0", "-5"}},
        {"0.07", "0.93", "", 0.1, 0.1, 0.9, {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        {"-0.23", "0.61", "", 0.1, -0.2, 0.6, {"-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}},
        {"-9.5", "26", "4", 4, -6, 26, {"-6", "-2", "2", "6", "10", "14", "18", "22", "26"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to << " step " << c.step);
        const bool shown = std::string(c.from) == "-9.5" && std::string(c.step).empty();
        TypeScale(axis, c.from, c.to, c.step, shown ? "typed_range_sheet.png" : nullptr);
        const AxisData& a = axis->data;
        EXPECT_EQ(a.from, std::stod(c.from));
        EXPECT_EQ(a.to, std::stod(c.to));
        EXPECT_DOUBLE_EQ(a.step, c.want_step);
        EXPECT_NEAR(a.first_tick, c.first, 1e-12 * std::fabs(c.want_step));
        EXPECT_NEAR(a.last_tick, c.last, 1e-12 * std::fabs(c.want_step));
        RenderPageImage(*page->view(), 600);
        EXPECT_EQ(Shown(axis->ticks), c.labels);
        if (shown) RenderPageImage(*page->view(), 1000).save(QString::fromStdString(Output("typed_range_page.png")));
    }
}

// A page as the correlated-electron workbench hands it over: three graphs
// stacked, each with its argument axis's title on the line of its axis, its
// function axis's title upright beside the labels and a label inside the
// frame.  A double click on any of them opens that text's editor; the axis
// beneath keeps its own double click, and a typed range on the handed-over
// axis gets a 1-2-5 step.
TEST_F(GraphTest, ADoubleClickOnAHandedOverTitleOpensItsText) {
    NewPage();
    SineTable();
    constexpr int kGraphs = 3;
    glemmar::CImportPage record;
    StackedGraphsRecord(record, "Spectral functions", "Spectral", kGraphs, 0.0, 6.3, -9.5, 26.0);
    for (int g = 1; g <= kGraphs; ++g) {
        record.CurveCounts->SetVal(1, g, 1, 1);
        record.CurveNames->SetVal(1, 1, g, 1, "F");
        record.XBound->SetVal(1, 1, g, 1, 1);
        record.YBound->SetVal(1, 1, g, 1, 1);
        record.XColumn->SetVal(1, 1, g, 1, "Data Table 01::X");
        record.YColumn->SetVal(1, 1, g, 1, "Data Table 01::F 01");
        const struct {
            std::string text;
            double angle, x, y;
        } titles[] = {{"Imaginary Frequency", 0, 40, 100.0 + 12 * (g - 1)},
                      {"Im Sig per state", 90, -10, 80},
                      {"Im Sig, per state " + std::to_string(g), 0, 5, 5.0 * g}};
        record.TextCounts->SetVal(g, 1, 3);
        for (int t = 1; t <= 3; ++t) {
            record.Texts->SetVal(t, g, 1, titles[t - 1].text);
            record.TextAngles->SetVal(t, g, 1, titles[t - 1].angle);
            record.TextSizes->SetVal(t, g, 1, 16.0);
            record.TextFonts->SetVal(t, g, 1, "Arial");
            record.TextPositions->SetVal(t, g, 1, fenwic::CCmpVal(titles[t - 1].x, titles[t - 1].y));
        }
    }
    workbench_->OnImportPage(record);
    CPlot2DFrm* page = Page(2);
    CPageCtrl* editor = Editor(2);
    ASSERT_EQ(editor->count(), 4 * kGraphs);
    RenderPageImage(*page->view(), 1000).save(QString::fromStdString(Output("handed_over_titles.png")));
    QWidget* surface = page->view()->viewport();
    const PageMapping map = page->view()->Mapping();
    const auto double_click = [&](QPoint at) {
        Press(surface, at);
        Release(surface, at);
        Send(surface, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Release(surface, at);
    };
    std::vector<std::string> edited;
    CTextWnd::SetEditorRunner([&](TextLines& lines, int&) {
        edited.push_back(lines.empty() ? std::string() : Plain(*lines[0]));
        return false;
    });
    int axis_sheets = 0;
    SetSheetRunner([&](platform::ui::PropertySheet&) {
        ++axis_sheets;
        return platform::ui::PropertySheet::IDCANCEL;
    });
    std::vector<std::string> titles;
    for (int i = 1; i <= editor->count(); ++i) {
        if (editor->entry(i).kind != kRegionText) continue;
        const auto* text = static_cast<CTextWnd*>(editor->region(i));
        titles.push_back(Plain(*text->text.lines[0]));
        const CRect r = Normalised(editor->entry(i).rect);
        double_click(map.ToDevicePoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        EXPECT_EQ(edited.size(), titles.size()) << titles.back();
        Click(surface, map.ToDevicePoint({100, 100}));  // bare paper: nothing selected
    }
    EXPECT_EQ(edited, titles);
    EXPECT_EQ(axis_sheets, 0);

    // Away from the titles the argument axis of the first graph still takes
    // its double click.
    auto* first = static_cast<CGraphWnd*>(editor->region(1));
    CAxisWnd* k_axis = first->layer(1)->axis(1);
    const CPoint on_axis{k_axis->data.p0.x + (k_axis->data.p1.x - k_axis->data.p0.x) / 10, k_axis->data.p0.y};
    double_click(map.ToDevicePoint(on_axis));
    EXPECT_EQ(axis_sheets, 1);
    SetSheetRunner({});
    CTextWnd::SetEditorRunner({});

    // The handed-over function axis ticks at the multiples of 5 inside
    // -9.5 .. 26, and a range typed into its sheet takes its own 1-2-5 step.
    CAxisWnd* energy = first->layer(1)->axis(2);
    EXPECT_EQ(energy->data.step, 5.0);
    EXPECT_EQ(energy->data.first_tick, -5.0);
    TypeScale(energy, "0", "9.7e-5");
    EXPECT_DOUBLE_EQ(energy->data.step, 1e-5);
    EXPECT_EQ(energy->data.first_tick, 0.0);
}

}  // namespace
}  // namespace trevik::test
