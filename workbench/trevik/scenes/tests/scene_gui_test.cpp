// The scene workbench as a user's hands drive it (offscreen): a new scene
// and its view, objects drawn with the tools and moved with the mouse,
// delete and undo, the sheets of a light and of an object's time functions,
// playing, a handed-over scene, and a project saved and reopened with
// identical bytes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "glemmar/color_list.h"
#include "glemmar/import_objects.h"
#include "frame/window_message.h"
#include "glyph_pages.h"
#include "light_pages.h"
#include "play_bar.h"
#include "scene_bar.h"
#include "scene_fixture.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/light.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

void Drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

// Runs a sheet's pages as opened by the user, then lets the test act on it.
template <class Page>
Page* OpenPage(QDialog& dialog, const char* name) {
    auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
    sheet.show();
    for (int k = 0; k < sheet.GetPageCount(); ++k)
        if (sheet.GetPage(k)->objectName() == QLatin1String(name)) {
            sheet.SetActivePage(k);
            return dynamic_cast<Page*>(sheet.GetPage(k));
        }
    return nullptr;
}

void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

TEST_F(SceneTest, ANewSceneHasItsBranchItsFirstViewAndItsRecord) {
    EXPECT_EQ(frame_->Entry(WindowKind::scene, 1).name, "Scene 01");
    EXPECT_EQ(view_frame_->windowTitle(), "Scene 01::View 01");
    EXPECT_EQ(window_->MasterView().title, "Scene 01::View 00");
    glemmar::CExplorerTree* explorer = frame_->GetExplorer();
    EXPECT_EQ(explorer->GetItemText(explorer->GetChildItem(scene().SceneItem)), "Objects");
    // A second view takes the next number, also after one closed.
    window_->OnCommand(ID_SCENE_ADD_VIEW);
    prompt_.push_answer(PromptAnswer::yes);
    window_->Frame(2)->close();
    window_->OnCommand(ID_SCENE_ADD_VIEW);
    EXPECT_EQ(window_->ViewTitle(2), "Scene 01::View 03");
    prompt_.push_answer(PromptAnswer::no);
    window_->Frame(2)->close();  // "Close this view?" No keeps it
    EXPECT_EQ(window_->ViewCount(), 2);
}

TEST_F(SceneTest, ToolsDrawObjectsTheMouseMovesThemAndUndoBringsThemBack) {
    // A box drawn from right to left with the quadric tool.
    scene().CurrentTool = kQuadricTool;
    Drag(&view(), {200, 160}, {120, 100});
    ASSERT_EQ(scene().Count(), 1);
    EXPECT_EQ(scene().Kind(1), kQuadricKind);
    EXPECT_EQ(scene().Entry(1).rect, (CRect{120, 100, 200, 160}));
    EXPECT_EQ(scene().CurrentTool, kArrowTool);
    EXPECT_EQ(scene().Entry(1).name, "Quadric 01");
    EXPECT_NE(scene().Entry(1).item, nullptr);
    EXPECT_TRUE(frame_->IsModified());
    // A click without a drag makes nothing and keeps the tool.
    scene().CurrentTool = kLightTool;
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_EQ(scene().Count(), 2);  // the light tool places a light at the click
    EXPECT_EQ(scene().Kind(2), kLightKind);
    scene().CurrentTool = kPolygonTool;
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_EQ(scene().Count(), 2);
    EXPECT_EQ(scene().CurrentTool, kPolygonTool);
    scene().CurrentTool = kArrowTool;

    // A press on the quadric selects it and drags it 40 pixels right.
    const double x_before = scene().Object(1)->OffsetX.Evaluate(0);
    Drag(&view(), {160, 130}, {200, 130});
    EXPECT_EQ(scene().State(1), kSelected);
    EXPECT_EQ(scene().Entry(1).rect, (CRect{160, 100, 240, 160}));
    EXPECT_GT(scene().Object(1)->OffsetX.Evaluate(0), x_before);
    // Escape during a drag leaves the object where it was.
    const CRect kept = scene().Entry(1).rect;
    QTest::mousePress(&view(), Qt::LeftButton, {}, QPoint(200, 130));
    QTest::mouseMove(&view(), QPoint(250, 200));
    QTest::keyClick(&view(), Qt::Key_Escape);
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, QPoint(250, 200));
    EXPECT_EQ(scene().Entry(1).rect, kept);

    // Delete, then undo: it comes back selected under a fresh name.
    view().setFocus();
    QTest::keySequence(&view(), QKeySequence::Delete);
    ASSERT_EQ(scene().Count(), 1);
    QTest::keySequence(&view(), QKeySequence::Undo);
    ASSERT_EQ(scene().Count(), 2);
    EXPECT_EQ(scene().Entry(2).name, "Quadric 02");
    EXPECT_EQ(scene().State(2), kSelected);
    // Copy and paste put a copy 5 pixels on.
    QTest::keySequence(&view(), QKeySequence::Copy);
    QTest::keySequence(&view(), QKeySequence::Paste);
    ASSERT_EQ(scene().Count(), 3);
    EXPECT_EQ(scene().Entry(3).rect.left, scene().Entry(2).rect.left + 5);
    // A rubber band around everything selects all and shows a dotted tracker.
    Drag(&view(), {2, 2}, {view().width() - 2, view().height() - 2});
    EXPECT_EQ(scene().CountStates(kSelected, kSelected), 3);
    ASSERT_TRUE(scene().Tracker().has_value());
    EXPECT_TRUE(scene().Tracker()->dotted());
}

