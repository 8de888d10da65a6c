// The scene workbench as a user's hands drive it (offscreen): a new scene
// and its view, objects drawn with the tools and moved with the mouse,
// delete and undo, the sheets of a light and of an object's time functions,
// playing, a handed-over scene, and a project saved and reopened with
// identical bytes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSlider>
#include <QWheelEvent>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "fenwic/numeric.h"
#include "glemmar/color_list.h"
#include "glemmar/import_objects.h"
#include "frame/window_message.h"
#include "glyph_pages.h"
#include "light_pages.h"
#include "play_bar.h"
#include "save_file.h"
#include "scene_bar.h"
#include "scene_fixture.h"
#include "scene_pages.h"
#include "trevik/objects/quadric.h"
#include "trevik/scenes/light.h"

namespace trevik::test {
namespace {

namespace fs = std::filesystem;

// Drags with the left button from one widget point to another. QTest::mouseMove has no argument
// for modifiers, so the last move is an event built by hand that carries the held left button and
// the modifiers. The release at the end point uses the same modifiers. A drag from (200, 160) to
// (120, 100) passes (160, 130) on its way.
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
    // The cast to a reference throws std::bad_cast when the dialog is no property sheet. The later
    // cast of the page to a pointer yields null when the page has another class, so a null result
    // means a missing name or a wrong type.
    auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
    sheet.show();
    for (int k = 0; k < sheet.GetPageCount(); ++k)
        if (sheet.GetPage(k)->objectName() == QLatin1String(name)) {
            // The page is made the active one before it is handed out, so that the test works on
            // the page a user would have in front.
            sheet.SetActivePage(k);
            return dynamic_cast<Page*>(sheet.GetPage(k));
        }
    return nullptr;
}

// Replaces a field's whole text by keystrokes, so that the field's own key and focus handling
// runs, which setText would pass by.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    // With an empty text keyClicks sends nothing and the old text would stay, so Backspace deletes
    // the selection instead.
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Tab moves the focus on and so finishes the edit. Fields that take over their text on leaving
    // see the new value here.
    QTest::keyClick(edit, Qt::Key_Tab);
}

TEST(SceneFileNames, AScenesNameProposesAFileTitleOnlyWhenItIsAPlainName) {
    EXPECT_EQ(ProposedTitle("Scene 01"), "Scene 01");
    // These names hold a path separator, are the parent folder itself, or are empty. The name is
    // streamed into the message so that a failure tells which of the four it was.
    for (const char* name : {"../up", "a/b", "..", ""}) EXPECT_EQ(ProposedTitle(name), "Untitled") << name;
}

// The fixture supplies a project with one scene window and its first view, and this test fixes
// that starting state for the others. View numbers run apart from the positions in the window: the
// master view bears number 00 and the first view 01.
TEST_F(SceneTest, ANewSceneHasItsBranchItsFirstViewAndItsRecord) {
    EXPECT_EQ(frame_->Entry(WindowKind::scene, 1).name, "Scene 01");
    EXPECT_EQ(view_frame_->windowTitle(), "Scene 01::View 01");
    EXPECT_EQ(window_->MasterView().title, "Scene 01::View 00");
    glemmar::CExplorerTree* explorer = frame_->GetExplorer();
    EXPECT_EQ(explorer->GetItemText(explorer->GetChildItem(scene().SceneItem)), "Objects");
    // A second view takes the next number, also after one closed.
    window_->OnCommand(ID_SCENE_ADD_VIEW);
    // The answer is queued before close(), because the question is asked inside that call.
    prompt_.push_answer(PromptAnswer::yes);
    window_->Frame(2)->close();
    window_->OnCommand(ID_SCENE_ADD_VIEW);
    // Closing view 02 frees its position but not its number, so the new view sits at position 2
    // and is titled View 03.
    EXPECT_EQ(window_->ViewTitle(2), "Scene 01::View 03");
    prompt_.push_answer(PromptAnswer::no);
    window_->Frame(2)->close();  // "Close this view?" No keeps it
    EXPECT_EQ(window_->ViewCount(), 2);
}

// One long session in which each step starts from the state the last one left: the order of the
// objects, the selection and the current tool all carry over. A step put in between must leave
// these as it found them.
TEST_F(SceneTest, ToolsDrawObjectsTheMouseMovesThemAndUndoBringsThemBack) {
    // A box drawn from right to left with the quadric tool.
    scene().CurrentTool = kQuadricTool;
    Drag(&view(), {200, 160}, {120, 100});
    ASSERT_EQ(scene().Count(), 1);
    EXPECT_EQ(scene().Kind(1), kQuadricKind);
    // The drag ran from (200, 160) up and left to (120, 100), and the stored rectangle is
    // normalised: left is less than right and top less than bottom.
    EXPECT_EQ(scene().Entry(1).rect, (CRect{120, 100, 200, 160}));
    // A finished drawing hands the mouse back to the arrow tool. Without that the next drag would
    // draw a second object instead of moving this one.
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
    // The polygon tool needs a drag with some extent. The click adds no object, and the tool stays
    // current so that the user can try again.
    EXPECT_EQ(scene().Count(), 2);
    EXPECT_EQ(scene().CurrentTool, kPolygonTool);
    // The polygon tool is still current after the empty click, so the arrow is set by hand before
    // the mouse is used for moving.
    scene().CurrentTool = kArrowTool;

    // A press on the quadric selects it and drags it 40 pixels right.
    const double x_before = scene().Object(1)->OffsetX.Evaluate(0);
    // The press at (160, 130) is the middle of the box 120..200 by 100..160. Moving 40 pixels
    // right gives 160..240 with the height unchanged.
    Drag(&view(), {160, 130}, {200, 130});
    EXPECT_EQ(scene().State(1), kSelected);
    EXPECT_EQ(scene().Entry(1).rect, (CRect{160, 100, 240, 160}));
    // The move must reach the object's own offset as well as its rectangle on the screen. The
    // offset is in the scene's units, so just its direction of change is checked.
    EXPECT_GT(scene().Object(1)->OffsetX.Evaluate(0), x_before);
    // Escape during a drag leaves the object where it was.
    const CRect kept = scene().Entry(1).rect;
    QTest::mousePress(&view(), Qt::LeftButton, {}, QPoint(200, 130));
    QTest::mouseMove(&view(), QPoint(250, 200));
    // Escape comes while the button is still down. The release that follows must find no drag left
    // to finish, or it would move the object after all.
    QTest::keyClick(&view(), Qt::Key_Escape);
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, QPoint(250, 200));
    EXPECT_EQ(scene().Entry(1).rect, kept);

    // Delete, then undo: it comes back selected under a fresh name.
    view().setFocus();
    QTest::keySequence(&view(), QKeySequence::Delete);
    // The quadric was object 1. After its removal the light moves up from 2 to 1, so positions are
    // no lasting names for objects.
    ASSERT_EQ(scene().Count(), 1);
    QTest::keySequence(&view(), QKeySequence::Undo);
    ASSERT_EQ(scene().Count(), 2);
    // The restored object goes to the end of the list, behind the light, and takes the next number
    // of its kind, since 01 was already given out.
    EXPECT_EQ(scene().Entry(2).name, "Quadric 02");
    EXPECT_EQ(scene().State(2), kSelected);
    // Copy and paste put a copy 5 pixels on.
    QTest::keySequence(&view(), QKeySequence::Copy);
    QTest::keySequence(&view(), QKeySequence::Paste);
    ASSERT_EQ(scene().Count(), 3);
    // The paste offset is checked against the object it was copied from, which the undo left
    // selected and which is therefore what Copy took.
    EXPECT_EQ(scene().Entry(3).rect.left, scene().Entry(2).rect.left + 5);
    // A rubber band around everything selects all and shows a dotted tracker.
    Drag(&view(), {2, 2}, {view().width() - 2, view().height() - 2});
    // The three are the light, the restored quadric and its pasted copy. The band starts 2 pixels
    // inside the corner, where no object lies, because a press on an object would drag that
    // object.
    EXPECT_EQ(scene().CountStates(kSelected, kSelected), 3);
    ASSERT_TRUE(scene().Tracker().has_value());
    EXPECT_TRUE(scene().Tracker()->dotted());
}

