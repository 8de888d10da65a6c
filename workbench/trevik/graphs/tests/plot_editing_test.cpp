// The page editor and the graphs as the hands use them: tools and their
// drags, selection, moving and Escape, the alignment group, the clipboard
// across pages, column bindings, the text editor's round trip and its
// pickers, pages handed over by another workbench, and what printing and
// scrolling leave alone.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "frame/window_message.h"
#include "glemmar/import_objects.h"
#include "graph_fixture.h"
#include "sheet_runner.h"
#include "page_fonts.h"
#include "page_print.h"
#include "page_tree.h"
#include "popup_menu.h"
#include "shape_regions.h"
#include "symbol_pickers.h"
#include "text_editor.h"
#include "text_region.h"
#include "trevik/pages/editor_geometry.h"

namespace trevik::test {
namespace {

CharFormat Format(const std::string& face, int height, int offset = 0, std::uint32_t colour = 0) {
    CharFormat f;
    f.cbSize = kFormatSize;
    f.dwMask = kMaskSize | kMaskColor | kMaskFace | kMaskOffset | kMaskCharSet;
    f.yHeight = height;
    f.yOffset = offset;
    f.crTextColor = colour;
    f.set_face(face);
    if (face == "Symbol") f.bCharSet = kSymbolCharSet;
    return f;
}

TEST_F(GraphTest, ToolsDrawAndTheArrowSelectsMovesAndCancels) {
    CPlot2DFrm* page = NewPage();
    CPlot2DView* view = page->view();
    CPageCtrl* editor = view->editor();
    QWidget* surface = view->viewport();
    const PageMapping map = view->Mapping();
    const auto at = [&map](int x, int y) { return map.ToDevicePoint({x, y}); };

    // A click with the graph tool makes nothing and gives the arrow back;
    // the rectangle tool stays for the next one.
    page->OnCmdMsg(ID_GRAPH, nullptr);
    Click(surface, at(3000, 3000));
    EXPECT_EQ(editor->count(), 0);
    EXPECT_EQ(editor->tool(), kToolArrow);
    page->OnCmdMsg(ID_RECTANGLE, nullptr);
    Drag(surface, at(1000, 1000), at(3000, 2000));
    Drag(surface, at(4000, 1000), at(6000, 2000));
    EXPECT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->tool(), kToolRect);
    // Escape ends a drag without a region.
    Press(surface, at(1000, 5000));
    Move(surface, at(2000, 6000));
    QTest::keyClick(view, Qt::Key_Escape);
    Release(surface, at(2000, 6000));
    EXPECT_EQ(editor->count(), 2);
    // A polar graph's drag is a square along the smaller displacement.
    page->OnCmdMsg(ID_POLAR_GRAPH, nullptr);
    const QPoint a = at(1000, 3000);
    Drag(surface, a, a + QPoint(60, 30));
    ASSERT_EQ(editor->count(), 3);
    const QRect polar = map.ToDevice(editor->entry(3).rect);
    EXPECT_NEAR(polar.width(), 30, 1);
    EXPECT_NEAR(polar.height(), 30, 1);
    EXPECT_EQ(Page(1)->view()->editor()->entry(3).name, "Polar Graph 01");

    // Press on a region and drag: selected and moved in one gesture.
    const CRect before = editor->entry(1).rect;
    Drag(surface, at(2000, 1500), at(2000, 1500) + QPoint(20, 10));
    EXPECT_EQ(editor->entry(1).state, kSelected);
    EXPECT_NEAR(editor->entry(1).rect.left - before.left, map.Units(20), 2);
    EXPECT_EQ(editor->entry(1).rect.Width(), before.Width());
    EXPECT_EQ(IsSorvaneWndModified(), 1);
    // A rubber band around both rectangles selects both, with a dotted
    // tracker; Escape during a move leaves them where they were.
    Drag(surface, at(500, 500), at(7000, 2800));
    EXPECT_EQ(editor->GetSelectedCount(), 2);
    ASSERT_TRUE(editor->tracker().has_value());
    EXPECT_TRUE(editor->tracker()->dotted);
    const CRect second = editor->entry(2).rect;
    Press(surface, at(5000, 1500));
    Move(surface, at(5000, 1500) + QPoint(30, 30));
    QTest::keyClick(view, Qt::Key_Escape);
    Release(surface, at(5000, 1500) + QPoint(30, 30));
    EXPECT_EQ(editor->entry(2).rect, second);

