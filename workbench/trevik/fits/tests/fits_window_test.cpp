// Fits windows driven as a user does: a curve's "Make Fit...", the output
// grid, Make Fit and Undo; a 2D grid fit of a surface; fit records in the
// explorer; the project.

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <cmath>

#include "fits_bar.h"
#include "fits_fixture.h"
#include "fits_window.h"
#include "graph_fixture.h"
#include "popup_menu.h"
#include "trevik/fits/fit_record.h"
#include "trevik/pages/region_kinds.h"

namespace trevik::test {
namespace {

// A surface of a 3D graph as the fits see one: its connection, named by
// its path.
class StandInOwner : public DataConnection {
public:
    explicit StandInOwner(int kind) : DataConnection(kind) {}
};
// Path and owner pairs offered to the fits windows. The pointers are not owned: they lead to
// objects on a test's stack, so each test sets its own list and TearDown empties it.
std::vector<std::pair<std::string, StandInOwner*>> g_owners;

// Reads g_owners at the time of the call, so a test must fill the list before it opens the fits
// window that is to find its owner.
void ListStandIns(CTrevikFrame&, std::vector<NamedConnection>& out) {
    for (const auto& [path, owner] : g_owners) out.push_back({path, owner});
}

class FitsWindowTest : public GraphTest {
protected:
    static void SetUpTestSuite() {
        static const bool registered = [] {
            RegisterConnectionSource(ListStandIns);
            return true;
        }();
        (void)registered;
    }
    void TearDown() override {
        // The list and the popup chooser are global, so both are reset here before the base class
        // takes its part down; otherwise they would reach into the next test.
        g_owners.clear();
        SetPopupChooser({});
        GraphTest::TearDown();
    }
    // Windows are counted from 1. The cast is unchecked, so a fits window with that number must
    // exist.
    CFitsGNFrm* Fits(int i = 1) const {
        return static_cast<CFitsGNFrm*>(workbench_->Entry(WindowKind::fits, i).frame.data());
    }
    // Value k of a cell that holds several numbers separated by commas: of "0.5,1.5", k = 1 gives
    // 1.5. There is room for four values, so k must lie in 0..3; a place the cell does not fill
    // keeps kNoValue.
    static double Number(const std::string& text, int k = 0) {
        std::vector<double> values(4, kNoValue);
        ReadCellNumbers(text, values);
        return values[static_cast<std::size_t>(k)];
    }
    // Real key strokes make the field emit textEdited, which setText does not. The old text is
    // selected first so that the typing replaces it rather than adding to it.
    static void Retype(QLineEdit* edit, const std::string& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
};

TEST_F(FitsWindowTest, SplineFitOfACurveOntoAFinerGrid) {
    ASSERT_NE(NewPage(), nullptr);
    CDataView* table = SineTable();
    CCurveWnd* curve = BindSine(AddGraph(kRegionGraph, {100, 100, 1500, 1200}), table);
    // The curve's "Make Fit..." opens a fits window on it.
    curve->OnCmdMsg(ID_MAKE_FIT, nullptr);
    ASSERT_EQ(workbench_->Count(WindowKind::fits), 1);
    CFitsGNFrm* window = Fits();
    CFitsGNBar* bar = window->fits_bar();
    EXPECT_EQ(bar->owner(), curve);
    EXPECT_EQ(bar->routine_list()->currentText(), "Spline");
    EXPECT_EQ(bar->table_edit()->text(), "Data Fits 01");
    EXPECT_TRUE(bar->fit_button()->isEnabled());
    EXPECT_FALSE(bar->undo_button()->isEnabled());
    // The grid bar is preset from the curve: 1D, 40 divisions over 0..2 pi.
    CGridGNBar* grid = window->grid_bar();
    EXPECT_TRUE(grid->kind_box(0)->isChecked());
    EXPECT_FALSE(grid->kind_box(0)->isEnabled());
    EXPECT_EQ(grid->points(0)->Text(), "40");
    EXPECT_TRUE(grid->points(0)->isEnabled());
    EXPECT_FALSE(grid->points(1)->isEnabled());
    EXPECT_EQ(grid->minimum(0)->text(), "0.0");

    // A finer grid: 80 divisions.
    Retype(grid->points(0)->edit(), "80");
    // Answers are queued before the click, because the question comes up and must be answered
    // while the click is still being handled.
    prompt_.push_answer(PromptAnswer::yes);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "Fits Data created. Update curve/surface with the interpolated values?");
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 2);
    EXPECT_EQ(workbench_->Entry(WindowKind::data_table, 2).name, "Data Fits 01");
    DataTable& fitted = workbench_->DataView(2)->table();
    // 80 divisions need 81 points, in rows 0 to 80.
    ASSERT_EQ(fitted.last_row(), 80);
    EXPECT_EQ(fitted.column(1).name(), "X");
    EXPECT_EQ(fitted.column(2).role(), kRoleFunction);
    for (int r = 0; r <= 80; ++r) {
        const double x = Number(fitted.column(1).cell(r));
        EXPECT_NEAR(x, r * 2 * kPi / 80, 1e-6);
        // The spline only approximates the sine. With a data step h = 2 pi / 40, about 0.157, the
        // usual error estimate 5/384 h^4 is about 8e-6, so 2e-5 leaves some room without hiding a
        // wrong fit.
        EXPECT_NEAR(Number(fitted.column(2).cell(r)), std::sin(x), 2e-5) << r;
    }
    EXPECT_TRUE(workbench_->DataFrame(2)->isMinimized());
    // The curve now shows the fitted points.
    EXPECT_EQ(curve->table(kArgumentRole), &fitted);
    // The array is checked besides the binding: the curve must have read the new rows, not just
    // point at the new table.
    EXPECT_EQ(curve->array(kFunctionRole).last_row, 80);
    EXPECT_EQ(window->view()->log()->Text(), "Fit started...\nSpline Fit: No Errors.\nStopped.\n");
    EXPECT_TRUE(bar->undo_button()->isEnabled());