// The entry of a main-window menu by its path of texts ("&" removed).
QAction* MenuEntry(QWidget* main_window, const char* menu_name, std::initializer_list<const char*> path) {
    auto* menu = main_window->findChild<QMenu*>(QString::fromUtf8(menu_name));
    if (menu == nullptr) return nullptr;
    // The signal is sent without opening the menu, so that whatever refreshes the entries before
    // they are shown runs first. The enabled and checked states read afterwards are then current,
    // which is why tests fetch an entry again instead of keeping an old pointer.
    emit menu->aboutToShow();
    QAction* found = nullptr;
    for (const char* text : path) {
        // The result is cleared for each step of the path. Otherwise a text missing from a submenu
        // would return the entry found one level above.
        found = nullptr;
        // An entry's text may carry its shortcut behind a tab, so just the part before the tab is
        // compared. The loop runs to the end, so of two entries with equal text the later one is
        // taken.
        for (QAction* action : menu->actions())
            if (action->text().remove('&').section('\t', 0, 0) == QString::fromUtf8(text)) found = action;
        if (found == nullptr) return nullptr;
        // An entry with a submenu becomes the place to look for the next text. When it is the last
        // text, the entry that opens the submenu is itself the result.
        if (found->menu() != nullptr) menu = found->menu();
    }
    return found;
}

// Builds two boxes of different size and place, then runs the layout commands on them one after
// another. Each expected rectangle starts from the result of the command before, so the commands
// cannot be reordered without new numbers.
TEST_F(SceneTest, TheLayoutMenuAlignsAndSizesAGroupBuiltWithCtrlClicks) {
    QWidget* main_window = frame_->GetMainWindow();
    ASSERT_NE(main_window, nullptr);
    // The first box is 60 by 50 and the second 100 by 80. They share no edge and no size, so each
    // command has a visible effect.
    for (CRect box : {CRect{40, 40, 100, 90}, CRect{160, 150, 260, 230}}) {
        scene().CurrentTool = kQuadricTool;
        Drag(&view(), {box.left, box.top}, {box.right, box.bottom});
    }
    ASSERT_EQ(scene().Count(), 2);
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(view().width() - 5, 5));  // nothing there: no selection
    ASSERT_EQ(scene().CountStates(kSelected, kSelected), 0);
    // Ctrl+clicks build the group; the last one clicked is dominant.
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(70, 65));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(210, 190));
    // The points (70, 65) and (210, 190) are the centres of the two boxes. The box clicked first
    // becomes a plain member, while the second one is the measure the others are fitted to.
    EXPECT_EQ(scene().State(1), kGroupMember);
    EXPECT_EQ(scene().State(2), kDominant);

    QAction* left = MenuEntry(main_window, "SceneMenuLayout", {"Align", "Left"});
    ASSERT_NE(left, nullptr) << "the main window shows the scene's Layout menu";
    ASSERT_TRUE(left->isEnabled());
    left->trigger();
    // Aligning moves the box without sizing it: the left edge goes from 40 to the dominant's 160,
    // and with the width of 60 the right edge becomes 220.
    EXPECT_EQ(scene().Entry(1).rect, (CRect{160, 40, 220, 90}));
    QAction* width = MenuEntry(main_window, "SceneMenuLayout", {"Make Same Size", "Width"});
    ASSERT_NE(width, nullptr);
    width->trigger();
    // The left edge is held and the width grows from 60 to the dominant's 100, so the right edge
    // goes from 220 to 260. The height of 50 is untouched.
    EXPECT_EQ(scene().Entry(1).rect, (CRect{160, 40, 260, 90}));
    MenuEntry(main_window, "SceneMenuLayout", {"Align", "Bottom"})->trigger();
    // The bottom goes to the dominant's 230 and the height of 50 puts the top at 180.
    EXPECT_EQ(scene().Entry(1).rect, (CRect{160, 180, 260, 230}));
    EXPECT_EQ(scene().Entry(2).rect, (CRect{160, 150, 260, 230}));  // the dominant stays
    // A plain click ends the group: aligning has nothing to act on.
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(view().width() - 5, 5));
    // The entry is looked up anew, so that its state is refreshed after the selection has gone.
    EXPECT_FALSE(MenuEntry(main_window, "SceneMenuLayout", {"Align", "Left"})->isEnabled());
    // The edit menu deletes the selected object and brings it back.
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(210, 160));
    // The boxes overlap by now: box 1 spans 180 to 230 in height and box 2 spans 150 to 230. The
    // click at height 160 lies above box 1, so it can hit just the second.
    ASSERT_EQ(scene().CountStates(kSelected, kSelected), 1);
    MenuEntry(main_window, "SceneMenuEdit", {"Delete"})->trigger();
    EXPECT_EQ(scene().Count(), 1);
    QAction* undo = MenuEntry(main_window, "SceneMenuEdit", {"Undo"});
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(scene().Count(), 2);
    // The view's own menu (right button) copies the selection; Paste is
    // then enabled there and puts the copy beside it.
    const auto pick_in_view_menu = [&](const QString& text) {
        bool enabled = false, found = false;
        // The right click below does not return while the menu is open, so the choice has to be
        // arranged beforehand. The timer fires in the menu's own event loop and finds it as the
        // active popup. The references to the local variables hold because the click returns after
        // this code has run.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed assertion here leaves just the timer's function, not the test. The outer
            // check on found then reports that nothing was chosen.
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text().remove('&') == text) {
                    found = true;
                    enabled = action->isEnabled();
                    // A disabled entry is noted and not triggered, so the caller learns its state
                    // from the returned value.
                    if (enabled) action->trigger();
                }
            // Closing the menu ends its event loop and lets the waiting mouse click return.
            // Without it a text that matches no entry would leave the test hanging.
            menu->close();
        });
        // The click falls near the lower left corner, away from the objects. The selection has to
        // survive it, or Copy would be disabled.
        QTest::mouseClick(&view(), Qt::RightButton, {}, QPoint(5, view().height() - 5));
        EXPECT_TRUE(found) << text.toStdString();
        return enabled;
    };
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(210, 160));
    ASSERT_EQ(scene().CountStates(kSelected, kSelected), 1);
    EXPECT_TRUE(pick_in_view_menu(QStringLiteral("Copy")));
    EXPECT_TRUE(pick_in_view_menu(QStringLiteral("Paste")));
    EXPECT_EQ(scene().Count(), 3);
    // The main window's own edit commands (its tool bar) reach the active view.
    auto* host = dynamic_cast<platform::ui::CommandTarget*>(main_window);
    // When the main window is no command target itself, the commands are sent to the view's frame,
    // so the checks below run with either kind of main window.
    platform::ui::CommandTarget* route = host != nullptr ? host : static_cast<platform::ui::CommandTarget*>(view_frame_);
    platform::ui::CommandUI copy_ui(ID_SCENE_COPY);
    // The same call serves two purposes. With a CommandUI it asks for the command's state and
    // fills that in, and with a null pointer it carries the command out.
    ASSERT_TRUE(route->OnCmdMsg(ID_SCENE_COPY, &copy_ui));
    // The fallback is chosen to fail: a handler that sets no state counts as disabled here, and as
    // enabled in the print preview check below.
    EXPECT_TRUE(copy_ui.enabled().value_or(false));
    ASSERT_TRUE(route->OnCmdMsg(ID_SCENE_COPY, nullptr));
    ASSERT_TRUE(route->OnCmdMsg(ID_SCENE_PASTE, nullptr));
    EXPECT_EQ(scene().Count(), 4);
    platform::ui::CommandUI preview(57609);
    view_frame_->OnCmdMsg(57609, &preview);
    EXPECT_FALSE(preview.enabled().value_or(true));  // no print preview
    // A scene switch keeps its check mark in the scene menu.
    QAction* grid = MenuEntry(main_window, "SceneMenuScene", {"3D Grid"});
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->isChecked());
    grid->trigger();
    // The switch is kept in the scene as a number, and the check mark is read from a freshly
    // fetched entry. This ties the mark to the scene's value.
    EXPECT_EQ(scene().ShowGrid, 1);
    EXPECT_TRUE(MenuEntry(main_window, "SceneMenuScene", {"3D Grid"})->isChecked());
}

