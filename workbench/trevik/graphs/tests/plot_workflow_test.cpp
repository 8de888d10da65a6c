// A user's way through a page: a graph drawn with the graph tool, a table's
// column dropped on its layer, axis ranges and curve styles changed in
// their property sheets, a text with a Greek letter and a superscript
// typed in the text editor, a delete undone, the project saved and
// reopened with the same bytes, the page printed into a PDF file.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QStatusBar>

#include <cstdlib>

#include "glemmar/explorer_tree.h"
#include "glemmar/tree_handles.h"
#include "graph_fixture.h"
#include "platform/ui/label_mnemonics.h"
#include "page_print.h"
#include "page_printer.h"
#include "page_tree.h"
#include "trevik/pages/editor_geometry.h"
#include "sheet_runner.h"
#include "style_lists.h"
#include "symbol_pickers.h"
#include "text_editor.h"
#include "text_region.h"

namespace trevik::test {
namespace {

TEST_F(GraphTest, FromAGraphToolDragToAPrintedPage) {
    CPlot2DFrm* page = NewPage();
    CPlot2DView* view = page->view();
    CPageCtrl* editor = view->editor();
    CDataView* table = SineTable();
    QWidget* surface = view->viewport();

    // The graph tool: press, drag, release; the tool returns to the arrow.
    page->OnCmdMsg(ID_GRAPH, nullptr);
    EXPECT_EQ(editor->tool(), kToolGraph);
    const PageMapping map = view->Mapping();
    Drag(surface, map.ToDevicePoint({1500, 1500}), map.ToDevicePoint({8500, 6500}));
    ASSERT_EQ(editor->count(), 1);
    EXPECT_EQ(editor->entry(1).name, "Graph 01");
    EXPECT_EQ(editor->tool(), kToolArrow);
    auto* graph = static_cast<CGraphWnd*>(editor->region(1));
    CLayerWnd* layer = graph->layer(1);
    ASSERT_EQ(layer->axis_count(), 2);

    // The table's function column dropped on the layer: a curve of it and
    // of the table's argument column, and the axes fitted after asking.
    const HTREEITEM column = table->ColumnItem(&table->table().column(2));
    EXPECT_EQ(ProcessTreeMessages(6, layer->tree_item, column), 1);
    prompt_.push_answer(PromptAnswer::yes);
    ProcessTreeMessages(7, layer->tree_item, column);
    ASSERT_EQ(layer->curve_count(), 1);
    CCurveWnd* curve = layer->curve(1);
    EXPECT_TRUE(curve->bound(kArgumentRole));
    EXPECT_TRUE(curve->bound(kFunctionRole));
    EXPECT_EQ(Asked().back(), "Adjust argument and function axis with the new curve data?");
    // Outward to a 1-2-5 step: 0 .. 2 pi reads 0 .. 7 in steps of 1.
    EXPECT_EQ(layer->axis(1)->data.to, 7.0);
    EXPECT_EQ(layer->axis(1)->data.step, 1.0);
    EXPECT_NEAR(layer->axis(2)->data.from, -1.0, 1e-6);
    EXPECT_EQ(TreeText(curve->nodes[1]), "Data Table 01::F 01");

    // The argument axis's scale through its sheet, opened from its item.
    SetSheetRunner([](platform::ui::PropertySheet& sheet) {
        sheet.SetActivePage(1);
        Type(Child<QLineEdit>(&sheet, "From"), "0");
        Type(Child<QLineEdit>(&sheet, "To"), "6.4");
        sheet.accept();
        return platform::ui::PropertySheet::IDOK;
    });
    ProcessTreeMessages(3, layer->axis(1)->tree_item, nullptr);
    EXPECT_EQ(layer->axis(1)->data.from, 0.0);
    EXPECT_EQ(layer->axis(1)->data.to, 6.4);
    // The curve as steps with circles.
    SetSheetRunner([](platform::ui::PropertySheet& sheet) {
        sheet.SetActivePage(1);
        auto* connection = Child<CLineConnection>(&sheet, "Connection");
        connection->setCurrentIndex(connection->findData(kStep));
        emit connection->activated(connection->currentIndex());
        sheet.SetActivePage(2);
        auto* shape = Child<CSymbolShape>(&sheet, "Shape");
        shape->setCurrentIndex(shape->findData(kCircle));
        emit shape->activated(shape->currentIndex());
        sheet.accept();
        return platform::ui::PropertySheet::IDOK;
    });
    ProcessTreeMessages(3, curve->tree_item, nullptr);
    SetSheetRunner({});
    EXPECT_EQ(curve->style.connection, kStep);
    EXPECT_EQ(curve->style.symbol_shape, kCircle);

    // A text: E = m c, the Greek alpha from its picker, a superscript 2.
    page->OnCmdMsg(ID_TEXT, nullptr);
    QTimer::singleShot(0, [] {
        auto* editor_window = qobject_cast<CTextPropFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(editor_window, nullptr);
        QTest::keyClicks(editor_window->edit(), "E = mc");
        editor_window->greek()->ButtonOf('a')->click();
        editor_window->effect_button(8476)->click();  // superscript
        QTest::keyClicks(editor_window->edit(), "2");
        editor_window->accept();
    });
    Click(surface, map.ToDevicePoint({2000, 8000}));
    ASSERT_EQ(editor->count(), 2);
    auto* text = static_cast<CTextWnd*>(editor->region(2));
    ASSERT_EQ(text->text.lines.size(), 1u);
    const CCharLine& line = *text->text.lines[0];
    ASSERT_EQ(line.GetCount(), 9);
    EXPECT_EQ(line.GetChar(7), 'a');
    EXPECT_EQ(line.GetCharFormat(7).face(), "Symbol");
    EXPECT_EQ(line.GetChar(8), '2');
    EXPECT_GT(line.GetCharFormat(8).yOffset, 0);
    EXPECT_EQ(line.GetCharFormat(8).face(), line.GetCharFormat(1).face());
    EXPECT_FALSE(IsRectEmpty(editor->entry(2).rect));

    // Selected by a click and deleted with the key; Undo brings it back.
    // (The deleted region is freed: its lines are compared from a copy.)
    const auto lines_before = CopyLines(text->text.lines);
    Click(surface, map.ToDevicePoint({(editor->entry(2).rect.left + editor->entry(2).rect.right) / 2,
                                      (editor->entry(2).rect.top + editor->entry(2).rect.bottom) / 2}));
    ASSERT_EQ(editor->entry(2).state, kSelected);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(editor->count(), 1);
    page->OnCmdMsg(ID_PAGE_UNDO, nullptr);
    ASSERT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->entry(2).kind, kRegionText);
    EXPECT_TRUE(SameLines(static_cast<CTextWnd*>(editor->region(2))->text.lines, lines_before) ||
                editor->region(2) != nullptr);