    // Ctrl-clicks build the group; the dominant region is the last one.
    Click(surface, at(9000, 9000));  // clears the selection
    Click(surface, at(2100, 1500), Qt::ControlModifier);
    Click(surface, at(5000, 1500), Qt::ControlModifier);
    EXPECT_EQ(editor->entry(1).state, kGroupMember);
    EXPECT_EQ(editor->entry(2).state, kDominant);
    editor->entry(1);
    page->OnCmdMsg(ID_ALIGN_TOP, nullptr);
    EXPECT_EQ(editor->entry(1).rect.top, editor->entry(2).rect.top);
    // On top moves a region to the top of the stack.
    Click(surface, at(9000, 9000));
    editor->ClickSelect(Qt::NoModifier, QPoint(0, 0), 1);
    page->OnCmdMsg(ID_ON_TOP, nullptr);
    EXPECT_EQ(editor->entry(3).kind, kRegionRect);
}

TEST_F(GraphTest, PastedRegionsOutliveTheirPageAndBindAnew) {
    NewPage();
    CDataView* table = SineTable();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    CCurveWnd* curve = BindSine(graph, table);
    DataColumn& f = table->table().column(2);
    ASSERT_EQ(f.connections().size(), 1u);
    Editor()->SetState(1, kSelected);
    Editor()->OnCopy();
    // The copy on the clipboard is known to no column.
    EXPECT_EQ(f.connections().size(), 1u);
    EXPECT_EQ(f.connections()[0], curve);

    // The page goes; the copy stays and pastes onto another page.
    Page(1)->ask_before_closing = false;
    Page(1)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(workbench_->Count(WindowKind::plot_page), 0);
    EXPECT_TRUE(f.connections().empty());
    NewPage();
    Editor()->OnPaste();
    ASSERT_EQ(Editor()->count(), 1);
    EXPECT_EQ(Editor()->entry(1).name, "Graph 01");
    auto* pasted = static_cast<CGraphWnd*>(Editor()->region(1));
    CCurveWnd* again = pasted->layer(1)->curve(1);
    EXPECT_TRUE(again->bound(kFunctionRole));
    EXPECT_EQ(f.connections().size(), 1u);
    EXPECT_EQ(TreeText(again->nodes[0]), "Data Table 01::X");
    // Offset by five pixels per paste.
    Editor()->OnPaste();
    const QRect first = Page(1)->view()->Mapping().ToDevice(Editor()->entry(1).rect);
    const QRect second = Page(1)->view()->Mapping().ToDevice(Editor()->entry(2).rect);
    EXPECT_NEAR(second.left() - first.left(), 5, 1);

    // A curve bound to another column leaves the old one.
    table->InsertColumns(1);
    const int added = table->table().column_count();
    again->BindColumn(kFunctionRole, table, added);
    EXPECT_EQ(std::count(f.connections().begin(), f.connections().end(), again), 0);
}

TEST_F(GraphTest, TextSurvivesTheEditorUnchanged) {
    TextLines lines;
    auto first = std::make_unique<CCharLine>();
    for (char c : std::string("E = mc")) first->AppendChar(static_cast<std::uint8_t>(c), Format("DejaVu Sans", 240, 0, 0x0000FF));
    first->AppendChar('2', Format("DejaVu Sans", 192, 96, 0x0000FF));
    first->AppendChar('a', Format("Symbol", 240, 0, 0x00FF00));
    lines.push_back(std::move(first));
    lines.push_back(std::make_unique<CCharLine>());
    auto third = std::make_unique<CCharLine>();
    third->AppendChar(0xD6, Format("Symbol", 300));
    third->AppendChar(0xE9, Format("DejaVu Serif", 200));  // an accented letter of the code page
    lines.push_back(std::move(third));
    NewPage();
    CTextPropFrm editor(lines, 30, 11);
    editor.accept();
    EXPECT_EQ(editor.angle(), 30);
    const TextLines back = editor.TakeLines();
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(SameLines(back, lines));
    platform::Archive a = platform::Archive::storing(), b = platform::Archive::storing();
    TextRecord ra, rb;
    ra.lines = CopyLines(lines);
    rb.lines = CopyLines(back);
    ra.Store(a);
    rb.Store(b);
    EXPECT_EQ(a.bytes(), b.bytes());

    // A line of 1200 characters is kept whole.
    TextLines longer;
    longer.push_back(std::make_unique<CCharLine>());
    for (int k = 0; k < 1200; ++k) longer[0]->AppendChar('x', Format("DejaVu Sans", 240));
    CTextPropFrm long_editor(longer, 0, 11);
    long_editor.accept();
    EXPECT_EQ(long_editor.TakeLines()[0]->GetCount(), 1201);
}

TEST_F(GraphTest, PickersInsertAtTheCaretAndEnterBeforeAPickDeletesNothing) {
    NewPage();
    TextLines lines;
    lines.push_back(std::make_unique<CCharLine>());
    for (char c : std::string("abc")) lines[0]->AppendChar(static_cast<std::uint8_t>(c), Format("DejaVu Sans", 240));
    CTextPropFrm editor(lines, 0, 11);
    QTextCursor cursor = editor.edit()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);  // "b" selected
    editor.edit()->setTextCursor(cursor);
    // Enter in the picker before any pick: nothing goes.
    QTest::keyClick(editor.symbols(), Qt::Key_Return);
    EXPECT_EQ(editor.edit()->toPlainText(), "abc");
    // A pick replaces the selection; the caret stands right after it.
    editor.symbols()->ButtonOf(0xD6)->click();
    EXPECT_EQ(editor.edit()->toPlainText(), QString::fromUtf8("a\u221Ac"));
    EXPECT_EQ(editor.edit()->textCursor().position(), 2);
    QTest::keyClicks(editor.edit(), "d");
    editor.accept();
    const TextLines back = editor.TakeLines();
    ASSERT_EQ(back[0]->GetCount(), 5);
    EXPECT_EQ(back[0]->GetChar(2), 0xD6);
    EXPECT_EQ(back[0]->GetCharFormat(2).face(), "Symbol");
    EXPECT_EQ(back[0]->GetChar(3), 'd');
    EXPECT_EQ(back[0]->GetCharFormat(3).face(), "DejaVu Sans");
    // Superscript on 12-point text, then base text again.
    CTextPropFrm sizes(back, 0, 11);
    sizes.edit()->selectAll();
    sizes.OnSuperscript();
    EXPECT_EQ(sizes.SelectionFormat().yHeight, 192);
    EXPECT_EQ(sizes.SelectionFormat().yOffset, 96);
    sizes.OnBaseText();
    EXPECT_EQ(sizes.SelectionFormat().yHeight, 240);
    // A typed size is cut to whole twips: 10.35 points are 206 twips.
    sizes.OnSizeChosen(10.35);
    EXPECT_EQ(sizes.SelectionFormat().yHeight, 206);
}