TEST_F(SceneTest, ALightIsEditedOnItsSheet) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kLightTool, {50, 50, 70, 70}), 1);
    scene().SetCurrentView(nullptr);
    auto* light = dynamic_cast<CLightWnd*>(scene().Object(1));
    sheets_.next = [](QDialog& dialog) {
        auto* spot = OpenPage<CLightSpotPage>(dialog, "SpotPage");
        EXPECT_NE(spot, nullptr);
        spot->aim()->click();  // aim by hand
        Type(spot->control(6)->edit(), "-0.5");
        Type(spot->control(8)->edit(), "30+10*t");
        auto* diffuse = OpenPage<CLightColourPage>(dialog, "DiffusePage");
        // White in the list is 1 on every channel of a light.
        diffuse->colours()->setCurrentIndex(diffuse->colours()->findText(QStringLiteral("White"), Qt::MatchContains));
        emit diffuse->colours()->activated(diffuse->colours()->currentIndex());
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    light->EditProperties();
    EXPECT_EQ(sheets_.runs, 1);
    EXPECT_EQ(light->AimAtCenter, 0);
    EXPECT_EQ(light->Direction[2].Text(), "-0.5");
    EXPECT_EQ(light->SpotCutoff.Text(), "30+10*t");
    EXPECT_EQ(light->Diffuse[0].Evaluate(0), 1.0);
    EXPECT_TRUE(frame_->IsModified());
}

TEST_F(SceneTest, TheTimePageSavesItsFunctionsIntoTheUsersFolder) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {50, 50, 150, 150}), 1);
    scene().SetCurrentView(nullptr);
    CGlyphWnd* ball = scene().Object(1);
    // New objects take the installation's "Static.tim".
    EXPECT_EQ(fs::path(ball->TimeFileName).filename(), "Static.tim");
    const fs::path cwd = fs::current_path();
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        EXPECT_NE(time, nullptr);
        EXPECT_EQ(time->files()->currentText(), "Static");
        Type(time->field(0), "0.1*t");  // Tx
        time->files()->setEditText(QStringLiteral("Walk"));
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    ball->EditProperties();
    EXPECT_EQ(ball->ShiftX.Text(), "0.1*t");
    const fs::path saved = fs::path(window_->UserDataDir()) / "Scene Data" / "Time Functions" / "Walk.tim";
    EXPECT_EQ(ball->TimeFileName, saved.string());
    std::ifstream in(saved);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[3], "0.1*t");  // Tx is the fourth line of a file
    EXPECT_EQ(fs::current_path(), cwd);  // the process's folder stays
    // A syntax error refuses the apply and writes nothing.
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        Type(time->field(1), "2*(");
        EXPECT_FALSE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 0;
    };
    prompt_.push_answer(PromptAnswer::ok);
    prompt_.push_answer(PromptAnswer::ok);
    ball->EditProperties();
    EXPECT_EQ(Asked().back(), "Syntax Error");
    EXPECT_EQ(ball->ShiftY.Text(), "0.0");
}