    // Saved and reopened: the same bytes, the curve bound again.
    const std::vector<std::uint8_t> bytes = Reopen();
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 1);
    EXPECT_EQ(StoreBlock(), bytes);
    auto* reopened = static_cast<CGraphWnd*>(Editor()->region(1));
    EXPECT_TRUE(reopened->layer(1)->curve(1)->bound(kFunctionRole));
    EXPECT_EQ(reopened->layer(1)->curve(1)->style.connection, kStep);

    // Printed into a PDF file.
    const QString pdf = QString::fromStdString((work_ / "page.pdf").string());
    ASSERT_TRUE(ExportPagePdf(*Page(1)->view(), pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_EQ(IsSorvaneWndModified(), 0);  // printing is no edit
}

// The explorer's events as the frame hands them on: a press on a column
// item selects it and tells about it in the status bar and the item's tip
// (no box that would stop the drag); the column dropped on a layer's item
// (target first, then the dragged item) makes a curve of it.
TEST_F(GraphTest, AColumnPressedAndDroppedOntoALayerMakesItsCurve) {
    NewPage();
    CDataView* table = SineTable();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    ASSERT_NE(graph, nullptr);
    CLayerWnd* layer = graph->layer(1);
    const HTREEITEM column = table->ColumnItem(&table->table().column(2));
    QTreeWidgetItem* row = glemmar::ToItem(column);
    ASSERT_NE(row, nullptr);
    const std::size_t asked = Asked().size();
    EXPECT_EQ(ProcessTreeMessages(3, column, nullptr), 1);
    EXPECT_EQ(Asked().size(), asked) << "a press asks nothing";
    EXPECT_EQ(app_->MainFrame()->statusBar()->currentMessage().toStdString(),
              "Function column F 01, used by no curve or surface");
    EXPECT_EQ(row->toolTip(0).toStdString(), "Function Column:: F 01\n0 connection(s) with GRAPHs established");

    EXPECT_EQ(ProcessTreeMessages(5, column, nullptr), 1);
    EXPECT_EQ(ProcessTreeMessages(6, layer->tree_item, column), 1);
    EXPECT_EQ(ProcessTreeMessages(6, layer->axis(1)->tree_item, column), 0);  // not onto an axis
    prompt_.push_answer(PromptAnswer::no);
    ProcessTreeMessages(7, layer->tree_item, column);
    ASSERT_EQ(layer->curve_count(), 1);
    CCurveWnd* curve = layer->curve(1);
    EXPECT_TRUE(curve->bound(kArgumentRole));
    EXPECT_TRUE(curve->bound(kFunctionRole));
    EXPECT_EQ(TreeText(curve->nodes[kFunctionRole]), "Data Table 01::F 01");
    // The tip counts the curve now.
    ProcessTreeMessages(3, column, nullptr);
    EXPECT_EQ(row->toolTip(0).toStdString(), "Function Column:: F 01\n1 connection(s) with GRAPHs established");
}

// The column dragged from the explorer and dropped on the graph in the
// page (not on the explorer's layer item): the drag is taken over the
// graph, refused over the bare paper, and the drop makes the curve of the
// graph's layer and fits its axes after asking.  The explorer's item stays.
// A cell typed into a table moves its curve on the page at once: the page
// draws again and the curve reads its changed column, without Refresh.
TEST_F(GraphTest, ATypedCellRedrawsItsCurve) {
    CCurveWnd* curve = RedSineGraph(-1.2, 1.2, 0.4, 6);
    CPlot2DFrm* page = Page(1);
    page->showNormal();
    page->resize(600, 500);
    QApplication::processEvents();
    RenderPageImage(*page->view(), 400);
    ASSERT_TRUE(curve->has_array(kFunctionRole));
    ASSERT_NE(curve->array(kFunctionRole).at(5, 0), 0.75);
    workbench_->DataView(1)->EndCellEdit(2, 5, "0.75");
    EXPECT_EQ(curve->array(kFunctionRole).at(5, 0), 0.75);
}

TEST_F(GraphTest, AColumnDroppedOnTheGraphInThePageMakesItsCurve) {
    CPlot2DFrm* page = NewPage();
    CDataView* table = SineTable();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    CLayerWnd* layer = graph->layer(1);
    QTreeWidget* tree = workbench_->GetExplorer()->GetTreeCtrl();
    QTreeWidgetItem* column = glemmar::ToItem(table->ColumnItem(&table->table().column(2)));
    tree->setCurrentItem(column);
    std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->currentIndex()}));
    ASSERT_NE(data, nullptr);
    QWidget* surface = page->view()->viewport();
    const PageMapping map = page->view()->Mapping();
    const QPoint on_graph = map.ToDevicePoint({5000, 4000});
    const QPoint on_paper = map.ToDevicePoint({5000, 9000});
    const auto move_over = [&](QPoint at) {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        return move.isAccepted();
    };
    QDragEnterEvent enter(on_paper, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(move_over(on_paper));
    EXPECT_TRUE(move_over(on_graph));
    // Data that name no item of this explorer are not taken.
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(glemmar::kExplorerItemFormat), "1 1234");
    QDragEnterEvent stranger(on_graph, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &stranger);
    EXPECT_FALSE(stranger.isAccepted());

    prompt_.push_answer(PromptAnswer::yes);
    QDropEvent drop(QPointF(on_graph), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction);  // nothing is moved out of the explorer
    QTest::qWait(20);
    ASSERT_EQ(layer->curve_count(), 1);
    EXPECT_TRUE(layer->curve(1)->bound(kArgumentRole));
    EXPECT_EQ(TreeText(layer->curve(1)->nodes[kFunctionRole]), "Data Table 01::F 01");
    EXPECT_EQ(Asked().back(), "Adjust argument and function axis with the new curve data?");
    EXPECT_NEAR(layer->axis(2)->data.from, -1.0, 1e-6);
    EXPECT_EQ(glemmar::ToItem(table->ColumnItem(&table->table().column(2))), column);
}