    // Undo binds the curve back and takes the fit's table away again.
    Click(bar->undo_button());
    EXPECT_EQ(curve->table(kArgumentRole), &table->table());
    // Row numbers start at 0, so the last of kRows rows is kRows - 1.
    EXPECT_EQ(curve->array(kFunctionRole).last_row, kRows - 1);
    EXPECT_EQ(workbench_->Count(WindowKind::data_table), 1);
    EXPECT_FALSE(bar->undo_button()->isEnabled());

    // Answering No keeps the binding; the fit is shown as a new curve of
    // the layer.
    EXPECT_EQ(grid->points(0)->Text(), "40");  // preset again from the curve
    Retype(grid->points(0)->edit(), "80");
    prompt_.push_answer(PromptAnswer::no);
    Click(bar->fit_button());
    EXPECT_EQ(curve->table(kArgumentRole), &table->table());
    // Undo stays off after a No, although the fit made a table, since the curve was not bound to
    // anything new.
    EXPECT_FALSE(bar->undo_button()->isEnabled());
    CLayerWnd* layer = curve->layer();
    layer->AddCurve("Fitted");
    // Curves are counted from 1, so the count is also the number of the curve just added.
    CCurveWnd* shown = layer->curve(layer->curve_count());
    shown->BindColumn(kArgumentRole, workbench_->DataView(2), 1);
    shown->BindColumn(kFunctionRole, workbench_->DataView(2), 2);
    EXPECT_EQ(shown->array(kFunctionRole).last_row, 80);
    // Row 20 of 80 lies at 20 * 2 pi / 80 = pi/2, which is also point 10 of the 40 divisions of
    // the data. A spline passes through its data points, hence the much tighter tolerance than
    // between them.
    EXPECT_NEAR(shown->array(kFunctionRole).at(20, 0), 1.0, 1e-9);  // sin(pi/2)
}

TEST_F(FitsWindowTest, GridFitOfASurfaceWithTheSecondCoordinateFastest) {
    workbench_ = Mount();
    // A 5 x 4 grid over [0, 2] x [0, 1.5], y varying fastest, with two data:
    // a quadratic, and one that lacks its value in row 3.
    CDataView* view = workbench_->DataView(1);
    DataTable& t = view->table();
    // 5 * 4 = 20 points, in rows 0 to 19.
    t.SetLastRow(19);
    const auto f = [](double x, double y) { return 1 + x * x - x * y + 2 * y; };
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            // Each step of x skips a full run of four y values: i = 2, j = 3 gives row 11 with x =
            // 1.0 and y = 1.5.
            const int r = j + 4 * i;
            const double x = 0.5 * i, y = 0.5 * j;
            t.column(1).set_cell(r, NumberText(x) + "," + NumberText(y));
            // Row 3 is i = 0, j = 3 and gets the first value alone. Data are counted from 0, so it
            // is datum 1, the second value, that has a gap.
            t.column(2).set_cell(r, NumberText(f(x, y)) + (r == 3 ? "" : "," + NumberText(y)));
        }
    view->TableChanged();
    StandInOwner surface(kOwnerSurface3D);
    surface.Bind(kArgumentRole, &t, &t.column(1));
    surface.Bind(kFunctionRole, &t, &t.column(2));
    g_owners = {{"Scene 01::Graph 01::Layer 01::Surface 01", &surface}};