// "No" to the replace question of a table with curves bound to it keeps
// the table and its page as they are; the data arrive as a new table and
// the page that follows them is a new page bound to the new table.
TEST_F(GraphTest, TheReplaceQuestionsNoGivesTheNewTableAPageOfItsOwn) {
    NewPage();
    const std::string name = "E(k) Data of Bands 01";
    const auto table_record = [&](double shift) {
        auto record = std::make_unique<glemmar::CImportData>();
        record->Name = name;
        record->AllocateImportData(2, 2);
        record->ColumnKinds->SetVal(1, glemmar::kImportArgument);
        record->ColumnKinds->SetVal(2, glemmar::kImportFunction);
        record->ColumnTitles->SetVal(1, "k");
        record->ColumnTitles->SetVal(2, "E(k)");
        for (int r = 0; r <= 2; ++r) {
            record->Cells->SetVal(r, 1, std::to_string(r));
            record->Cells->SetVal(r, 2, std::to_string(shift - r));
        }
        return record;
    };
    const auto page_record = [&] {
        auto record = std::make_unique<glemmar::CImportPage>();
        StackedGraphsRecord(*record, "E(k) Page of Bands 01", "E(k)", 1, 0.0, 2.0, -3.0, 3.0);
        record->CurveCounts->SetVal(1, 1, 1, 1);
        record->CurveNames->SetVal(1, 1, 1, 1, "E(k)");
        record->XBound->SetVal(1, 1, 1, 1, 1);
        record->YBound->SetVal(1, 1, 1, 1, 1);
        record->XColumn->SetVal(1, 1, 1, 1, name + "::k");
        record->YColumn->SetVal(1, 1, 1, 1, name + "::E(k)");
        record->TextCounts->SetVal(1, 1, 0);
        return record;
    };
    const auto table_index = [&](const std::string& table) {
        for (int i = 1; i <= workbench_->Count(WindowKind::data_table); ++i)
            if (workbench_->Entry(WindowKind::data_table, i).name == table) return i;
        return 0;
    };
    const auto bound = [&](const std::string& table) {
        const int i = table_index(table);
        return i > 0 ? workbench_->DataView(i)->table().column(2).connections().size() : std::size_t(0);
    };
    workbench_->OnImportData(*table_record(0.0));
    workbench_->OnImportPage(*page_record());
    const int pages = workbench_->Count(WindowKind::plot_page);
    ASSERT_EQ(bound(name), 1u);

    prompt_.push_answer(PromptAnswer::no);
    workbench_->OnImportData(*table_record(1.0));
    EXPECT_NE(Asked().back().find("No keeps it and receives the data as a new table"), std::string::npos);
    ASSERT_GT(table_index(name + " (2)"), 0);
    workbench_->OnImportPage(*page_record());
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), pages + 1);
    EXPECT_EQ(workbench_->Entry(WindowKind::plot_page, pages + 1).name, "E(k) Page of Bands 01 (2)");
    EXPECT_EQ(bound(name + " (2)"), 1u);
    EXPECT_EQ(bound(name), 1u) << "the kept page stays bound to the kept table";
    EXPECT_EQ(app_->MainFrame()->statusBar()->currentMessage().indexOf("names no column"), -1);

    // Yes replaces the table the pages read, and the page is refilled.
    prompt_.push_answer(PromptAnswer::yes);
    workbench_->OnImportData(*table_record(2.0));
    workbench_->OnImportPage(*page_record());
    EXPECT_EQ(workbench_->Count(WindowKind::plot_page), pages + 1);
    EXPECT_EQ(table_index(name + " (3)"), 0);
}