TEST_F(SceneTest, ShiftDrawsASquareBoxAndARightClickMovesItsAnchor) {
    // (+40, -10) with Shift: the box goes to (-10, -10) from the anchor.
    scene().CurrentTool = kQuadricTool;
    Drag(&view(), {200, 200}, {240, 190}, Qt::ShiftModifier);
    ASSERT_EQ(scene().Count(), 1);
    // Both offsets become -10, the smaller of +40 and -10. The box therefore lies to the left of
    // the anchor at (200, 200) although the pointer went right, and it is 10 by 10.
    EXPECT_EQ(scene().Entry(1).rect, (CRect{190, 190, 200, 200}));
    // A right click during the drag starts the box again at the pointer.
    scene().CurrentTool = kPolygonTool;
    QTest::mousePress(&view(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&view(), QPoint(60, 60));
    QTest::mousePress(&view(), Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseRelease(&view(), Qt::RightButton, {}, QPoint(100, 100));
    // The event names the left button alone as held. After the right button's release the drag of
    // the left one must still count as going on.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 150), view().mapToGlobal(QPointF(130, 150)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view(), &move);
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, QPoint(130, 150));
    ASSERT_EQ(scene().Count(), 2);
    // The box runs from the right click at (100, 100) to the release at (130, 150). Nothing of the
    // first anchor (20, 20) or of the move to (60, 60) remains.
    EXPECT_EQ(scene().Entry(2).rect, (CRect{100, 100, 130, 150}));
    EXPECT_EQ(scene().CurrentTool, kArrowTool);
}

TEST_F(SceneTest, AClickWithTheTextToolSitsTheNewTextOnThePointer) {
    scene().CurrentTool = kTextTool;
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(100, 150));
    ASSERT_EQ(scene().Count(), 1);
    EXPECT_EQ(scene().Kind(1), kText3DKind);
    EXPECT_EQ(scene().CurrentTool, kArrowTool);
    const CRect r = scene().Entry(1).rect;
    // The pointer gives the lower left corner of the text. Width and height come from the text
    // itself, so they are checked just for being positive.
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 150);
    EXPECT_GT(r.Width(), 0);
    EXPECT_GT(r.Height(), 0);
}

TEST_F(SceneTest, MakeSameWidthScalesACartesianGraphInBothDirections) {
    scene().CurrentTool = kGraphTool;
    Drag(&view(), {20, 20}, {120, 80});  // 100 x 60
    scene().CurrentTool = kQuadricTool;
    Drag(&view(), {200, 200}, {250, 300});  // 50 x 100
    ASSERT_EQ(scene().Count(), 2);
    ASSERT_EQ(scene().Kind(1), kGraphKind);
    // The rectangle is read back instead of being written out, so the height expected below
    // follows from what the graph really occupies.
    const CRect graph = scene().Entry(1).rect;
    // Drawing may leave an object selected. A click on an empty spot clears that, so the group
    // consists of just the two objects clicked next.
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(view().width() - 5, 5));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(70, 50));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ControlModifier, QPoint(225, 250));
    ASSERT_EQ(scene().State(1), kGroupMember);
    ASSERT_EQ(scene().State(2), kDominant);
    MenuEntry(frame_->GetMainWindow(), "SceneMenuLayout", {"Make Same Size", "Width"})->trigger();
    const CRect r = scene().Entry(1).rect;
    EXPECT_EQ(r.left, graph.left);
    EXPECT_EQ(r.top, graph.top);
    EXPECT_EQ(r.Width(), scene().Entry(2).rect.Width());
    // A graph keeps its proportions, unlike the quadric in the layout test, whose height stayed.
    // Drawn 100 by 60 and fitted to a width of 50, it gets the height 60 * 50 / 100 = 30, rounded
    // to a whole pixel.
    EXPECT_EQ(r.Height(), fenwic::NINT(graph.Height() * static_cast<double>(scene().Entry(2).rect.Width()) / graph.Width()));
}