    workbench_->NewWindow(WindowKind::fits, "", "Scene 01::Graph 01::Layer 01::Surface 01", "");
    CFitsGNFrm* window = Fits();
    CFitsGNBar* bar = window->fits_bar();
    ASSERT_EQ(bar->owner(), &surface);
    CGridGNBar* grid = window->grid_bar();
    EXPECT_TRUE(grid->kind_box(1)->isChecked());
    // The fields hold divisions, one less than the points: 5 x 4 points show as 4 and 3.
    EXPECT_EQ(grid->points(0)->Text(), "4");
    EXPECT_EQ(grid->points(1)->Text(), "3");
    EXPECT_EQ(grid->maximum(1)->text(), "1.5");
    grid->points(0)->SetText("8");
    grid->points(1)->SetText("6");

    // Two prompts come up during one click: the update question takes Yes, then the message about
    // the skipped datum, the last one asked, takes OK.
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    // The datum without a value in row 3 is told of, not fitted; the other
    // one is.
    EXPECT_EQ(Asked().back(), "No fit of datum 1: row 3 has no value.");
    DataTable& fitted = workbench_->DataView(2)->table();
    // 8 x 6 divisions make 9 * 7 = 63 points, so the last row is 62.
    ASSERT_EQ(fitted.last_row(), 62);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 6; ++j) {
            const int r = j + 7 * i;  // the surface's order: y fastest
            const std::string cell = fitted.column(1).cell(r);
            // Both steps are 0.25: 2 / 8 along x and 1.5 / 6 along y.
            EXPECT_NEAR(Number(cell, 0), 0.25 * i, 1e-12) << r;
            EXPECT_NEAR(Number(cell, 1), 0.25 * j, 1e-12) << r;
            EXPECT_NEAR(Number(fitted.column(2).cell(r)), f(0.25 * i, 0.25 * j), 1e-6) << r;
            // A last index of 0 means one value in the cell: the skipped datum leaves no empty
            // place behind.
            EXPECT_EQ(LastValueIndex(fitted.column(2).cell(r)), 0);
        }
    EXPECT_EQ(surface.column(kFunctionRole), &fitted.column(2));
    EXPECT_EQ(surface.array(kArgumentRole).last_row, 62);

    // Undo restores the binding; the surface's original table is left.
    Click(bar->undo_button());
    EXPECT_EQ(surface.column(kFunctionRole), &t.column(2));
    // The fit's table is gone again and the user's table is the one that remains.
    EXPECT_EQ(workbench_->Count(WindowKind::data_table), 1);
}