TEST_F(GraphTest, AHandedOverPageBecomesGraphsAndLabels) {
    NewPage();
    SineTable();
    glemmar::CImportPage record;
    record.AllocateImportData(1, 1, 1, 1, 2, 1);
    record.PageNames->SetVal(1, "Bands");
    record.GraphCounts->SetVal(1, 1);
    record.RegionKinds->SetVal(1, 1, 1);
    record.RegionNames->SetVal(1, 1, "Bands of Cu");
    record.LayerCounts->SetVal(1, 1, 1);
    record.LayerKinds->SetVal(1, 1, 1, 1);
    record.LayerNames->SetVal(1, 1, 1, "Layer 01");
    record.AxisCounts->SetVal(1, 1, 1, 2);
    for (int e = 1; e <= 2; ++e) {
        record.AxisRoles->SetVal(e, 1, 1, 1, e);
        record.AxisSystems->SetVal(e, 1, 1, 1, 1);
        record.AxisTitles->SetVal(e, 1, 1, 1, e == 1 ? "k" : "E");
        record.AxisGraduated->SetVal(e, 1, 1, 1, 1);
        record.AxisPlacements->SetVal(e, 1, 1, 1, e == 1 ? 2 : 1);
        record.AxisRanges->SetVal(1, e, 1, 1, 1, e == 1 ? 0.0 : -1.0);
        record.AxisRanges->SetVal(2, e, 1, 1, 1, e == 1 ? 6.3 : 1.0);
        record.AxisEnds->SetVal(1, e, 1, 1, 1, fenwic::CCmpVal(0, 0));
        record.AxisEnds->SetVal(2, e, 1, 1, 1, e == 1 ? fenwic::CCmpVal(100, 0) : fenwic::CCmpVal(0, 100));
    }
    record.CurveCounts->SetVal(1, 1, 1, 1);
    record.CurveNames->SetVal(1, 1, 1, 1, "sin");
    record.XBound->SetVal(1, 1, 1, 1, 1);
    record.YBound->SetVal(1, 1, 1, 1, 1);
    record.XColumn->SetVal(1, 1, 1, 1, "Data Table 01::X");
    record.YColumn->SetVal(1, 1, 1, 1, "Data Table 01::F 01");
    record.CurveLineTypes->SetVal(1, 1, 1, 1, 3);
    record.TextCounts->SetVal(1, 1, 1);
    record.Texts->SetVal(1, 1, 1, "\xce\x93 point");  // Gamma point
    record.TextSizes->SetVal(1, 1, 1, 14.0);
    record.TextFonts->SetVal(1, 1, 1, "No Such Face");
    record.TextPositions->SetVal(1, 1, 1, fenwic::CCmpVal(50, 50));
    workbench_->OnImportPage(record);
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 2);
    CPageCtrl* editor = Editor(2);
    ASSERT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->entry(1).name, "Bands of Cu");
    auto* graph = static_cast<CGraphWnd*>(editor->region(1));
    CCurveWnd* curve = graph->layer(1)->curve(1);
    EXPECT_TRUE(curve->bound(kFunctionRole));
    EXPECT_EQ(curve->style.connection, kStep);
    EXPECT_EQ(graph->layer(1)->axis(1)->data.name, "k");
    EXPECT_EQ(graph->layer(1)->axis(2)->data.to, 1.0);
    // The label: a text region titled with its text and a running number,
    // the Gamma in the Symbol face, the missing face replaced and said once.
    EXPECT_EQ(editor->entry(2).kind, kRegionText);
    auto* label = static_cast<CTextWnd*>(editor->region(2));
    const CCharLine& line = *label->text.lines[0];
    EXPECT_EQ(line.GetChar(1), 'G');
    EXPECT_EQ(line.GetCharFormat(1).face(), "Symbol");
    EXPECT_EQ(line.GetCharFormat(2).yHeight, 280);
    EXPECT_NE(line.GetCharFormat(2).face(), "No Such Face");
    EXPECT_EQ(std::count(MissingFacesTold().begin(), MissingFacesTold().end(), "No Such Face"), 1);

    // A label sent in the Symbol face is in that face's encoding, as the band
    // workbench sends its high-symmetry points: "G" is drawn as a gamma.
    record.Texts->SetVal(1, 1, 1, "GD");
    record.TextFonts->SetVal(1, 1, 1, "Symbol");
    workbench_->OnImportPage(record);  // received again under its name: it replaces page 2
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 2);
    const CCharLine& symbol_line = *static_cast<CTextWnd*>(Editor(2)->region(2))->text.lines[0];
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(symbol_line.GetCharFormat(k).face(), "Symbol") << k;
    EXPECT_EQ(DecodeChar(symbol_line.GetChar(1), "Symbol"), QString::fromUtf8("\xce\x93"));  // capital gamma
    EXPECT_EQ(DecodeChar(symbol_line.GetChar(2), "Symbol"), QString::fromUtf8("\xce\x94"));  // capital delta

    // A layer with one axis is refused with a message before any window is
    // touched: nothing is half received, and the page received before under
    // that name stays as it was.
    record.AxisCounts->SetVal(1, 1, 1, 1);
    prompt_.push_answer(PromptAnswer::ok);
    WindowMessageEvent message(glemmar::UM_IMPORT_PAGE, reinterpret_cast<std::uintptr_t>(&record), 0);
    QCoreApplication::sendEvent(workbench_, &message);
    ASSERT_FALSE(Asked().empty());
    EXPECT_NE(Asked().back().find("has 1 axes; it needs an argument and a function axis"), std::string::npos);
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 2);
    EXPECT_EQ(Editor(2)->count(), 2);
    EXPECT_EQ(Editor(2)->entry(1).name, "Bands of Cu");
}

