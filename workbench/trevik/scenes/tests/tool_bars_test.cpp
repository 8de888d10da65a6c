// The workbench's plot tool bar and alignment bar in the started frame
// (offscreen): their buttons reach the active page or scene view through
// the main window's command router, each enabled only where its command
// applies there.
#include <QAction>
#include <QMdiArea>
#include <QToolBar>

#include <filesystem>
#include <vector>

#include "page_ctrl.h"
#include "page_frame.h"
#include "page_view.h"
#include "scene_fixture.h"
#include "scene_frame.h"

namespace trevik::test {
namespace {

class ToolBarsTest : public SceneTest {
protected:
    platform::ui::CommandRouter& router() { return app_->MainFrame()->Router(); }
    // The bar's button of the command.
    static QAction* Button(QToolBar* bar, int id) {
        for (QAction* a : bar->actions())
            if (platform::ui::CommandRouter::CommandId(a) == id) return a;
        return nullptr;
    }
    static std::vector<int> Ids(QToolBar* bar) {
        std::vector<int> ids;
        for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : platform::ui::CommandRouter::CommandId(a));
        return ids;
    }
    void Activate(QMdiSubWindow* window) {
        frame_->GetMdiArea()->setActiveSubWindow(window);
        router().UpdateActions();
    }
    // The buttons of the ids that are enabled.
    static std::vector<int> Enabled(QToolBar* bar) {
        std::vector<int> on;
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && a->isEnabled()) on.push_back(platform::ui::CommandRouter::CommandId(a));
        return on;
    }
};

const std::vector<int> kPlotIds{38007, 0,     38008, 38075, 38163, 0,     38009, 0,     37360, 37362,
                                37363, 0,     38010, 38011, 38012, 0,     38013, 38014, 38151};
const std::vector<int> kAlignIds{38115, 38117, 38119, 38120, 38121, 38122, 38123, 38124, 38125};

TEST_F(ToolBarsTest, PlotAndAlignmentButtonsRunTheActiveEditorsCommands) {
    QToolBar* plot = frame_->GetPlotBar();
    QToolBar* align = frame_->GetAlignmentBar();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(Ids(plot), kPlotIds);
    EXPECT_EQ(Ids(align), kAlignIds);
    EXPECT_FALSE(plot->isHidden());
    EXPECT_TRUE(align->isHidden());
    EXPECT_EQ(Button(plot, 38012)->toolTip(), "Quadric Objects");
    EXPECT_EQ(Button(plot, 38012)->statusTip(), "Draw Spheres, Cylinders, Disks");
    // The view menu's toggles show and hide the bars.
    ASSERT_TRUE(frame_->OnCmdMsg(37367, nullptr));
    EXPECT_FALSE(align->isHidden());
    platform::ui::CommandUI toggle(37367);
    frame_->OnCmdMsg(37367, &toggle);
    EXPECT_EQ(toggle.checked(), 1);

    // A scene view: the scene's tools, not the page's lines, rectangles and
    // ellipses; the button of the current tool is pressed.
    Activate(view_frame_);
    EXPECT_EQ(Enabled(plot), (std::vector<int>{38007, 38008, 38075, 38163, 38009, 38010, 38011, 38012, 38013, 38014, 38151}));
    Button(plot, 38012)->trigger();
    EXPECT_EQ(scene().CurrentTool, kQuadricTool);
    router().UpdateActions();
    EXPECT_TRUE(Button(plot, 38012)->isChecked());
    EXPECT_FALSE(Button(plot, 38007)->isChecked());
    // Alignment waits for a group of two.
    EXPECT_TRUE(Enabled(align).empty());
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().AddObject(kQuadricKind, {10, 10, 50, 50}, "A", 0), 1);
    ASSERT_EQ(scene().AddObject(kQuadricKind, {100, 100, 160, 130}, "B", 0), 1);
    scene().GroupClick({20, 20});
    scene().GroupClick({120, 120});
    scene().SetCurrentView(nullptr);
    router().UpdateActions();
    EXPECT_EQ(Enabled(align), (std::vector<int>{38115, 38117, 38119, 38120, 38121, 38122, 38123}));
    Button(align, 38115)->trigger();
    EXPECT_EQ(scene().Entry(1).rect.left, 100);
    EXPECT_EQ(scene().Entry(1).rect.Width(), 40);
    Button(align, 38123)->trigger();
    EXPECT_EQ(scene().Entry(1).rect.Width(), 60);
    EXPECT_EQ(scene().Entry(1).rect.Height(), 30);

    // A plot page: its own tools, none of the scene's objects.
    ASSERT_NE(frame_->NewWindow(WindowKind::plot_page, ""), nullptr);
    auto* page = static_cast<CPlot2DFrm*>(frame_->Entry(WindowKind::plot_page, 1).frame.data());
    Activate(page);
    EXPECT_EQ(Enabled(plot), (std::vector<int>{38007, 38008, 38075, 38009, 37360, 37362, 37363}));
    Button(plot, 37362)->trigger();
    EXPECT_EQ(page->view()->editor()->tool(), kToolRect);
    EXPECT_EQ(scene().CurrentTool, kQuadricTool);  // the scene keeps its own
    router().UpdateActions();
    EXPECT_TRUE(Button(plot, 37362)->isChecked());
    EXPECT_TRUE(Enabled(align).empty());  // nothing grouped on the page
    // The main window with both bars, for a look.
    app_->MainFrame()->show();
    app_->MainFrame()->resize(1000, 640);
    QTest::qWait(50);
    std::filesystem::create_directories(TEST_OUTPUT_DIR);
    app_->MainFrame()->grab().save(QStringLiteral(TEST_OUTPUT_DIR "/tool_bars.png"));

    // No editor active: nothing to do.
    frame_->GetMdiArea()->setActiveSubWindow(nullptr);
    router().UpdateActions();
    if (frame_->GetMdiArea()->activeSubWindow() == nullptr) {
        EXPECT_TRUE(Enabled(plot).empty());
        EXPECT_TRUE(Enabled(align).empty());
    }
}

}  // namespace
}  // namespace trevik::test