TEST_F(FitsWindowTest, EveryDatumAndItsErrorBarAreFitted) {
    workbench_ = Mount();
    // Three cubics in each function cell and a cubic error bar per datum on
    // 0, 0.25, ..., 2.5: the not-a-knot spline gives back any cubic, so the
    // fit on a grid four times finer is the polynomials themselves.
    DataTable& t = workbench_->DataView(1)->table();
    t.SetLastRow(10);
    // One past the last column, so the error bars are appended and the numbers of the columns
    // before them do not shift.
    const int bars = t.column_count() + 1;
    t.InsertColumn(bars, kRoleErrorBar, kNewColumnWidth, "dF");
    // Datum 0 is x^3, datum 1 is 1 - 2 x^2 and datum 2 is 0.5 x - x^3; they differ so that
    // mixed-up data would show.
    const auto f = [](int datum, double x) { return datum == 0 ? x * x * x : datum == 1 ? 1 - 2 * x * x : 0.5 * x - x * x * x; };
    const auto e = [](int datum, double x) { return 0.1 * (datum + 1) + 0.01 * x * x * x; };
    for (int r = 0; r <= 10; ++r) {
        const double x = 0.25 * r;
        t.column(1).set_cell(r, NumberText(x));
        std::string cell, bar;
        // Builds one cell of three values joined by commas, with no comma in front of the first.
        // The error bars are written in the same order, so value d of one column belongs to value
        // d of the other.
        for (int d = 0; d < 3; ++d) {
            cell += (d == 0 ? "" : ",") + NumberText(f(d, x));
            bar += (d == 0 ? "" : ",") + NumberText(e(d, x));
        }
        t.column(2).set_cell(r, cell);
        t.column(bars).set_cell(r, bar);
    }
    StandInOwner line(kOwnerCurve2D);
    line.Bind(kArgumentRole, &t, &t.column(1));
    line.Bind(kFunctionRole, &t, &t.column(2));
    line.Bind(kErrorBarRole, &t, &t.column(bars));
    g_owners = {{"P::G::L::Line", &line}};
    workbench_->NewWindow(WindowKind::fits, "", "P::G::L::Line", "");
    CFitsGNBar* bar = Fits()->fits_bar();
    ASSERT_EQ(bar->owner(), &line);
    Fits()->grid_bar()->points(0)->SetText("40");
    // No leaves the line bound to the original table, so the second fit below starts from the same
    // three data and not from the first fit's result.
    prompt_.push_answer(PromptAnswer::no);
    Click(bar->fit_button());
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 2);
    DataTable& fitted = workbench_->DataView(2)->table();
    ASSERT_EQ(fitted.last_row(), 40);
    ASSERT_GE(fitted.column_count(), 3);
    EXPECT_EQ(fitted.column(3).name(), "dF");
    EXPECT_EQ(fitted.column(3).role(), kRoleErrorBar);
    for (int r = 0; r <= 40; ++r) {
        const double x = Number(fitted.column(1).cell(r));
        // 40 divisions over 0..2.5 give a step of 0.0625.
        EXPECT_NEAR(x, 0.0625 * r, 1e-12);
        ASSERT_EQ(LastValueIndex(fitted.column(2).cell(r)), 2) << r;
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(Number(fitted.column(2).cell(r), d), f(d, x), 1e-6) << r << " " << d;
            EXPECT_NEAR(Number(fitted.column(3).cell(r), d), e(d, x), 1e-6) << r << " " << d;
        }
    }
    // Three data, each with its error bar: six spline fits.
    std::string log = "Fit started...\n";
    for (int k = 0; k < 6; ++k) log += "Spline Fit: No Errors.\n";
    EXPECT_EQ(Fits()->view()->log()->Text(), log + "Stopped.\n");

    // Only data 1 and 2: two values per cell, the first datum left out.
    Click(bar->all_data_box());
    bar->datum_edit(0)->SetText("1");
    bar->datum_edit(1)->SetText("5");  // beyond the last datum: up to it
    prompt_.push_answer(PromptAnswer::no);
    Click(bar->fit_button());
    // Still two tables: the second fit takes the place of the first one's table, and no question
    // about replacing it needs an answer.
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 2);
    DataTable& again = workbench_->DataView(2)->table();
    ASSERT_EQ(LastValueIndex(again.column(2).cell(8)), 1);
    // Row 8 lies at 8 * 0.0625 = 0.5. With datum 0 left out the values move up, so value 0 of the
    // cell is datum 1 and value 1 is datum 2.
    EXPECT_NEAR(Number(again.column(2).cell(8), 0), f(1, 0.5), 1e-6);
    EXPECT_NEAR(Number(again.column(2).cell(8), 1), f(2, 0.5), 1e-6);
    EXPECT_NEAR(Number(again.column(3).cell(8), 1), e(2, 0.5), 1e-6);
}