TEST_F(SceneTest, PlayingStepsTheTimeAndStopEndsTheRun) {
    view_frame_->play_bar()->time_step()->setText(QStringLiteral("0.25"));
    QTest::mouseClick(view_frame_->play_bar()->play_button(), Qt::LeftButton);
    ASSERT_TRUE(view_frame_->HasWorker());
    EXPECT_FALSE(view_frame_->play_bar()->play_button()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= 20; }, 20000));
    EXPECT_GE(view_frame_->FrameTime(), 19 * 0.25 - 1e-12);
    QTest::mouseClick(view_frame_->play_bar()->stop_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_frame_->HasWorker(); }, 20000));
    EXPECT_EQ(view_frame_->FrameTime(), 0.0);
    EXPECT_EQ(view_frame_->play_bar()->frame_number()->text(), "0");
    EXPECT_TRUE(view_frame_->play_bar()->record_button()->isEnabled());
    EXPECT_FALSE(frame_->GLBusy().IsTaken());
}

TEST_F(SceneTest, AProjectWithScenesIsSavedAndReopenedWithIdenticalBytes) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {50, 50, 150, 150}), 1);
    ASSERT_EQ(scene().CreateObject(kLightTool, {200, 60, 220, 80}), 1);
    ASSERT_EQ(scene().CreateObject(kWallTool, {10, 10, 300, 300}), 1);
    scene().SetCurrentView(nullptr);
    scene().Object(1)->ColorR.SetExpression("0.5+0.5*sin(t)");
    scene().HideObjects(3);
    view().Camera(7).SetValue(-25);
    view_frame_->scene_bar()->ApplyZoom(50, true);
    view_frame_->play_bar()->time_step()->setText(QStringLiteral("0.2"));
    window_->OnCommand(ID_SCENE_ADD_VIEW);
    frame_->OnCmdMsg(ID_NEW_SCENE, nullptr);
    const std::vector<std::uint8_t> first = StoreBlock();
    RemoveSorvaneWnd();
    CTrevikFrame* reopened = Mount();
    platform::Archive in = platform::Archive::loading(first);
    ASSERT_EQ(LoadSorvaneWnd(in), 1);
    ASSERT_EQ(reopened->Count(WindowKind::scene), 2);
    auto* scene_window = qobject_cast<CSceneWindow*>(reopened->Entry(WindowKind::scene, 1).frame.data());
    ASSERT_EQ(scene_window->ViewCount(), 2);
    EXPECT_EQ(scene_window->scene().Count(), 3);
    EXPECT_EQ(scene_window->scene().State(3), 1);
    EXPECT_EQ(scene_window->Frame(1)->scene_bar()->zoom_percent(), 50);
    EXPECT_EQ(scene_window->View(1)->Zoom(0), 0.5);
    EXPECT_EQ(StoreBlock(), first);
    EXPECT_FALSE(reopened->IsModified());
}