TEST_F(SceneTest, ALightIsEditedOnItsSheet) {
    scene().SetCurrentView(&view());
    // Objects are created while the scene has a current view, which is set before and taken away
    // after. The returned value is the new object's position, counted from 1.
    ASSERT_EQ(scene().CreateObject(kLightTool, {50, 50, 70, 70}), 1);
    scene().SetCurrentView(nullptr);
    auto* light = dynamic_cast<CLightWnd*>(scene().Object(1));
    // The function plays the user in the next sheet: it is stored first and runs when
    // EditProperties opens the dialog. The counter in sheets_ later shows that it ran, since its
    // checks would otherwise be skipped unnoticed.
    sheets_.next = [](QDialog& dialog) {
        auto* spot = OpenPage<CLightSpotPage>(dialog, "SpotPage");
        // Checks inside this function use EXPECT, because a gtest ASSERT returns without a value
        // and does not compile in a function that returns an int.
        EXPECT_NE(spot, nullptr);
        // Aimed at the centre, the direction follows the position's slider.
        EXPECT_TRUE(spot->aim()->isChecked());
        EXPECT_FALSE(spot->control(4)->edit()->isEnabled());
        const QString aimed = spot->control(4)->edit()->text();
        spot->control(0)->slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // The slider's effect on the other fields may arrive through the event loop, so the test
        // lets it run before reading the text.
        QTest::qWait(20);
        EXPECT_NE(spot->control(4)->edit()->text(), aimed);
        EXPECT_FALSE(spot->control(4)->edit()->isEnabled());
        // The direction fields are locked while the light is aimed at the centre. Switching that
        // off must come before the typing below, since a disabled field takes no keys.
        spot->aim()->click();  // aim by hand
        EXPECT_TRUE(spot->control(4)->edit()->isEnabled());
        Type(spot->control(6)->edit(), "-0.5");
        Type(spot->control(8)->edit(), "30+10*t");
        auto* diffuse = OpenPage<CLightColourPage>(dialog, "DiffusePage");
        // White in the list is 1 on every channel of a light.
        diffuse->colours()->setCurrentIndex(diffuse->colours()->findText(QStringLiteral("White"), Qt::MatchContains));
        // Setting the index from code does not make a combo box emit activated, which Qt keeps for
        // a user's choice. The signal is sent by hand so that the page takes the colour over.
        emit diffuse->colours()->activated(diffuse->colours()->currentIndex());
        // Apply is called while the dialog is still running, since the pages hold the typed values
        // and the light gets them here.
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    light->EditProperties();
    EXPECT_EQ(sheets_.runs, 1);
    EXPECT_EQ(light->AimAtCenter, 0);
    EXPECT_EQ(light->Direction[2].Text(), "-0.5");
    // The cutoff is kept as the typed formula and not as its value at the time of editing, so it
    // can still change with t.
    EXPECT_EQ(light->SpotCutoff.Text(), "30+10*t");
    EXPECT_EQ(light->Diffuse[0].Evaluate(0), 1.0);
    EXPECT_TRUE(frame_->IsModified());
}

// Walks through five pages of one sheet in a single run. Apply covers the whole sheet, so each bad
// entry has to be put right before the next page is tried, or a later refusal could come from the
// earlier field.
TEST_F(SceneTest, TheSharedPagesOfAQuadricRefuseBadInputAndWriteWhatTheHandsSet) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {50, 50, 150, 150}), 1);
    scene().SetCurrentView(nullptr);
    auto* ball = dynamic_cast<CQuadricWnd*>(scene().Object(1));
    ASSERT_NE(ball, nullptr);
    // The old values are kept to show at the end that 0.25 and 0.5 are real changes and not what
    // the object held from the start.
    const std::string alpha_before = ball->AlphaReference.Text();
    const int depth_before = ball->DepthTestMode;
    const double density_before = ball->FogDensity;
    sheets_.next = [&](QDialog& dialog) {
        auto& sheet = dynamic_cast<platform::ui::PropertySheet&>(dialog);
        // Appearance: the colour follows the list once "Default" is off.
        auto* look = OpenPage<CGlyphAppearancePage>(dialog, "AppearancePage");
        EXPECT_NE(look, nullptr);
        // A click toggles the box, so it is made just when the box is checked. The test then holds
        // for either starting state.
        if (look->default_colour()->isChecked()) look->default_colour()->click();
        EXPECT_TRUE(look->colours()->isEnabled());
        look->colours()->setCurrentIndex(look->colours()->findText(QStringLiteral("White")));
        emit look->colours()->activated(look->colours()->currentIndex());
        // The shadow page's switch turns the whole page off.
        auto* shadow = OpenPage<CGlyphAppearancePage>(dialog, "ShadowPage");
        EXPECT_NE(shadow, nullptr);
        if (!shadow->enable()->isChecked()) shadow->enable()->click();
        // The switch is first brought to on and then clicked off, so the change from on to off
        // happens whatever the page started with.
        shadow->enable()->click();
        EXPECT_FALSE(shadow->colours()->isEnabled());
        // A reference value that is no expression refuses the apply.
        OpenPage<CGlyphTestPage>(dialog, "TestPage");
        auto* reference = sheet.findChild<QLineEdit*>(QStringLiteral("Reference"));
        EXPECT_NE(reference, nullptr);
        // The field is enabled directly instead of through the page's own switches, because keys
        // sent to a disabled widget are lost. The depth test mode must come out unchanged, which
        // is checked at the end.
        reference->setEnabled(true);
        Type(reference, "0.5*(");
        // The answer is queued before Apply, which shows its message and waits for a reply inside
        // the call.
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(sheet.Apply());
        EXPECT_EQ(Asked().back(), "Syntax Error.");
        Type(reference, "0.25");
        // An empty fog density refuses the apply without a message.
        OpenPage<CGlyphFogPage>(dialog, "FogPage");
        auto* density = sheet.findChild<QLineEdit*>(QStringLiteral("Density"));
        EXPECT_NE(density, nullptr);
        density->setEnabled(true);
        const std::size_t asked = Asked().size();
        Type(density, "");
        EXPECT_FALSE(sheet.Apply());
        // The count of messages is compared with the one taken before, because the last message
        // alone would still be the syntax error from the page before.
        EXPECT_EQ(Asked().size(), asked);
        Type(density, "0.5");
        // A quadric's texture is always generated; a missing bitmap is refused.
        auto* texture = OpenPage<CTexturePage>(dialog, "TexturePage");
        EXPECT_NE(texture, nullptr);
        EXPECT_TRUE(texture->generation()->isChecked());
        if (!texture->enable()->isChecked()) texture->enable()->click();
        EXPECT_FALSE(texture->generation()->isEnabled());
        Type(texture->file(), QString::fromStdString((work_ / "no such.bmp").string()));
        prompt_.push_answer(PromptAnswer::ok);
        EXPECT_FALSE(sheet.Apply());
        EXPECT_EQ(Asked().back(), "File not found");
        // The refusal must come before anything of the texture is written. Both the switch and the
        // file name of the object are checked while the sheet is still open.
        EXPECT_EQ(ball->Enabled, 0) << "a refused apply switched the texture on";
        EXPECT_TRUE(ball->BitmapFile.empty());
        texture->enable()->click();  // off: the file is kept, not loaded
        // The file is still missing, yet the apply goes through, because the texture is off and
        // the name is just stored. The last check of the test finds that name in the object.
        EXPECT_TRUE(sheet.Apply());
        return 1;
    };
    ball->EditProperties();
    ASSERT_EQ(sheets_.runs, 1);
    EXPECT_EQ(ball->ColorMode, 1);
    for (const CTimeFun* c : {&ball->ColorR, &ball->ColorG, &ball->ColorB}) EXPECT_EQ(c->Evaluate(0), 1.0);
    EXPECT_EQ(ball->ShadowEnabled, 0);
    EXPECT_EQ(ball->AlphaReference.Text(), "0.25");
    EXPECT_NE(alpha_before, "0.25");
    EXPECT_EQ(ball->DepthTestMode, depth_before);
    EXPECT_EQ(ball->FogDensity, 0.5);
    EXPECT_NE(density_before, 0.5);
    EXPECT_EQ(ball->Enabled, 0);
    EXPECT_EQ(ball->BitmapFile, (work_ / "no such.bmp").string());
}