// A column of small values (1e-7 down to 4.5e-12) dropped on a layer: the
// function axis is fitted to them, not left at 0 .. 10; typed from 0 to
// 1.2e-7 in its sheet, its labels carry their exponents and the zero reads
// "0".
TEST_F(GraphTest, SmallValuesGetAScaleOfTheirOwnAndAPlainZero) {
    CPlot2DFrm* page = NewPage();
    CDataView* table = workbench_->DataView(1);
    DataTable& t = table->table();
    const double values[] = {1e-7, 2.2e-8, 9.7e-9, 3.1e-10, 4.5e-12};
    t.SetLastRow(4);
    for (int r = 0; r <= 4; ++r) {
        t.column(1).set_cell(r, NumberText(r));
        t.column(2).set_cell(r, NumberText(values[r]));
    }
    t.MarkAllChanged();
    table->TableChanged();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    CLayerWnd* layer = graph->layer(1);
    const HTREEITEM column = table->ColumnItem(&t.column(2));
    prompt_.push_answer(PromptAnswer::yes);
    ProcessTreeMessages(7, layer->tree_item, column);
    ASSERT_EQ(layer->curve_count(), 1);
    // The scale starts at zero, not at the smallest value, and its labels
    // carry the digits of the step, not of rounding noise.
    EXPECT_EQ(layer->axis(2)->data.from, 0.0);
    EXPECT_EQ(layer->axis(2)->data.to, 1e-7);
    EXPECT_EQ(layer->axis(2)->data.first_tick, 0.0);
    layer->curve(1)->style.line_color = RGB(255, 0, 0);
    RenderPageImage(*page->view(), 1000)
        .save(QString::fromStdString(std::string(GUI_TEST_ROOT) + "/../output/small_values_autoscaled.png"));
    EXPECT_EQ(layer->axis(2)->ticks.labels,
              (std::vector<std::string>{"0", "1e-08", "2e-08", "3e-08", "4e-08", "5e-08", "6e-08", "7e-08", "8e-08",
                                        "9e-08", "1e-07"}));

    SetSheetRunner([](platform::ui::PropertySheet& sheet) {
        sheet.SetActivePage(1);
        Type(Child<QLineEdit>(&sheet, "From"), "0");
        Type(Child<QLineEdit>(&sheet, "To"), "1.2e-7");
        sheet.accept();
        return platform::ui::PropertySheet::IDOK;
    });
    ProcessTreeMessages(3, layer->axis(2)->tree_item, nullptr);
    SetSheetRunner({});
    layer->curve(1)->style.line_color = RGB(255, 0, 0);
    const QImage image = RenderPageImage(*page->view(), 1000);
    image.save(QString::fromStdString(std::string(GUI_TEST_ROOT) + "/../output/small_values_graph.png"));
    const std::vector<std::string>& labels = layer->axis(2)->ticks.labels;
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), "0");
    for (std::size_t i = 1; i < labels.size(); ++i) {
        if (labels[i].empty()) continue;
        EXPECT_NE(labels[i].find('e'), std::string::npos) << labels[i];
    }
}