TEST_F(SceneTest, AHandedOverSceneTakesItsLimitsBackgroundAndObjects) {
    glemmar::CImportScene record;
    record.AllocateImportData(1, 1, 1, 1, 1, 3);  // 1 scene, no graph, 3 other objects
    record.SceneNames->SetVal(1, "Fermi surface");
    const char* extent[6] = {"-2", "2", "-1.5", "1.5", "-3", "3"};  // left, right, bottom, top, far, near
    for (int k = 0; k < 6; ++k) record.SceneExtent->SetVal(k + 1, 1, extent[k]);
    for (int k = 0; k < 4; ++k) record.SceneBackground->SetVal(k + 1, 1, k == 2 ? "1" : "0");
    record.ObjectCounts->SetVal(1, 3);
    record.GraphCounts->SetVal(1, 0);
    const char* kinds[3] = {"QUADRIC", "LIGHT", "BLOB"};
    for (int i = 1; i <= 3; ++i) {
        record.ObjectNames->SetVal(i, 1, std::string("item ") + std::to_string(i));
        record.ObjectKinds->SetVal(i, 1, kinds[i - 1]);
        for (int k = 1; k <= 3; ++k) {
            record.ObjectScales->SetVal(k, i, 1, "1");
            record.ObjectPositions->SetVal(k, i, 1, k == 1 ? "0.25" : "0");
            record.ObjectRotations->SetVal(k, i, 1, "0");
            record.ObjectTimeScales->SetVal(k, i, 1, "1");
            record.ObjectTimeShifts->SetVal(k, i, 1, "0");
            record.ObjectTimeRotations->SetVal(k, i, 1, "0");
        }
        for (int k = 1; k <= 4; ++k) {
            record.ObjectColors->SetVal(k, i, 1, "1");
            record.ObjectTimeColors->SetVal(k, i, 1, "1");
            record.ObjectShadowColors->SetVal(k, i, 1, "0");
        }
        record.ObjectShadow->SetVal(i, 1, "DISABLE");
    }
    prompt_.push_answer(PromptAnswer::ok);  // the unknown kind
    WindowMessageEvent message(glemmar::UM_IMPORT_SCENE, reinterpret_cast<std::uintptr_t>(&record), 0);
    QCoreApplication::sendEvent(frame_, &message);
    ASSERT_EQ(frame_->Count(WindowKind::scene), 2);
    auto* received = qobject_cast<CSceneWindow*>(frame_->Entry(WindowKind::scene, 2).frame.data());
    CSceneCtrl& s = received->scene();
    EXPECT_EQ(s.LimitBottom.Text(), "-1.5");
    EXPECT_EQ(s.LimitFar.Text(), "-3");
    EXPECT_EQ(s.LimitNear.Text(), "3");
    EXPECT_EQ(s.BackgroundColor[2].Evaluate(0), 1.0);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Entry(1).name, "item 1");
    EXPECT_EQ(s.Object(1)->OffsetX.Text(), "0.25");
    EXPECT_EQ(s.Object(1)->ShadowColorMode, 0);
    EXPECT_EQ(s.Kind(2), kLightKind);
    EXPECT_NE(Asked().back().find("\"BLOB\""), std::string::npos);
    EXPECT_EQ(received->ViewCount(), 1);
    // The same record again refills the same objects.
    prompt_.push_answer(PromptAnswer::ok);
    QCoreApplication::sendEvent(frame_, &message);
    EXPECT_EQ(frame_->Count(WindowKind::scene), 2);
    EXPECT_EQ(s.Count(), 2);
}

TEST_F(SceneTest, RenamingAnObjectsItemRenamesItInItsScene) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {50, 50, 150, 150}), 1);
    scene().SetCurrentView(nullptr);
    glemmar::CExplorerTree* explorer = frame_->GetExplorer();
    const fenwic::HTREEITEM item = scene().Entry(1).item;
    explorer->SetItemText(item, QStringLiteral("Ball"));
    ProcessTreeMessages(4, item, nullptr);
    EXPECT_EQ(scene().Entry(1).name, "Ball");
    EXPECT_EQ(scene().Object(1)->Name, "Ball");
}

}  // namespace
}  // namespace trevik::test