TEST_F(SceneTest, TheStylePageOfANestedSceneListsItsFolderAndRefusesWhatItCannotDo) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kSceneTool, {50, 50, 150, 150}), 1);
    scene().SetCurrentView(nullptr);
    auto* nested = dynamic_cast<CSceneWnd*>(scene().Object(1));
    ASSERT_NE(nested, nullptr);
    const std::string installed = nested->SceneFilePath;  // the installation's Scene.scn
    ASSERT_TRUE(fs::exists(installed));
    const fs::path folder = work_ / "scenes";
    fs::create_directories(folder);
    // The three files are copies of a real scene, so the page can load the chosen one. The text
    // file beside them must not turn up in the list.
    for (const char* name : {"a.scn", "b.scn", "c.scn"}) fs::copy_file(installed, folder / name);
    std::ofstream(folder / "notes.txt") << "not a scene";
    nested->SceneFilePath = (folder / "b.scn").string();
    const auto style_page = [](QDialog& dialog) { return OpenPage<CSceneStylePage>(dialog, "SceneStylePage"); };
    // Joins the list's entries with commas, so that one comparison covers their number, order and
    // spelling.
    const auto titles = [](QComboBox* list) {
        std::string all;
        for (int k = 0; k < list->count(); ++k) all += (k > 0 ? "," : "") + list->itemText(k).toStdString();
        return all;
    };

    // The three scenes of the folder, the current one chosen; another is applied.
    sheets_.next = [&](QDialog& dialog) {
        CSceneStylePage* page = style_page(dialog);
        EXPECT_EQ(titles(page->files()), "a,b,c");
        EXPECT_EQ(page->files()->currentText(), "b");
        // Entry 0 is "a". The current one is "b", so the choice is a real change of file.
        page->files()->setCurrentIndex(0);
        emit page->files()->activated(0);
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    nested->EditProperties();
    EXPECT_EQ(nested->SceneFilePath, (folder / "a.scn").string());
    // The single object comes from the loaded file, which shows that applying reads the scene and
    // does not just store its path.
    EXPECT_EQ(nested->Count(), 1);

    // A file gone from its folder is still listed, chosen by nobody: no apply.
    nested->SceneFilePath = (folder / "gone.scn").string();
    sheets_.next = [&](QDialog& dialog) {
        CSceneStylePage* page = style_page(dialog);
        EXPECT_EQ(titles(page->files()), "a,b,c,gone");
        EXPECT_EQ(page->files()->currentIndex(), -1);
        // The page is marked as changed although nothing was chosen, so that Apply has something
        // to take over and meets the list without a current entry.
        page->MarkModified(true);
        EXPECT_FALSE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 0;
    };
    nested->EditProperties();
    // The refused apply must leave the scene loaded earlier in place.
    EXPECT_EQ(nested->Count(), 1);

    // The installation's scenes are not removed.
    nested->SceneFilePath = installed;
    sheets_.next = [&](QDialog& dialog) {
        CSceneStylePage* page = style_page(dialog);
        QPushButton* remove = nullptr;
        for (QPushButton* button : page->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Remove...")) remove = button;
        EXPECT_NE(remove, nullptr);
        // Two answers are queued and used up in this order: yes to the question about removing,
        // then ok to the message that refuses it.
        prompt_.push_answer(PromptAnswer::yes);
        prompt_.push_answer(PromptAnswer::ok);
        remove->click();
        EXPECT_EQ(Asked().back(), "The scenes of the installation cannot be removed.");
        // The list must still show the entry, and the last check finds the file on the disk as
        // well.
        EXPECT_EQ(page->files()->currentText(), "Scene");
        return 0;
    };
    nested->EditProperties();
    EXPECT_TRUE(fs::exists(installed));
}

TEST_F(SceneTest, ThePositionPageCentresTurnsAndScalesWithinItsRange) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {20, 20, 90, 90}), 1);
    scene().SetCurrentView(nullptr);
    CGlyphWnd* ball = scene().Object(1);
    // The object starts away from the centre. Otherwise the Center button would have nothing to do
    // and the zeros below would prove little.
    ASSERT_NE(ball->OffsetX.Evaluate(0), 0.0);
    sheets_.next = [&](QDialog& dialog) -> int {
        auto* page = OpenPage<CGlyphPositionPage>(dialog, "PositionPage");
        EXPECT_NE(page, nullptr);
        for (QPushButton* button : page->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Center")) button->click();
        // The page counts its controls in groups of three: 3 to 5 are the offsets, and 6 to 8,
        // checked further down, are the angles.
        for (int k = 3; k < 6; ++k) EXPECT_EQ(page->control(k)->edit()->text(), "0.0") << k;
        // Back, then Front: no turn at all.
        for (int view_index : {1, 0}) {
            // Entry 1 is chosen first so that the object is turned, and entry 0 must then bring
            // the angles back to zero. Choosing 0 alone could pass without any action.
            page->view_list()->setCurrentIndex(view_index);
            emit page->view_list()->activated(view_index);
        }
        for (int k = 6; k < 9; ++k) EXPECT_EQ(page->control(k)->edit()->text(), "0.0") << k;
        // The scaling slider runs from 0.01 to 5.
        QSlider* slider = page->control(0)->slider();
        EXPECT_NE(slider, nullptr);
        // An early return takes the place of ASSERT, which cannot be used in a function that
        // returns a value, and prevents the use of a null slider.
        if (slider == nullptr) return 0;
        slider->setFocus();
        slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        // More steps are made than the range needs. The slider stops at its end, so the field must
        // show exactly the lower limit and not a value beyond it.
        for (int k = 0; k < 20; ++k) slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        QTest::qWait(20);
        EXPECT_DOUBLE_EQ(page->control(0)->edit()->text().toDouble(), 0.01);
        for (int k = 0; k < 20; ++k) slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTest::qWait(20);
        EXPECT_DOUBLE_EQ(page->control(0)->edit()->text().toDouble(), 5.0);
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    ball->EditProperties();
    ASSERT_EQ(sheets_.runs, 1);
    for (const CTimeFun* f : {&ball->OffsetX, &ball->OffsetY, &ball->OffsetZ, &ball->AngleX, &ball->AngleY, &ball->AngleZ})
        EXPECT_EQ(f->Evaluate(0), 0.0);
    // The upper end of the slider has reached the object as its size. The loop above confirms that
    // centring and the view choice were written by the same apply.
    EXPECT_EQ(ball->SizeX.Evaluate(0), 5.0);
}

TEST_F(SceneTest, TheProjectionPageOpensTheEyeForPerspectiveOnly) {
    sheets_.next = [&](QDialog& dialog) -> int {
        auto* page = OpenPage<CSceneProjectionPage>(dialog, "ProjectionPage");
        EXPECT_NE(page, nullptr);
        if (page == nullptr) return 0;
        EXPECT_TRUE(page->orthographic()->isChecked());
        EXPECT_FALSE(page->eye()->edit()->isEnabled());
        page->perspective()->click();
        EXPECT_TRUE(page->eye()->edit()->isEnabled());
        EXPECT_TRUE(page->eye()->slider()->isEnabled());
        bool titled = false;
        for (QGroupBox* box : page->findChildren<QGroupBox*>())
            titled = titled || box->title() == QLatin1String("Type of Projection (tracking disabled)");
        EXPECT_TRUE(titled);
        // Near 1, far -1: the eye runs from 1.0001 to 20, the middle is 10.50005.
        QSlider* slider = page->eye()->slider();
        // The division is between integers. The sum of the slider's ends has to be even for the
        // middle to be hit closely enough for the tolerance of 1e-9.
        slider->setValue((slider->minimum() + slider->maximum()) / 2);
        // Setting the value from code is no user action. The triggered move reports one, as a drag
        // of the handle would, and the page answers to it.
        slider->triggerAction(QAbstractSlider::SliderMove);
        QTest::qWait(20);
        // The middle is (1.0001 + 20) / 2 = 10.50005.
        EXPECT_NEAR(page->eye()->edit()->text().toDouble(), 10.50005, 1e-9);
        page->grid(0)->setValue(4);
        EXPECT_TRUE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 1;
    };
    window_->EditSceneProperties();
    ASSERT_EQ(sheets_.runs, 1);
    EXPECT_EQ(scene().ProjectionType, 2);
    EXPECT_NEAR(scene().EyeZ.Evaluate(0), 10.50005, 1e-9);
    EXPECT_EQ(scene().GridDivisions[0], 4);
    // Autoselection is off the menu while the scene is in perspective.
    EXPECT_FALSE(window_->CommandEnabled(ID_AUTOSELECT_OBJECTS));
}

TEST_F(SceneTest, TheTimePageSavesItsFunctionsIntoTheUsersFolder) {
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {50, 50, 150, 150}), 1);
    scene().SetCurrentView(nullptr);
    CGlyphWnd* ball = scene().Object(1);
    // New objects take the installation's "Static.tim".
    EXPECT_EQ(fs::path(ball->TimeFileName).filename(), "Static.tim");
    // The working folder is noted before the sheet opens, so that the comparison below catches a
    // save that changes it and does not put it back.
    const fs::path cwd = fs::current_path();
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        EXPECT_NE(time, nullptr);
        EXPECT_EQ(time->files()->currentText(), "Static");
        Type(time->field(0), "0.1*t");  // Tx
        // The typed name belongs to no file yet. Applying under it must create one and make it the
        // object's current file.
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
    // The size is asserted before a line is picked by its index, so a short file ends the test
    // instead of being read past its end.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[3], "0.1*t");  // Tx is the fourth line of a file
    EXPECT_EQ(fs::current_path(), cwd);  // the process's folder stays
    // A typed name is a plain file name: no folder, no way up.
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        time->files()->setEditText(QStringLiteral("../Escape"));
        EXPECT_FALSE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 0;
    };
    // This answer is queued after the function is stored and before the sheet opens. The order of
    // those two does not matter, but both must precede EditProperties.
    prompt_.push_answer(PromptAnswer::ok);
    ball->EditProperties();
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(Asked().back().rfind("The time function \"../Escape\" cannot be a file name", 0), 0u) << Asked().back();
    // The functions lie in "Scene Data/Time Functions", so "../Escape" would have landed in "Scene
    // Data". That is the folder looked into here.
    EXPECT_FALSE(fs::exists(saved.parent_path().parent_path() / "Escape.tim"));
    // Saving under the name of another file asks first; No keeps that file.
    const fs::path other = saved.parent_path() / "Other.tim";
    // The temporary stream is closed at the end of the statement, so the file is complete on the
    // disk before the sheet looks at it.
    std::ofstream(other) << "kept\n";
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        time->files()->setEditText(QStringLiteral("Other"));
        EXPECT_FALSE(dynamic_cast<platform::ui::PropertySheet&>(dialog).Apply());
        return 0;
    };
    prompt_.push_answer(PromptAnswer::no);
    ball->EditProperties();
    EXPECT_EQ(Asked().back(), other.string() + " already exists.\nDo you want to replace it?");
    // The four letters and the line end make 5 bytes. A replaced file would hold thirteen lines
    // and be longer.
    EXPECT_EQ(fs::file_size(other), 5u);
    // A syntax error refuses the apply and writes nothing.
    sheets_.next = [](QDialog& dialog) {
        auto* time = OpenPage<CGlyphTimePage>(dialog, "TimePage");
        // Field 1 belongs to the second shift, which the test reads back at the end. It must still
        // hold "0.0", so the broken text did not reach the object.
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

TEST_F(SceneTest, TheSceneBarsZoomFieldAndColourListFollowTheHands) {
    CSceneBar* bar = view_frame_->scene_bar();
    QLineEdit* field = bar->zoom()->lineEdit();
    ASSERT_NE(field, nullptr);
    // Typed zooms are bounded to 25..100 and written back on leaving the field.
    const struct {
        const char* typed;
        int percent;
        const char* shown;
    } cases[] = {{"10", 25, "25%"}, {"150", 100, "100%"}, {"60", 60, "60%"}, {"abc", 100, "100%"}};
    // The cases run on the same bar one after another. A number outside the range goes to the
    // nearer limit, and a text that is no number gives 100.
    for (const auto& c : cases) {
        Type(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(bar->zoom_percent(), c.percent) << c.typed;
        // The bar counts in percent and the view in fractions, so 60 becomes 0.6.
        EXPECT_DOUBLE_EQ(view().Zoom(0), c.percent / 100.0) << c.typed;
        EXPECT_EQ(bar->zoom()->currentText(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // White from the list is exactly 1 on every channel; the alpha stays.
    scene().BackgroundColor[3].SetExpression("0.5");
    glemmar::CColorList* list = bar->colours();
    const int white = list->findText(QStringLiteral("White"));
    ASSERT_GE(white, 0);
    list->setCurrentIndex(white);
    // As with other combo boxes, setting the index does not report a choice, so the signal is sent
    // by hand.
    emit list->activated(white);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(scene().BackgroundColor[static_cast<std::size_t>(k)].Evaluate(0), 1.0) << k;
    EXPECT_EQ(scene().BackgroundColor[3].Text(), "0.5");
    const int gray = list->findText(QStringLiteral("Gray"));
    ASSERT_GE(gray, 0);
    list->setCurrentIndex(gray);
    emit list->activated(gray);
    // The result is exactly 0.5, where 128 / 255 would give about 0.502. White is exactly 1, where
    // 255 / 256 would give about 0.996. Neither plain division fits both checks.
    EXPECT_EQ(scene().BackgroundColor[0].Evaluate(0), 0.5);  // the byte 128
}

TEST_F(SceneTest, TheWheelZoomsTheViewOverTheBarsZoom) {
    // Sends one wheel event to the view and reports whether it was accepted. A delta of 120 is one
    // notch, and positive values turn away from the user.
    const auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(200, 200), view().mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view(), &event);
        return event.isAccepted();
    };
    // Two notches away from the user: 1.1 squared across the screen, the
    // depth as it was.
    EXPECT_TRUE(wheel(240));
    EXPECT_NEAR(view().Zoom(0), 1.21, 1e-12);
    EXPECT_NEAR(view().Zoom(1), 1.21, 1e-12);
    EXPECT_EQ(view().Zoom(2), 1.0);
    // The bar's zoom multiplies it; a notch back undoes one step.
    view_frame_->scene_bar()->ApplyZoom(50, true);
    // The wheel's factor and the bar's zoom are kept apart and multiplied: 1.21 * 0.5 = 0.605. The
    // depth has no wheel factor, so it follows the bar alone and is 0.5.
    EXPECT_NEAR(view().Zoom(0), 0.605, 1e-12);
    EXPECT_EQ(view().Zoom(2), 0.5);
    wheel(-120);
    // One notch back divides by 1.1, so 0.605 becomes 0.55.
    EXPECT_NEAR(view().Zoom(0), 0.55, 1e-12);

    // The zoom field shows the zoom the view draws at; the scene keeps the
    // bar's own zoom, and leaving the field untouched changes nothing.
    CSceneBar* bar = view_frame_->scene_bar();
    QLineEdit* field = bar->zoom()->lineEdit();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(bar->zoom()->currentText(), QStringLiteral("55%"));
    // The record holds the bar's 50 and not the 55 on display. Storing the shown value would mix
    // the wheel's factor into the scene.
    EXPECT_EQ(bar->StoreRecord().zoom_percent, 50);
    // Leaving the field must not read its "55%" as a typed zoom. If it did, 55 would become the
    // bar's zoom and the wheel's 1.1 would be multiplied in once more, giving 0.605.
    emit field->editingFinished();
    EXPECT_EQ(bar->zoom()->currentText(), QStringLiteral("55%"));
    EXPECT_NEAR(view().Zoom(0), 0.55, 1e-12);
    for (int k = 0; k < 10; ++k) wheel(120);
    // Ten more notches give 55 * 1.1^10, about 142.7, shown as 143%. The limit of 100 for typed
    // zooms does not hold for the wheel.
    EXPECT_EQ(bar->zoom()->currentText(), QString::number(std::lround(55 * std::pow(1.1, 10))) + "%");
    // A zoom chosen in the bar, or 1:1, is the view's whole zoom again.
    bar->zoom()->setCurrentIndex(2);
    emit bar->zoom()->activated(2);
    // The result is plain 0.75, so the choice has set the wheel's factor back to 1. Otherwise the
    // eleven notches still in force would multiply it.
    EXPECT_NEAR(view().Zoom(0), 0.75, 1e-12);
    EXPECT_EQ(bar->zoom()->currentText(), QStringLiteral("75%"));
    wheel(240);
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("OneToOne")), Qt::LeftButton);
    EXPECT_NEAR(view().Zoom(0), 1.0, 1e-12);
    EXPECT_EQ(bar->zoom()->currentText(), QStringLiteral("100%"));
}

TEST_F(SceneTest, ASceneWithLitObjectsAndNoLightSaysSo) {
    // A new scene has lighting on and no light.
    EXPECT_FALSE(scene().LacksLight());  // nothing to light yet
    scene().SetCurrentView(&view());
    ASSERT_EQ(scene().CreateObject(kQuadricTool, {100, 100, 200, 200}), 1);
    // The same question was answered with no while the scene was empty. It takes an object that is
    // drawn lit to make the missing light matter.
    EXPECT_TRUE(scene().LacksLight());
    EXPECT_NE(CPlot3DView::LightHint().indexOf("no light"), -1);
    // Drawn unlit, or with a light, it needs none.
    scene().Object(1)->LightingMode = 0;
    EXPECT_FALSE(scene().LacksLight());
    scene().Object(1)->LightingMode = 1;
    ASSERT_GT(scene().CreateObject(kLightTool, {50, 50, 70, 70}), 0);
    // The light's position is looked up by its kind, so the test does not depend on where the
    // scene puts a new light among its objects.
    int light = 0;
    for (int i = 1; i <= scene().Count(); ++i)
        if (scene().Kind(i) == kLightKind) light = i;
    ASSERT_GT(light, 0);
    EXPECT_FALSE(scene().LacksLight());
    // A hidden light shines not.
    scene().SetState(light, 1);
    EXPECT_TRUE(scene().LacksLight());
    scene().SetCurrentView(nullptr);
}

TEST_F(SceneTest, PauseKeepsTheRunsTimeAndRecordResumesAPausedRun) {
    CPlayBar* bar = view_frame_->play_bar();
    bar->time_step()->setText(QStringLiteral("0.5"));
    QTest::mouseClick(bar->play_button(), Qt::LeftButton);
    // Waiting with qWaitFor keeps the event loop running, which the playing needs, and gives up
    // after 20 seconds instead of hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= 3; }, 20000));
    QTest::mouseClick(bar->pause_button(), Qt::LeftButton);
    EXPECT_TRUE(bar->play_button()->isEnabled());
    EXPECT_TRUE(bar->record_button()->isEnabled());
    EXPECT_FALSE(bar->pause_button()->isEnabled());
    EXPECT_FALSE(bar->stop_button()->isEnabled());
    // A frame already under way when Pause was clicked may still be finished. The short wait lets
    // it pass before the count is taken that must then stand still.
    QTest::qWait(100);
    const long long paused_at = view_frame_->FramesDone();
    const double time_at = view_frame_->FrameTime();
    QTest::qWait(200);
    EXPECT_EQ(view_frame_->FramesDone(), paused_at);
    // Record on a paused run resumes it and asks nothing.
    const std::size_t asked = Asked().size();
    QTest::mouseClick(bar->record_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= paused_at + 2; }, 20000));
    // The count of questions is unchanged, so Record went on with the paused run without asking as
    // it might for a new one.
    EXPECT_EQ(Asked().size(), asked);
    EXPECT_GT(view_frame_->FrameTime(), time_at);  // on from where it stood, not from 0
    // A step of "0" keeps the time while the frames go on.
    bar->time_step()->setText(QStringLiteral("0"));
    const long long frames = view_frame_->FramesDone();
    // Two more frames are awaited before the time is read, so that a frame begun with the old step
    // of 0.5 is over by then. Two further frames must then leave the time as it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= frames + 2; }, 20000));
    const double held = view_frame_->FrameTime();
    const long long later = view_frame_->FramesDone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= later + 2; }, 20000));
    EXPECT_EQ(view_frame_->FrameTime(), held);
    QTest::mouseClick(bar->stop_button(), Qt::LeftButton);
    // The worker ends some time after the click, so its end is awaited before the time is read.
    // Stop sets the time back to 0, where Pause kept it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_frame_->HasWorker(); }, 20000));
    EXPECT_EQ(view_frame_->FrameTime(), 0.0);
}