TEST_F(FitsWindowTest, GridFitOfACrossSectionKeepsItsPointOrder) {
    workbench_ = Mount();
    // A 4 x 3 x 5 grid whose rows run with the first coordinate fastest,
    // then the third, the second slowest, z falling along its rows; a
    // quadratic of x, y and z, which the splines give back along every
    // dimension.  The output grid runs from each minimum to its maximum.
    DataTable& t = workbench_->DataView(1)->table();
    const std::array<int, 3> n{4, 3, 5};
    // 4 * 3 * 5 = 60 points, in rows 0 to 59.
    t.SetLastRow(n[0] * n[1] * n[2] - 1);
    const auto f = [](double x, double y, double z) { return 1 + x * x - 2 * y * z + 0.5 * z * z + x; };
    for (int j = 0; j < n[1]; ++j)
        for (int k = 0; k < n[2]; ++k)
            for (int i = 0; i < n[0]; ++i) {
                // The loops run in the order of the rows, slowest coordinate outside: i = 1, k =
                // 2, j = 1 gives 1 + 4 * (2 + 5 * 1) = 29.
                const int r = i + n[0] * (k + n[2] * j);
                const double x = 0.5 * i, y = 1.0 + j, z = -0.25 * k;
                t.column(1).set_cell(r, NumberText(x) + "," + NumberText(y) + "," + NumberText(z));
                t.column(2).set_cell(r, NumberText(f(x, y, z)));
            }
    StandInOwner section(kOwnerCross3D);
    section.Bind(kArgumentRole, &t, &t.column(1));
    section.Bind(kFunctionRole, &t, &t.column(2));
    g_owners = {{"Scene 01::Graph 01::Layer 01::Cross 01", &section}};
    workbench_->NewWindow(WindowKind::fits, "", "Scene 01::Graph 01::Layer 01::Cross 01", "");
    CGridGNBar* grid = Fits()->grid_bar();
    EXPECT_TRUE(grid->kind_box(2)->isChecked());
    EXPECT_EQ(grid->points(0)->Text(), "3");
    EXPECT_EQ(grid->points(1)->Text(), "2");
    EXPECT_EQ(grid->points(2)->Text(), "4");
    // z starts at 0 and falls to -0.25 * 4 = -1, so the minimum comes from the last z of a run,
    // not from the first row.
    EXPECT_EQ(grid->minimum(2)->text(), "-1.0");
    const std::array<int, 3> m{6, 4, 8};  // divisions: 7 x 5 x 9 points
    for (int d = 0; d < 3; ++d) grid->points(d)->SetText(std::to_string(m[static_cast<std::size_t>(d)]));
    prompt_.push_answer(PromptAnswer::no);
    Click(Fits()->fits_bar()->fit_button());
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 2);
    DataTable& fitted = workbench_->DataView(2)->table();
    // 7 * 5 * 9 = 315 points, so the last row is 314.
    ASSERT_EQ(fitted.last_row(), 7 * 5 * 9 - 1);
    for (int j = 0; j <= m[1]; ++j)
        for (int k = 0; k <= m[2]; ++k)
            for (int i = 0; i <= m[0]; ++i) {
                // The same nesting as the data, x fastest, then z, then y, with the finer counts 7
                // and 9 in place of 4 and 5. A fit that wrote its points in x, y, z order would
                // fail here.
                const int r = i + 7 * (k + 9 * j);
                // z now rises from -1 to 0 while it fell in the data: k = 0 is -1 and k = 8 is 0.
                const double x = 1.5 * i / m[0], y = 1.0 + 2.0 * j / m[1], z = -1.0 + 1.0 * k / m[2];
                const std::string cell = fitted.column(1).cell(r);
                // ASSERT stops at the first wrong point; a wrong order would otherwise report
                // nearly all of the 315 rows.
                ASSERT_NEAR(Number(cell, 0), x, 1e-6) << r;
                ASSERT_NEAR(Number(cell, 1), y, 1e-6) << r;
                ASSERT_NEAR(Number(cell, 2), z, 1e-6) << r;
                ASSERT_NEAR(Number(fitted.column(2).cell(r)), f(x, y, z), 1e-5) << r;
            }
}

