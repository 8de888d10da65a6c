// Plot pages as the workbench makes, stores and reopens them: the page and
// its explorer items, the editor's region list, the page record and its
// refusal of damaged records.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "glemmar/explorer_tree.h"
#include "page_fixture.h"
#include "page_bar.h"
#include "page_tree.h"
#include "rulers.h"
#include "shape_regions.h"
#include "trevik/pages/region_kinds.h"

namespace trevik::test {
namespace {

std::vector<std::string> Children(HTREEITEM parent) {
    std::vector<std::string> texts;
    glemmar::CExplorerTree* tree = GetTrevikFrame()->GetExplorer();
    for (HTREEITEM item = tree->GetChildItem(parent); item != nullptr; item = tree->GetNextSiblingItem(item))
        texts.push_back(tree->GetItemText(item).toStdString());
    return texts;
}

TEST_F(PageTest, ANewPageTakesThePrintersPaper) {
    CPlot2DFrm* page = NewPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(workbench_->Entry(WindowKind::plot_page, 1).name, "Page 01");
    EXPECT_EQ(page->windowTitle(), "Page 01");
    // No printer is installed here: the pages print into A4 PDF files.
    EXPECT_EQ(page->view()->PaperWidth(), 210);
    EXPECT_EQ(page->view()->PaperHeight(), 297);
    EXPECT_EQ(Children(page->view()->page_item()), (std::vector<std::string>{"Regions"}));
    EXPECT_EQ(IsSorvaneWndModified(), 1);
    EXPECT_EQ(page->view()->Points(10.0), 168);
}

TEST_F(PageTest, RegionsGetTitlesAndItems) {
    NewPage();
    CPageCtrl* editor = Editor();
    const HTREEITEM regions = Page(1)->view()->regions_item();
    ASSERT_TRUE(editor->AddRegion(kRegionRect, CRect{100, 100, 2000, 1500}, 0, ""));
    ASSERT_TRUE(editor->AddRegion(kRegionEllipse, CRect{3000, 100, 4000, 900}, 0, "Sun"));
    ASSERT_TRUE(editor->AddRegion(kRegionRect, CRect{200, 3000, 900, 3500}, 0, ""));
    ASSERT_TRUE(editor->AddRegion(kRegionLine, CRect{0, 0, 500, 0}, 2, ""));
    EXPECT_EQ(editor->entry(1).name, "Rectangle 01");
    EXPECT_EQ(editor->entry(3).name, "Rectangle 02");  // "Sun" moved no counter
    EXPECT_EQ(editor->name_counter(kRegionEllipse), 0);
    EXPECT_EQ(Children(regions), (std::vector<std::string>{"Line 01", "Rectangle 01", "Rectangle 02", "Sun"}));
    EXPECT_EQ(editor->region(4)->Diagonal(), 2);
    editor->DeleteRegions(2);
    ASSERT_EQ(editor->count(), 3);
    EXPECT_EQ(editor->entry(2).name, "Rectangle 02");
    EXPECT_EQ(editor->entry(2).rect, (CRect{200, 3000, 900, 3500}));
    EXPECT_EQ(Children(regions), (std::vector<std::string>{"Line 01", "Rectangle 01", "Rectangle 02"}));
    // A kind this build lacks makes nothing.
    EXPECT_FALSE(editor->AddRegion(99, CRect{}, 0, ""));
}

TEST_F(PageTest, ThePageRecordSurvivesReopeningByteForByte) {
    CPlot2DFrm* page = NewPage();
    page->setGeometry(20, 30, 500, 600);
    CPageCtrl* editor = Editor();
    editor->AddRegion(kRegionRect, CRect{100, 100, 2000, 1500}, 0, "");
    auto* rect = static_cast<CRectWnd*>(editor->region(1));
    rect->style.hatch = kHatchCross;
    rect->style.fill_color = RGB(255, 0, 0);
    editor->AddRegion(kRegionLine, CRect{500, 500, 3000, 2500}, 3, "");
    auto* line = static_cast<CLineWnd*>(editor->region(2));
    line->style.arrow_at_start = 1;
    editor->AddRegion(kRegionEllipse, CRect{4000, 4000, 6000, 5000}, 0, "");
    editor->HideRegions(3);
    editor->AddRegion(kRegionRect, CRect{7000, 100, 8000, 900}, 0, "");
    editor->DeleteRegions(4);  // Rectangle 02 is gone, its number stays used
    editor->SetState(1, kSelected);
    editor->autoselect_axes = 0;

    const std::vector<std::uint8_t> bytes = Reopen();
    ASSERT_EQ(workbench_->Count(WindowKind::plot_page), 1);
    editor = Editor();
    ASSERT_EQ(editor->count(), 3);
    EXPECT_EQ(static_cast<CRectWnd*>(editor->region(1))->style.hatch, kHatchCross);
    EXPECT_EQ(static_cast<CLineWnd*>(editor->region(2))->style.direction, 3);
    EXPECT_EQ(editor->entry(1).state, kSelected);
    EXPECT_EQ(editor->entry(3).state, kHidden);
    EXPECT_EQ(editor->autoselect_axes, 0);
    EXPECT_EQ(Page(1)->geometry(), QRect(20, 30, 500, 600));
    EXPECT_EQ(StoreBlock(), bytes);
    EXPECT_EQ(IsSorvaneWndModified(), 0);
    editor->AddRegion(kRegionRect, CRect{}, 0, "");
    EXPECT_EQ(editor->entry(4).name, "Rectangle 03");
}

TEST_F(PageTest, DamagedPageRecordsAreRefusedWithoutAHalfPage) {
    NewPage();
    Editor()->AddRegion(kRegionRect, CRect{100, 100, 2000, 1500}, 0, "");
    const std::vector<std::uint8_t> good = StoreBlock();
    const std::size_t name = Find(good, "Rectangle 01");
    ASSERT_NE(name, std::string::npos);
    const std::size_t kind = name - 1 - 4, state = kind - 4, count = state - 16 - 4;
    const std::size_t counters = name + 12 + 28;
    ASSERT_EQ(Get(good, kind), kRegionRect);
    ASSERT_EQ(Get(good, count), 1);
    ASSERT_EQ(Get(good, counters), 16);
    const struct {
        std::size_t at;
        std::int32_t value;
        const char* says;
    } cases[] = {{count, 2000000, "region count"},     {count, -1, "region count"}, {kind, 99, "region kind"},
                 {state, 9, "region state"},           {counters, 40, "name counters"},
                 {counters + 4 + 4 * 12, -3, "name counter"}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bad = good;
        Put(bad, c.at, c.value);
        Reseal(bad, "Page 01");
        RemoveSorvaneWnd();
        workbench_ = Mount();
        platform::Archive in = platform::Archive::loading(bad);
        try {
            LoadSorvaneWnd(in);
            ADD_FAILURE() << "accepted " << c.says;
        } catch (const platform::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
        EXPECT_EQ(workbench_->Count(WindowKind::plot_page), 0) << c.says;
    }
}

TEST(Rulers, TicksAndLabelsFollowTheSheet) {
    // Centimetres on 378 pixels for 100 mm: every class of tick, every
    // centimetre labelled; at half the size only every fifth one.
    RulerScale s = ComputeRulerScale(1, 378, 100);
    EXPECT_DOUBLE_EQ(s.pixels_per_minor, 3.78);
    EXPECT_TRUE(s.minor_visible);
    EXPECT_EQ(s.label_every, 1);
    s = ComputeRulerScale(1, 189, 100);
    EXPECT_FALSE(s.minor_visible);
    EXPECT_TRUE(s.medium_visible);
    EXPECT_EQ(s.label_every, 5);
    // Pixels: a label every 100 pixels from the sheet's corner, on both
    // sides of it and never negative.
    s = ComputeRulerScale(0, 1000, 210);
    std::vector<int> labels;
    for (const RulerTick& t : RulerTicks(s, 0, 150, 0, 420))
        if (t.label >= 0) labels.push_back(t.label);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 100, 100, 200}));
    // Inches: a tenth of an inch (2.54 mm) per minor step.
    EXPECT_NEAR(ComputeRulerScale(2, 254, 100).pixels_per_minor, 2.54 * 2.54, 1e-12);
    // Paper without a size does not divide by it.
    EXPECT_EQ(ComputeRulerScale(1, 300, 0).pixels_per_minor, 10);
}