TEST_F(SceneTest, PlayingStepsTheTimeAndStopEndsTheRun) {
    view_frame_->play_bar()->time_step()->setText(QStringLiteral("0.25"));
    QTest::mouseClick(view_frame_->play_bar()->play_button(), Qt::LeftButton);
    ASSERT_TRUE(view_frame_->HasWorker());
    EXPECT_FALSE(view_frame_->play_bar()->play_button()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_frame_->FramesDone() >= 20; }, 20000));
    // The first frame stands at time 0, so 20 frames make at least 19 steps, which is 19 * 0.25 =
    // 4.75. More frames may be done by now, hence the lower bound.
    EXPECT_GE(view_frame_->FrameTime(), 19 * 0.25 - 1e-12);
    QTest::mouseClick(view_frame_->play_bar()->stop_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view_frame_->HasWorker(); }, 20000));
    EXPECT_EQ(view_frame_->FrameTime(), 0.0);
    EXPECT_EQ(view_frame_->play_bar()->frame_number()->text(), "0");
    EXPECT_TRUE(view_frame_->play_bar()->record_button()->isEnabled());
    // The run must have given back its hold on the drawing, or later users of it would find it
    // taken.
    EXPECT_FALSE(frame_->GLBusy().IsTaken());
}

// Changes something in many parts of the project, stores it, loads it into a fresh frame and
// stores it again. A new saved property can be covered by changing it from its default before the
// first store.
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
    // These bytes are the measure for the whole test, so all changes have to be made above this
    // line.
    const std::vector<std::uint8_t> first = StoreBlock();
    // The old project is taken down before the new frame is mounted, so nothing that is found
    // later can come from the first one.
    RemoveSorvaneWnd();
    CTrevikFrame* reopened = Mount();
    platform::Archive in = platform::Archive::loading(first);
    ASSERT_EQ(LoadSorvaneWnd(in), 1);
    ASSERT_EQ(reopened->Count(WindowKind::scene), 2);
    auto* scene_window = qobject_cast<CSceneWindow*>(reopened->Entry(WindowKind::scene, 1).frame.data());
    ASSERT_EQ(scene_window->ViewCount(), 2);
    EXPECT_EQ(scene_window->scene().Count(), 3);
    // State 1 is that of a hidden object, here the wall hidden before saving.
    EXPECT_EQ(scene_window->scene().State(3), 1);
    EXPECT_EQ(scene_window->Frame(1)->scene_bar()->zoom_percent(), 50);
    EXPECT_EQ(scene_window->View(1)->Zoom(0), 0.5);
    // Equal bytes need a store that depends on the content alone. Anything that differs from run
    // to run, such as an address or the time of saving, would break this check.
    EXPECT_EQ(StoreBlock(), first);
    // Loading sets many values, but a project just opened must not count as changed.
    EXPECT_FALSE(reopened->IsModified());
}