// Each refusal is provoked with one wrong setting at a time, which is put right before the next,
// so that the message can be traced to its cause.
TEST_F(FitsWindowTest, RefusedFitsSayWhy) {
    workbench_ = Mount();
    DataTable& t = workbench_->DataView(1)->table();
    StandInOwner unbound(kOwnerCurve2D), curve3d(kOwnerCurve3D), line(kOwnerCurve2D);
    line.Bind(kArgumentRole, &t, &t.column(1));
    line.Bind(kFunctionRole, &t, &t.column(2));
    g_owners = {{"P::G::L::Unbound", &unbound}, {"P::G::L::Curve3D", &curve3d}, {"P::G::L::Line", &line}};
    for (int r = 0; r <= t.last_row(); ++r) {
        t.column(1).set_cell(r, NumberText(r));
        t.column(2).set_cell(r, NumberText(r * r));
    }
    workbench_->NewWindow(WindowKind::fits, "", "P::G::L::Unbound", "");
    CFitsGNBar* bar = Fits()->fits_bar();
    const struct {
        const char* owner;
        const char* message;
    } cases[] = {{"P::G::L::Unbound", "Argument for the selected curve/surface not set!"},
                 {"P::G::L::Curve3D", "Argument for the selected curve/surface not set!"}};
    // Both owners still lack an argument column. The 3D curve gets the same message as the plain
    // one, so the missing argument is reported ahead of the unsuited kind.
    for (const auto& c : cases) {
        Choose(bar->owner_list(), c.owner);
        prompt_.push_answer(PromptAnswer::ok);
        Click(bar->fit_button());
        EXPECT_EQ(Asked().back(), c.message);
    }
    // With its columns bound the 3D curve gets past the argument check, and the refusal of its
    // kind comes to light.
    curve3d.Bind(kArgumentRole, &t, &t.column(1));
    curve3d.Bind(kFunctionRole, &t, &t.column(2));
    Choose(bar->owner_list(), "P::G::L::Curve3D");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "No fit function available for this data type.");

    // A curve: output beyond its data, divisions 0, a datum range that is
    // none; no table is made and undo stays unavailable.
    Choose(bar->owner_list(), "P::G::L::Line");
    CGridGNBar* grid = Fits()->grid_bar();
    // The argument runs from 0 to 10, so 12 asks the spline for values outside its data.
    grid->maximum(0)->setText("12");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "Argument to be used in interpolation above range");
    EXPECT_NE(Fits()->view()->log()->Text().find("Error during spline fit: Argument to be used in interpolation above range\n"),
              std::string::npos);
    // Back within the data, or the range message could come up again in place of the one on
    // divisions.
    grid->maximum(0)->setText("10");
    grid->points(0)->SetText("0");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "# of division should be > 0");
    grid->points(0)->SetText("20");
    Click(bar->all_data_box());
    bar->datum_edit(0)->SetText("2");
    bar->datum_edit(1)->SetText("1");
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "The datum range from 2 to 1 is not valid.");
    // Checked after all the refusals together: a table left behind by any one of them would show
    // here.
    EXPECT_EQ(workbench_->Count(WindowKind::data_table), 1);
    EXPECT_FALSE(bar->undo_button()->isEnabled());

    // A fit into a table the user made asks before replacing it; No takes a
    // fresh name.
    Click(bar->all_data_box());
    Retype(bar->table_edit(), "Data Table 01");
    // The first No declines to replace the user's table, the second declines to bind the line to
    // the fit.
    prompt_.push_answer(PromptAnswer::no);
    prompt_.push_answer(PromptAnswer::no);
    Click(bar->fit_button());
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 2);
    EXPECT_EQ(workbench_->Entry(WindowKind::data_table, 2).name, "Data Table 01 (2)");
    // 3 * 3 = 9: the user's table still holds its own cells although its name was asked for.
    EXPECT_EQ(t.column(2).cell(3), "9.0");
}

TEST_F(FitsWindowTest, UndoGivesBackATableTheFitReplaced) {
    workbench_ = Mount();
    CDataView* view = workbench_->DataView(1);
    DataTable& t = view->table();
    for (int r = 0; r <= t.last_row(); ++r) {
        t.column(1).set_cell(r, NumberText(r));
        t.column(2).set_cell(r, NumberText(r * r * r));
    }
    StandInOwner line(kOwnerCurve2D);
    line.Bind(kArgumentRole, &t, &t.column(1));
    line.Bind(kFunctionRole, &t, &t.column(2));
    g_owners = {{"P::G::L::Line", &line}};
    // Only routines that compute are offered.
    workbench_->GetFitsCustom().routine_names = {"Polynomial", "Spline"};
    workbench_->GetFitsCustom().routine_codes = {2, 1};
    workbench_->NewWindow(WindowKind::fits, "", "P::G::L::Line", "");
    CFitsGNBar* bar = Fits()->fits_bar();
    ASSERT_EQ(bar->routine_list()->count(), 1);
    EXPECT_EQ(bar->routine_list()->itemText(0), "Spline");

    // The user's own table is replaced after Yes, and the line bound to it.
    Retype(bar->table_edit(), "Data Table 01");
    Fits()->grid_bar()->points(0)->SetText("20");
    // The first Yes lets the fit replace the user's table, the second binds the line to the
    // result.
    prompt_.push_answer(PromptAnswer::yes);
    prompt_.push_answer(PromptAnswer::yes);
    Click(bar->fit_button());
    ASSERT_EQ(workbench_->Count(WindowKind::data_table), 1);
    // Looked up again after the fit, and once more after the undo, because the table may be
    // another object each time; the reference t is not used past this point.
    DataTable* replaced = &workbench_->DataView(1)->table();
    ASSERT_EQ(replaced->last_row(), 20);
    EXPECT_EQ(line.table(kFunctionRole), replaced);
    // 20 divisions over 0..10 give a step of 0.5, so row 1 holds 0.5^3 = 0.125.
    EXPECT_NEAR(Number(replaced->column(2).cell(1)), 0.125, 1e-6);
    // Undo brings its cells back with the binding.
    Click(bar->undo_button());
    DataTable& back = workbench_->DataView(1)->table();
    ASSERT_EQ(back.last_row(), 10);
    EXPECT_EQ(back.column(2).cell(3), "27.0");
    EXPECT_EQ(line.column(kFunctionRole), &back.column(2));
    // The line has read the restored cells again: row 3 holds 3^3 = 27.
    EXPECT_EQ(line.array(kFunctionRole).at(3, 0), 27.0);
    EXPECT_FALSE(workbench_->DataView(1)->received());
}