TEST_F(PageTest, TheZoomBoxTakesTypedAndChosenZooms) {
    CPlot2DFrm* page = NewPage();
    CPageBar* bar = page->page_bar();
    bar->zoom_box()->setEditText("700");
    EXPECT_EQ(bar->zoom_percent(), 500);
    EXPECT_EQ(page->view()->zoom_x(), 5.0);
    EXPECT_EQ(bar->zoom_box()->currentText(), "700");
    bar->zoom_box()->setEditText("abc");
    EXPECT_EQ(bar->zoom_percent(), 100);
    // Typed by hand: "30" is not completed to the list's "300%" (it is held
    // at the smallest zoom), and Enter adds nothing to the list.
    QLineEdit* edit = bar->zoom_box()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "30");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(bar->zoom_box()->currentText(), "30");
    EXPECT_EQ(bar->zoom_percent(), 50);
    EXPECT_EQ(bar->zoom_box()->count(), 9);
    bar->zoom_box()->setCurrentIndex(1);
    emit bar->zoom_box()->activated(1);
    EXPECT_EQ(bar->zoom_percent(), 75);
    EXPECT_EQ(page->view()->zoom_x(), 0.75);
    // Units and zoom are stored with the page's frame and come back.
    bar->units_box()->setCurrentIndex(2);
    Reopen();
    EXPECT_EQ(Page(1)->page_bar()->ruler_units(), 2);
    EXPECT_EQ(Page(1)->page_bar()->zoom_percent(), 75);
    EXPECT_EQ(Page(1)->view()->zoom_x(), 0.75);
    EXPECT_EQ(Page(1)->page_bar()->zoom_box()->currentText(), "75%");
}

}  // namespace
}  // namespace trevik::test