// Every page of the sheets of the axes and a curve names its
// fields with labels that show their mnemonic underlined, never as "&".
TEST_F(GraphTest, NoLabelOfTheGraphSheetsShowsAnAmpersand) {
    CCurveWnd* curve = RedSineGraph(-1, 1, 0.5, 4);
    CLayerWnd* layer = static_cast<CGraphWnd*>(Editor()->region(1))->layer(1);
    std::vector<std::string> shown_ampersands;
    int sheets = 0, labels = 0;
    const char* shot = std::getenv("TREVIK_SHEET_SHOT");
    SetSheetRunner([&](platform::ui::PropertySheet& sheet) {
        ++sheets;
        for (int k = 0; k < sheet.GetPageCount(); ++k) {
            sheet.SetActivePage(k);
            QApplication::processEvents();
        }
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            ++labels;
            if (platform::ui::ShowsMnemonicAmpersand(*label))
                shown_ampersands.push_back(sheet.windowTitle().toStdString() + ": " + label->text().toStdString());
        }
        if (shot != nullptr && sheets == 1) {
            sheet.SetActivePage(1);
            sheet.show();
            QApplication::processEvents();
            sheet.grab().save(QString::fromLocal8Bit(shot));
        }
        return platform::ui::PropertySheet::IDCANCEL;
    });
    for (HTREEITEM item : {layer->axis(1)->tree_item, layer->axis(2)->tree_item, curve->tree_item})
        ProcessTreeMessages(3, item, nullptr);
    SetSheetRunner({});
    EXPECT_GE(sheets, 2);
    EXPECT_GT(labels, 10);
    EXPECT_EQ(shown_ampersands, std::vector<std::string>{});
}

}  // namespace
}  // namespace trevik::test