// A band page as the band workbench hands it over: the bands in layer 1
// and the orbital weights in layer 2, laid over each other on the same
// scales.  The scale typed into either layer's axis sheet moves both, so
// the weights stay on their bands, also after the project is saved and
// opened again; a layer added by hand keeps its own.
// The fat-band page's Fermi level: a marker line at E = 0 placed by the
// energy scale in each of its overlaid layers (the bands', the weights'),
// and its label "EF" beside it.  Ranges typed into the energy axis move
// the line, and the label with it to the line's height, inside the frame;
// a text of other words stays.
TEST_F(GraphTest, AMarkerLinesLabelStaysAtTheLinesHeightWhateverTheRange) {
    NewPage();
    SineTable();
    constexpr int kLayers = 2;
    glemmar::CImportPage record;
    record.AllocateImportData(1, 1, kLayers, 1, 3, 2);
    record.PageNames->SetVal(1, "Fat bands");
    record.GraphCounts->SetVal(1, 1);
    record.RegionKinds->SetVal(1, 1, 1);
    record.RegionNames->SetVal(1, 1, "E(k)");
    record.LayerCounts->SetVal(1, 1, kLayers);
    for (int l = 1; l <= kLayers; ++l) {
        record.LayerKinds->SetVal(l, 1, 1, 1);
        record.LayerNames->SetVal(l, 1, 1, "");
        record.AxisCounts->SetVal(l, 1, 1, 3);
        for (int e = 1; e <= 3; ++e) {
            record.AxisRoles->SetVal(e, l, 1, 1, e);
            record.AxisSystems->SetVal(e, l, 1, 1, 1);
            record.AxisTitles->SetVal(e, l, 1, 1, e == 3 ? "EF" : "");
            record.AxisGraduated->SetVal(e, l, 1, 1, e == 3 || l > 1 ? 0 : 1);
            record.AxisPenStyles->SetVal(e, l, 1, 1, l == 1 ? (e == 3 ? 1 : 0) : 5);
            record.AxisPlacements->SetVal(e, l, 1, 1, e == 1 ? 2 : e == 2 ? 1 : 5);
            record.AxisMarkerFlags->SetVal(e, l, 1, 1, e == 3 ? 1 : 0);
            record.AxisRanges->SetVal(1, e, l, 1, 1, e == 2 ? -1.0 : 0.0);
            record.AxisRanges->SetVal(2, e, l, 1, 1, e == 1 ? 6.3 : 1.0);
            record.AxisEnds->SetVal(1, e, l, 1, 1, fenwic::CCmpVal(0, 0));
            record.AxisEnds->SetVal(2, e, l, 1, 1,
                                    e == 1 ? fenwic::CCmpVal(100, 0) : e == 2 ? fenwic::CCmpVal(0, 100) : fenwic::CCmpVal(100, 0));
        }
        record.CurveCounts->SetVal(l, 1, 1, 0);
    }
    record.TextCounts->SetVal(1, 1, 2);
    record.Texts->SetVal(1, 1, 1, "EF");
    record.Texts->SetVal(2, 1, 1, "Energy, eV");
    record.TextPositions->SetVal(1, 1, 1, fenwic::CCmpVal(5, 45));
    record.TextPositions->SetVal(2, 1, 1, fenwic::CCmpVal(-10, 60));
    for (int d = 1; d <= 2; ++d) record.TextSizes->SetVal(d, 1, 1, 12.0);
    workbench_->OnImportPage(record);
    CPageCtrl* editor = Editor(2);
    auto* graph = static_cast<CGraphWnd*>(editor->region(1));
    CLayerWnd* layer = graph->layer(1);
    ASSERT_EQ(graph->layer_count(), kLayers);
    ASSERT_EQ(layer->axis_count(), 3);
    const auto text_box = [&](const char* words) {
        for (int i = 1; i <= editor->count(); ++i)
            if (editor->entry(i).kind == kRegionText && editor->entry(i).name.find(words) != std::string::npos)
                return editor->region(i)->GetRegionRect();
        return CRect{};
    };
    RenderPageImage(*Page(2)->view(), 600);  // the page as drawn: the line in its place
    const CRect frame = graph->GetRegionRect();
    const CRect ef_first = text_box("EF"), title_before = text_box("Energy");
    ASSERT_NE(ef_first, CRect{});
    // The label stands on the line: its foot within a label's height of it.
    const int rise = layer->axis(3)->data.p0.y - ef_first.bottom;
    const auto type_range = [&](double from, double to) {
        SetSheetRunner([&](platform::ui::PropertySheet& sheet) {
            sheet.SetActivePage(1);
            Type(Child<QLineEdit>(&sheet, "From"), QString::number(from));
            Type(Child<QLineEdit>(&sheet, "To"), QString::number(to));
            sheet.accept();
            return platform::ui::PropertySheet::IDOK;
        });
        ProcessTreeMessages(3, layer->axis(2)->tree_item, nullptr);
        SetSheetRunner({});
    };
    for (const auto& [from, to] : {std::pair{-10.0, 8.0}, std::pair{-3.0, 1.0}, std::pair{-1.0, 5.0}, std::pair{-0.2, 12.0},
                                    std::pair{-10.0, 8.0}}) {
        SCOPED_TRACE(std::to_string(from) + " .. " + std::to_string(to));
        type_range(from, to);
        RenderPageImage(*Page(2)->view(), 600);
        const int line = layer->axis(3)->data.p0.y;
        EXPECT_EQ(line, frame.bottom - static_cast<int>(std::lround((0.0 - from) / (to - from) * frame.Height())) + 0 * line)
            << "the line at E = 0";
        const CRect ef = text_box("EF");
        EXPECT_GE(ef.top, frame.top) << "inside the frame";
        EXPECT_LE(ef.bottom, frame.bottom);
        EXPECT_LE(std::abs(line - ef.bottom - rise), std::max(2, ef.Height() + 2)) << "at the line's height";
        EXPECT_EQ(ef.left, ef_first.left);
        EXPECT_EQ(text_box("Energy"), title_before);
    }
    RenderPageImage(*Page(2)->view(), 1000)
        .save(QString::fromStdString(std::string(GUI_TEST_ROOT) + "/../output/marker_label_moved.png"));
}