// Fills an import record by hand, sends it as a message and compares the new scene with it.
// Positions in the record's tables count from 1, so loops that start at 0 add one.
TEST_F(SceneTest, AHandedOverSceneTakesItsLimitsBackgroundAndObjects) {
    glemmar::CImportScene record;
    record.AllocateImportData(1, 1, 1, 1, 1, 3);  // 1 scene, no graph, 3 other objects
    record.SceneNames->SetVal(1, "Fermi surface");
    const char* extent[6] = {"-2", "2", "-1.5", "1.5", "-3", "3"};  // left, right, bottom, top, far, near
    for (int k = 0; k < 6; ++k) record.SceneExtent->SetVal(k + 1, 1, extent[k]);
    for (int k = 0; k < 4; ++k) record.SceneBackground->SetVal(k + 1, 1, k == 2 ? "1" : "0");
    // Just the third channel is "1", which makes the background blue and shows that the channels
    // are not mixed up.
    record.ObjectCounts->SetVal(1, 3);
    record.GraphCounts->SetVal(1, 0);
    // The third kind is unknown on purpose. It must be reported and left out without stopping the
    // other two.
    const char* kinds[3] = {"QUADRIC", "LIGHT", "BLOB"};
    for (int i = 1; i <= 3; ++i) {
        record.ObjectNames->SetVal(i, 1, std::string("item ") + std::to_string(i));
        record.ObjectKinds->SetVal(i, 1, kinds[i - 1]);
        for (int k = 1; k <= 3; ++k) {
            record.ObjectScales->SetVal(k, i, 1, "1");
            // Just the first axis is moved, so a value put on the wrong axis would show in the
            // check of OffsetX.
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
    // The message carries the bare address of the local record. That works because sendEvent
    // returns after the handling is done, while the record still exists.
    WindowMessageEvent message(glemmar::UM_IMPORT_SCENE, reinterpret_cast<std::uintptr_t>(&record), 0);
    QCoreApplication::sendEvent(frame_, &message);
    ASSERT_EQ(frame_->Count(WindowKind::scene), 2);
    auto* received = qobject_cast<CSceneWindow*>(frame_->Entry(WindowKind::scene, 2).frame.data());
    CSceneCtrl& s = received->scene();
    EXPECT_EQ(s.LimitBottom.Text(), "-1.5");
    EXPECT_EQ(s.LimitFar.Text(), "-3");
    EXPECT_EQ(s.LimitNear.Text(), "3");
    EXPECT_EQ(s.BackgroundColor[2].Evaluate(0), 1.0);
    // Two of the three objects arrive, and the light keeps its place as the second because the
    // unknown kind came last.
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Entry(1).name, "item 1");
    EXPECT_EQ(s.Object(1)->OffsetX.Text(), "0.25");
    EXPECT_EQ(s.Object(1)->ShadowColorMode, 0);
    EXPECT_EQ(s.Kind(2), kLightKind);
    EXPECT_NE(Asked().back().find("\"BLOB\""), std::string::npos);
    EXPECT_EQ(received->ViewCount(), 1);
    // The same record again refills the same objects.
    prompt_.push_answer(PromptAnswer::ok);
    // The same event is sent again. The scene is found by its record and refilled, so the
    // reference s stays in use and neither the windows nor the objects grow in number.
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
    // Changing the item's text alters just the tree. The rename reaches the scene through this
    // message, with the item as its argument.
    ProcessTreeMessages(4, item, nullptr);
    EXPECT_EQ(scene().Entry(1).name, "Ball");
    // The name is held twice, in the scene's entry and in the object itself, and both have to
    // change together.
    EXPECT_EQ(scene().Object(1)->Name, "Ball");
}

}  // namespace
}  // namespace trevik::test