TEST_F(FitsWindowTest, ARoutineNoLongerOfferedKeepsItsBlockButFitsNothing) {
    workbench_ = Mount();
    DataTable& t = workbench_->DataView(1)->table();
    for (int r = 0; r <= t.last_row(); ++r) {
        t.column(1).set_cell(r, NumberText(r));
        t.column(2).set_cell(r, NumberText(r));
    }
    StandInOwner line(kOwnerCurve2D);
    line.Bind(kArgumentRole, &t, &t.column(1));
    line.Bind(kFunctionRole, &t, &t.column(2));
    g_owners = {{"P::G::L::Line", &line}};
    workbench_->NewWindow(WindowKind::fits, "", "P::G::L::Line", "");
    CFitsGNBar* bar = Fits()->fits_bar();
    // A project from a build that offered the custom routine.
    platform::Archive block = platform::Archive::storing();
    // The values stand in the order in which LoadBar reads them: three numbers, the owner's path,
    // the routine's name, its kind 7, and then the two texts that belong to this kind. The casts
    // fix the stored width of each number.
    block << std::int32_t{1} << std::int32_t{0} << std::int32_t{0} << std::string("P::G::L::Line") << std::string("Custom")
          << std::int32_t{7} << std::string("t") << std::string("A+B*t");
    platform::Archive in = platform::Archive::loading(block.bytes());
    bar->LoadBar(in, "Fits 01");
    ASSERT_NE(bar->routine_bar(), nullptr);
    EXPECT_EQ(bar->routine_bar()->kind(), 7);
    EXPECT_EQ(bar->routine_bar()->findChild<QPlainTextEdit*>()->toPlainText(), "A+B*t");
    platform::Archive out = platform::Archive::storing();
    bar->StoreBar(out);
    // Compared byte by byte, so a project that is opened and saved keeps the block whole even
    // though the routine cannot be run.
    EXPECT_EQ(out.bytes(), block.bytes());
    // Its fit says so and makes no table.
    prompt_.push_answer(PromptAnswer::ok);
    Click(bar->fit_button());
    EXPECT_EQ(Asked().back(), "This fitting routine computes nothing in this build.");
    EXPECT_EQ(workbench_->Count(WindowKind::data_table), 1);
    // An unknown routine kind is refused with the window's name.
    platform::Archive bad = platform::Archive::storing();
    // The block ends with the kind: reading has to stop there, before any data of the routine is
    // asked for.
    bad << std::int32_t{1} << std::int32_t{0} << std::int32_t{0} << std::string("P::G::L::Line") << std::string("Spline")
        << std::int32_t{9};
    platform::Archive bad_in = platform::Archive::loading(bad.bytes());
    // Caught by hand because the text of the error is checked too, not just its type; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        bar->LoadBar(bad_in, "Fits 01");
        ADD_FAILURE() << "kind 9 was read";
    } catch (const platform::ArchiveError& e) {
        EXPECT_EQ(std::string(e.what()), "Fits 01: the fitting routine kind 9 is not known");
    }
}