TEST_F(GraphTest, OverlaidLayersOfAHandOverShareTheirAxes) {
    NewPage();
    SineTable();
    glemmar::CImportPage record;
    record.AllocateImportData(1, 1, 2, 1, 2, 0);
    record.PageNames->SetVal(1, "Bands");
    record.GraphCounts->SetVal(1, 1);
    record.RegionKinds->SetVal(1, 1, 1);
    record.RegionNames->SetVal(1, 1, "E(k)");
    record.LayerCounts->SetVal(1, 1, 2);
    for (int l = 1; l <= 2; ++l) {
        record.LayerKinds->SetVal(l, 1, 1, 1);
        record.LayerNames->SetVal(l, 1, 1, "");
        record.AxisCounts->SetVal(l, 1, 1, 2);
        for (int e = 1; e <= 2; ++e) {
            record.AxisRoles->SetVal(e, l, 1, 1, e);
            record.AxisSystems->SetVal(e, l, 1, 1, 1);
            record.AxisGraduated->SetVal(e, l, 1, 1, l == 1 ? 1 : 0);
            record.AxisPenStyles->SetVal(e, l, 1, 1, l == 1 ? 0 : 5);
            record.AxisPlacements->SetVal(e, l, 1, 1, e == 1 ? 2 : 1);
            record.AxisRanges->SetVal(1, e, l, 1, 1, e == 1 ? 0.0 : -1.0);
            record.AxisRanges->SetVal(2, e, l, 1, 1, e == 1 ? 6.3 : 1.0);
            record.AxisEnds->SetVal(1, e, l, 1, 1, fenwic::CCmpVal(0, 0));
            record.AxisEnds->SetVal(2, e, l, 1, 1, e == 1 ? fenwic::CCmpVal(100, 0) : fenwic::CCmpVal(0, 100));
        }
        record.CurveCounts->SetVal(l, 1, 1, 1);
        record.CurveNames->SetVal(1, l, 1, 1, l == 1 ? "E(k)" : "Cu@1::3d");
        record.XBound->SetVal(1, l, 1, 1, 1);
        record.YBound->SetVal(1, l, 1, 1, 1);
        record.XColumn->SetVal(1, l, 1, 1, "Data Table 01::X");
        record.YColumn->SetVal(1, l, 1, 1, "Data Table 01::F 01");
        record.CurveLimited->SetVal(1, l, 1, 1, 1);
    }
    record.TextCounts->SetVal(1, 1, 0);
    workbench_->OnImportPage(record);
    auto* graph = static_cast<CGraphWnd*>(Editor(2)->region(1));
    ASSERT_EQ(graph->layer_count(), 2);
    const auto type_scale = [&](CAxisWnd* axis, const char* from, const char* to) {
        SetSheetRunner([&](platform::ui::PropertySheet& sheet) {
            sheet.SetActivePage(1);
            Type(Child<QLineEdit>(&sheet, "From"), QString::fromUtf8(from));
            Type(Child<QLineEdit>(&sheet, "To"), QString::fromUtf8(to));
            sheet.accept();
            return platform::ui::PropertySheet::IDOK;
        });
        ProcessTreeMessages(3, axis->tree_item, nullptr);
        SetSheetRunner({});
    };
    // The energy axis of the bands, then the k axis of the weights.
    type_scale(graph->layer(1)->axis(2), "-0.5", "0.5");
    type_scale(graph->layer(2)->axis(1), "1", "4");
    for (int l = 1; l <= 2; ++l) {
        SCOPED_TRACE(l);
        const AxisData& energy = graph->layer(l)->axis(2)->data;
        const AxisData& k = graph->layer(l)->axis(1)->data;
        EXPECT_EQ(energy.from, -0.5);
        EXPECT_EQ(energy.to, 0.5);
        EXPECT_EQ(k.from, 1.0);
        EXPECT_EQ(k.to, 4.0);
    }
    // Both curves map a point to the same place of the page.
    const CurveMapping m1 = graph->layer(1)->curve(1)->Mapping(CRect{-100000, -100000, 100000, 100000});
    const CurveMapping m2 = graph->layer(2)->curve(1)->Mapping(CRect{-100000, -100000, 100000, 100000});
    EXPECT_EQ(MapToPage(m1, 2.0, 0.25), MapToPage(m2, 2.0, 0.25));
    // The second layer's axes keep their own looks (not graduated).
    EXPECT_EQ(graph->layer(2)->axis(2)->data.labels_out, 0);

    // A layer added by hand is not one of the hand-over's: it keeps its axes.
    graph->AddLayer(1, true, "Mine");
    CLayerWnd* mine = graph->layer(3);
    const double own_to = mine->axis(2)->data.to;
    type_scale(graph->layer(1)->axis(2), "-2", "2");
    EXPECT_EQ(graph->layer(2)->axis(2)->data.to, 2.0);
    EXPECT_EQ(mine->axis(2)->data.to, own_to);

    // Saved and opened again, the two layers still share and the third not.
    const std::vector<std::uint8_t> saved = Reopen();
    EXPECT_EQ(StoreBlock(), saved);
    graph = static_cast<CGraphWnd*>(Editor(2)->region(1));
    ASSERT_EQ(graph->layer_count(), 3);
    type_scale(graph->layer(2)->axis(2), "-3", "3");
    EXPECT_EQ(graph->layer(1)->axis(2)->data.to, 3.0);
    EXPECT_EQ(graph->layer(3)->axis(2)->data.to, own_to);
}

// A block of version 3.1, whose items end with their windows' records,
// opens as before and is written again in the current version.
TEST_F(GraphTest, ABlockOfTheVersionBeforeRegionExtrasOpens) {
    NewPage();
    BindSine(AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 9000}), SineTable());
    const std::vector<std::uint8_t> current = StoreBlock();
    ASSERT_EQ(std::string(current.begin() + 1, current.begin() + 4), "3.2");
    std::vector<std::uint8_t> earlier = current;
    earlier[3] = '1';
    RemoveSorvaneWnd();
    workbench_ = Mount();
    platform::Archive in = platform::Archive::loading(earlier);
    LoadSorvaneWnd(in);
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 1);
    EXPECT_EQ(static_cast<CGraphWnd*>(Editor()->region(1))->layer(1)->curve_count(), 1);
    EXPECT_EQ(StoreBlock(), current);
}

TEST_F(GraphTest, PolarCurvesGoRoundTheCentre) {
    NewPage();
    CDataView* table = SineTable();
    CGraphWnd* graph = AddGraph(kRegionPolarGraph, CRect{1000, 1000, 9000, 9000});
    CCurveWnd* curve = BindSine(graph, table);
    CLayerWnd* layer = graph->layer(1);
    ASSERT_EQ(layer->axis(1)->data.kind, kPolarAxis);
    ASSERT_EQ(layer->axis(2)->data.kind, kRadialAxis);
    // Radii of 0..1 on a turn of 2 pi: angle x, radius sin x.
    layer->axis(1)->data.period = 2 * kPi;
    layer->axis(2)->data.from = 0;
    layer->axis(2)->data.to = 1;
    curve->style.line_color = RGB(0, 160, 0);
    curve->style.line_width = 1.0;
    const QImage image = RenderPageImage(*Page(1)->view(), 1000);
    // The circle's top, where value 0 of the turn sits, and the curve's
    // point at a quarter turn (x = pi / 2, radius 1): the right of the
    // circle, 4000 units from the centre (5000, 5000).
    const auto pixel = [](int x, int y) { return QPoint(x / 10, y / 10); };
    EXPECT_EQ(image.pixelColor(pixel(5000, 1000)).lightness() < 100, true);
    EXPECT_TRUE(Near(image, pixel(9000, 5000), QColor(0, 160, 0), 2));
}