TEST_F(FitsWindowTest, FitRecordsInTheExplorerAndTheProject) {
    ASSERT_NE(NewPage(), nullptr);
    CDataView* table = SineTable();
    CCurveWnd* curve = BindSine(AddGraph(kRegionGraph, {100, 100, 1500, 1200}), table);
    auto* fits = dynamic_cast<FitList*>(curve->fits());
    ASSERT_NE(fits, nullptr);
    // The three fits get the kinds 0, 1 and 5, which tell them apart after the deletion further
    // down.
    fits->AddFit("", 0);
    fits->SetFitData({0, 1}, {2, 3}, 1, 0, 0);
    fits->AddFit("", 1);
    fits->AddFit("", 5);
    ASSERT_NE(fits->fit(1).tree_item, nullptr);
    // Fits are counted from 0 and the name carries that number, so the third one is "Fit 02".
    EXPECT_EQ(TreeText(fits->fit(2).tree_item), "Fit 02");
    EXPECT_EQ(TreeParent(fits->fit(2).tree_item), curve->tree_item);
    curve->OnCmdMsg(ID_MAKE_FIT, nullptr);
    Fits()->view()->log()->AddLine("an old fit");

    // Explorer events reach the fits through the curve.
    prompt_.push_answer(PromptAnswer::ok);
    ProcessTreeMessages(glemmar::EXPLORER_SELECT, fits->fit(2).tree_item, nullptr);
    EXPECT_EQ(Asked().back(), "Differential fit .");
    // The event carries the item and no text, so the new label is put into the tree first and the
    // record takes it from there.
    workbench_->GetExplorer()->SetItemText(fits->fit(1).tree_item, QStringLiteral("Smooth one"));
    ProcessTreeMessages(glemmar::EXPLORER_LABELEDIT, fits->fit(1).tree_item, nullptr);
    EXPECT_EQ(fits->fit(1).name, "Smooth one");

    const std::vector<std::uint8_t> stored = Reopen();
    // Storing the reopened project must give the same bytes, which shows that nothing was lost or
    // changed on the way through loading.
    EXPECT_EQ(StoreBlock(), stored);
    // Layer, curve and fits are looked up afresh, as the pointers from before Reopen belong to the
    // project that was closed.
    CLayerWnd* layer = static_cast<CGraphWnd*>(Editor()->region(1))->layer(1);
    curve = layer->curve(1);
    fits = dynamic_cast<FitList*>(curve->fits());
    ASSERT_EQ(fits->count(), 3);
    EXPECT_EQ(fits->fit(1).name, "Smooth one");
    EXPECT_EQ(TreeText(fits->fit(1).tree_item), "Smooth one");
    // Fit 0 was given the points (0, 2) and (1, 3), so its second value is 3.
    EXPECT_EQ(fits->fit(0).value(1, 0), 3.0);
    ASSERT_EQ(workbench_->Count(WindowKind::fits), 1);
    EXPECT_EQ(Fits()->view()->log()->Text(), "an old fit\n");
    // The window finds its owner in the reopened project, so it must be the new curve.
    EXPECT_EQ(Fits()->fits_bar()->owner(), curve);
    EXPECT_NE(Fits()->fits_bar()->routine_bar(), nullptr);

    // Deleting one fit from its menu removes that fit only.
    SetPopupChooser([](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("&Delete")) return action->data().toInt();
        return 0;
    });
    prompt_.push_answer(PromptAnswer::yes);
    ProcessTreeMessages(glemmar::EXPLORER_CONTEXTMENU, fits->fit(1).tree_item, nullptr);
    EXPECT_EQ(Asked().back(), "Remove this fit?");
    ASSERT_EQ(fits->count(), 2);
    // Of the kinds 0, 1 and 5 the middle one is gone, so kind 5 has moved from index 2 to index 1
    // and keeps its item in the tree.
    EXPECT_EQ(fits->entry(1).kind, 5);
    EXPECT_TRUE(TreeHasItem(fits->fit(1).tree_item));

    // The log keeps its last 200 lines.
    CFitsLog* log = Fits()->view()->log();
    for (int k = 0; k < 205; ++k) log->AddLine("line " + std::to_string(k));
    EXPECT_EQ(log->line_count(), CFitsLog::kLineLimit);
    EXPECT_EQ(log->Text().substr(0, 7), "line 5\n");
    EXPECT_TRUE(log->isReadOnly());
}

}  // namespace
}  // namespace trevik::test