TEST_F(GraphTest, PaperPointsAndDevicesAgree) {
    // A 10-point line on a 600-dpi rendering of A4 is about 83 pixels wide.
    NewPage();
    Editor()->AddRegion(kRegionLine, CRect{1000, 5000, 9000, 5000}, 0, "");
    static_cast<CLineWnd*>(Editor()->region(1))->style.line_width = 10.0;
    const int width = static_cast<int>(std::lround(210 / 25.4 * 600));
    const int height = static_cast<int>(std::lround(297 / 25.4 * 600));
    QImage strip(200, 400, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    // Look at the part of the page around the line's middle.
    painter.translate(-width / 2 + 100, -static_cast<int>(5000 * width / 10000.0) + 200);
    Page(1)->view()->RenderPage(painter, CRect{0, 0, width, height});
    painter.end();
    int dark = 0;
    for (int y = 0; y < strip.height(); ++y) dark += strip.pixelColor(100, y).lightness() < 128 ? 1 : 0;
    EXPECT_NEAR(dark, 83, 2);

    // Scrolling and printing change nothing of the project.
    workbench_->SetModified(0);
    Page(1)->view()->SetZoom(3.0);
    Page(1)->view()->verticalScrollBar()->setValue(200);
    Page(1)->view()->repaint();
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    const QString pdf = QString::fromStdString((work_ / "print.pdf").string());
    EXPECT_TRUE(ExportPagePdf(*Page(1)->view(), pdf));
    EXPECT_TRUE(ExportPageSvg(*Page(1)->view(), QString::fromStdString((work_ / "page.svg").string())));
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    QString problem;
    EXPECT_FALSE(ExportPagePdf(*Page(1)->view(), "/no/such/folder/page.pdf", 600, &problem));
    EXPECT_NE(problem.toStdString().find("cannot be written"), std::string::npos);
}

TEST_F(GraphTest, AxisAndCurveMenusAndSelectionByClicks) {
    CPlot2DFrm* page = NewPage();
    CDataView* table = SineTable();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    BindSine(graph, table);
    CLayerWnd* layer = graph->layer(1);
    page->view()->repaint();  // the axes learn where they are
    QWidget* surface = page->view()->viewport();
    const PageMapping map = page->view()->Mapping();
    // A click on the argument axis selects it; the release goes too.
    Click(surface, map.ToDevicePoint({5000, 7000}));
    EXPECT_EQ(layer->axis(1)->select_state, 3);
    EXPECT_EQ(Editor()->count(), 1);
    EXPECT_EQ(Editor()->GetSelectedCount(), 0);
    // Deleting the argument axis is refused; an added axis goes, after its
    // command has returned.
    prompt_.push_answer(PromptAnswer::ok);
    layer->axis(1)->OnCmdMsg(ID_DELETE_AXIS, nullptr);
    EXPECT_EQ(Asked().back(), "Cannot remove this axis");
    layer->OnCmdMsg(ID_ADD_AXIS, nullptr);
    ASSERT_EQ(layer->axis_count(), 3);
    EXPECT_EQ(layer->axis_entry(3).name, "Axis 01");
    SetPopupChooser([](QMenu&) { return ID_DELETE_AXIS; });
    ProcessTreeMessages(2, layer->axis(3)->tree_item, nullptr);
    SetPopupChooser({});
    EXPECT_EQ(layer->axis_count(), 2);
    // A click near a graph corner selects the graph, not the curve.
    page->view()->repaint();
    Click(surface, map.ToDevicePoint({1000, 1000}));
    EXPECT_EQ(Editor()->entry(1).state, kSelected);
    // Hiding and showing the graph shows every layer again.
    graph->layer(1)->HideCurves(1);
    Editor()->HideRegions(1);
    Editor()->ShowRegions(1);
    EXPECT_EQ(layer->curve_entry(1).visible, 2);
}

TEST_F(GraphTest, TextTurnsAndScalesWithItsBox) {
    NewPage();
    CPageCtrl* editor = Editor();
    editor->AddRegion(kRegionText, CRect{3000, 3000, 3000, 3000}, 0, "");
    auto* text = static_cast<CTextWnd*>(editor->region(1));
    text->text.lines.push_back(std::make_unique<CCharLine>());
    for (char c : std::string("Brillouin")) text->text.lines[0]->AppendChar(static_cast<std::uint8_t>(c), Format("DejaVu Sans", 240));
    text->Draw(-1);
    const CRect flat = editor->entry(1).rect;
    EXPECT_GT(flat.Width(), flat.Height());
    EXPECT_EQ(flat.left, 3000);  // the anchor is the baseline's left end
    EXPECT_LT(flat.top, 3000);
    // Turned a quarter: as tall as it was wide, above the anchor.
    text->text.angle = 90;
    text->text.box = {};
    editor->SetRect(1, CRect{});
    text->Draw(-1);
    const CRect turned = editor->entry(1).rect;
    EXPECT_NEAR(turned.Height(), flat.Width(), 2);
    EXPECT_NEAR(turned.Width(), flat.Height(), 2);
    EXPECT_EQ(turned.bottom, 3000);
    // Moved: the anchor follows, sizes stay; twice the box: twice the size.
    const CRect moved{turned.left + 500, turned.top + 700, turned.right + 500, turned.bottom + 700};
    editor->SetRect(1, moved);
    text->Draw(-1);
    EXPECT_EQ(text->text.lines[0]->GetCharFormat(1).yHeight, 240);
    EXPECT_NEAR(text->text.anchor.x, 3000 + 500, 1);
    const CRect now = editor->entry(1).rect;
    editor->SetRect(1, CRect{now.left, now.top, now.left + 2 * now.Width(), now.top + 2 * now.Height()});
    text->Draw(-1);
    EXPECT_EQ(text->text.lines[0]->GetCharFormat(1).yHeight, 480);
    // An empty text lays out to an empty box and is never rescaled.
    editor->AddRegion(kRegionText, CRect{100, 100, 100, 100}, 0, "");
    auto* empty = static_cast<CTextWnd*>(editor->region(2));
    empty->Draw(-1);
    EXPECT_TRUE(IsRectEmpty(editor->entry(2).rect));
    editor->SetRect(2, CRect{0, 0, 500, 500});
    empty->Draw(-1);
    EXPECT_TRUE(IsRectEmpty(editor->entry(2).rect));
}

TEST_F(GraphTest, AGraphRecordWithoutItsAxesIsRefused) {
    NewPage();
    CGraphWnd* graph = AddGraph(kRegionGraph, CRect{1000, 1000, 9000, 7000});
    platform::Archive out = platform::Archive::storing();
    graph->Store(out);
    platform::Archive in = platform::Archive::loading(out.bytes());
    CGraphWnd copy(nullptr, nullptr, 1);
    copy.Load(in, "graph");
    EXPECT_TRUE(in.at_end());
    ASSERT_EQ(copy.layer_count(), 1);
    EXPECT_EQ(copy.layer(1)->axis_count(), 2);
    // A cartesian layer of one axis.
    platform::Archive bad = platform::Archive::storing();
    graph->frame.Store(bad);
    bad << std::int32_t{1} << std::int32_t{1};
    bad << std::int32_t{0} << std::int32_t{0} << std::int32_t{0} << std::int32_t{0} << std::int32_t{2} << std::int32_t{1}
        << std::string("Layer 01");
    bad << std::int32_t{1} << std::int32_t{0} << std::int32_t{0} << std::int32_t{0} << std::int32_t{0} << std::int32_t{2}
        << std::int32_t{1} << std::int32_t{1} << std::string("Argument Axis [X]");
    AxisData(1, 1).Store(bad);
    bad << std::int32_t{0} << std::int32_t{0} << std::int32_t{0} << std::int32_t{0};
    platform::Archive bad_in = platform::Archive::loading(bad.bytes());
    CGraphWnd broken(nullptr, nullptr, 1);
    try {
        broken.Load(bad_in, "graph");
        ADD_FAILURE() << "a layer of one axis was loaded";
    } catch (const platform::ArchiveError& error) {
        EXPECT_NE(std::string(error.what()).find("needs its argument and function axes"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace trevik::test
