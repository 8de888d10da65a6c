/*
 * Exercises the list, button, tool bar and property sheet controls through their public methods.
 * Most tests compare return values and visible state directly. The tool bar test adds a real main
 * window and command router, and the help test records requests through a handler that it installs
 * and removes again. The widgets need a QApplication to exist before the tests run.
 */
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

#include "glemmar/atom_state_list.h"
#include "glemmar/bar_button.h"
#include "glemmar/color_list.h"
#include "glemmar/icon_list_box.h"
#include "glemmar/property_help_sheet.h"
#include "glemmar/tool_bar_wnd.h"
#include "platform/ui/command_router.h"
#include "platform/ui/context_help.h"

namespace {

using namespace glemmar;

TEST(CColorList, NamedColoursAreLookedUpIgnoringCase) {
    struct Case {
        const char* name;
        COLORREF color;
    };
    const Case cases[] = {{"Black", RGB(0, 0, 0)},   {"white", RGB(255, 255, 255)}, {"GRAY", RGB(128, 128, 128)},
                          {"Red", RGB(255, 0, 0)},   {"Blue", RGB(0, 0, 255)},      {"Cyan", RGB(0, 255, 255)},
                          {"Magenta", RGB(255, 0, 255)}};
    for (const Case& c : cases) {
        // The start value equals none of the expected colours, so a lookup that reports success
        // without writing a colour fails the test.
        COLORREF color = 0xABCDEF;
        EXPECT_EQ(CColorList::ColorReferencer(c.name, &color), 1) << c.name;
        EXPECT_EQ(color, c.color) << c.name;
    }
    // The twelve defaults of the workbench customisation all have a value.
    for (const char* name : {"Cyan", "Wine", "Red", "Green", "Blue", "Magenta", "Yellow", "Orange", "Pink", "Violet",
                             "Gray"}) {
        // A null output pointer is allowed and asks only whether the name is known.
        EXPECT_EQ(CColorList::ColorReferencer(name, nullptr), 1) << name;
    }
    COLORREF untouched = 7;
    EXPECT_EQ(CColorList::ColorReferencer("Chartreuse-ish", &untouched), 0);
    // A failed lookup has to leave the caller's value as it was.
    EXPECT_EQ(untouched, 7u);
    // 1 + 2 * 256 + 3 * 65536 is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u) << "red in the low byte";
}

TEST(CColorList, BuiltListShowsTheCustomColourSelected) {
    CColorList list;
    list.SetCustomColor(RGB(12, 34, 56));
    list.CreateColorList(18);
    EXPECT_EQ(list.GetSelectedColor(), RGB(12, 34, 56));
    // Counted while the custom colour has no named entry; the rebuild below, with a named one, has
    // to give the same number.
    const int entries = list.count();

    // A custom colour that is also a named one selects the named entry.
    COLORREF red = 0;
    CColorList::ColorReferencer("Red", &red);
    list.SetCustomColor(red);
    list.CreateColorList(18);
    EXPECT_EQ(list.count(), entries) << "rebuilding does not pile up entries";
    EXPECT_EQ(list.GetSelectedColor(), red);
    EXPECT_EQ(list.currentText(), "Red");

    // Once the user picks another entry, the selection decides the colour, not the custom colour
    // set before.
    list.setCurrentIndex(list.findText("Blue"));
    EXPECT_EQ(list.GetSelectedColor(), RGB(0, 0, 255));
}

TEST(CAtomStateList, StatesOfOneOrAllMoments) {
    CAtomStateList list;
    struct Case {
        int moment;
        std::vector<QString> first;
        int count;
    };
    // -1 asks for all moments: 7 s, 5 d and 4 f states leave 6 p states of the 22. The principal
    // number has to exceed the moment, so d states start at 3 and f states at 4. Moment 4 is
    // outside the list and gives no entries.
    const Case cases[] = {
        {0, {"1s", "2s", "3s"}, 7},
        {2, {"3d", "4d", "5d"}, 5},
        {3, {"4f", "5f", "6f"}, 4},
        {-1, {"1s", "2s", "2p", "3s", "3p", "3d", "4s"}, 22},
        {4, {}, 0},
    };
    for (const Case& c : cases) {
        list.CreateAtomStateList(c.moment);
        ASSERT_EQ(list.count(), c.count) << c.moment;
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(list.itemText(static_cast<int>(i)), c.first[i]);
        int n = 0;
        int l = 0;
        EXPECT_EQ(list.GetSelectedState(n, l), 0) << "nothing selected after filling";
    }
}

TEST(CAtomStateList, SelectingStates) {
    CAtomStateList list;
    list.CreateAtomStateList(-1);
    int n = 0;
    int l = 0;
    EXPECT_EQ(list.SetSelectedState(4, 2), 1);
    EXPECT_EQ(list.currentText(), "4d");
    // The result tells whether n and l were filled, so the test stops here if nothing is selected.
    ASSERT_NE(list.GetSelectedState(n, l), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(l, 2);
    // A state the list lacks clears the selection.
    EXPECT_EQ(list.SetSelectedState(1, 1), 0);
    // The pair (1, 1) would be "1p", which does not exist, and the earlier choice of "4d" must not
    // survive the failed call.
    EXPECT_EQ(list.GetSelectedState(n, l), 0);
    list.CreateAtomStateList(1);
    EXPECT_EQ(list.SetSelectedState(3, 2), 0) << "a d state in a p list";
}

TEST(CBarButton, EnableWindowReportsThePreviousState) {
    CBarButton button("Find &Group");
    // The result is true if the button was disabled before the call. The first call finds it
    // enabled and returns false; the next two find it disabled and return true.
    EXPECT_FALSE(button.EnableWindow(false));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.EnableWindow(false));
    EXPECT_TRUE(button.EnableWindow(true));
    EXPECT_TRUE(button.isEnabled());
}

TEST(CIconListBox, TransparentColourIsNotDrawn) {
    QImage image(15, 15, QImage::Format_RGB32);
    // The image is filled with the colour to be hidden, except for one pixel in the middle, so
    // both outcomes can be checked.
    image.fill(QColor(0, 128, 0));
    image.setPixel(7, 7, qRgb(200, 0, 0));
    CIconListBox list;
    list.SetIcon(QPixmap::fromImage(image), RGB(0, 128, 0));
    list.addItem("Getting started");
    // Asking for the original 15 by 15 size avoids scaling, which could blend the single pixel
    // with its surroundings. ARGB32 makes the mask readable as alpha.
    const QImage drawn = list.Icon().pixmap(15, 15).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(7, 7)), 255);
    EXPECT_EQ(QColor(drawn.pixel(7, 7)), QColor(200, 0, 0));
}

TEST(CToolBarWnd, ButtonsAreCommandsOfTheRouter) {
    QMainWindow frame;
    platform::ui::CommandRouter router;
    std::vector<int> executed;
    struct App : platform::ui::CommandTarget {
        explicit App(std::vector<int>& log) {
            // The range covers all three button ids, and the log is held by reference, so it is
            // declared before the target that writes to it.
            OnCommandRange(35003, 35005, [&log](int id) { log.push_back(id); });
            OnUpdateCommand(35005, [](platform::ui::CommandUI& ui) { ui.Enable(false); });
        }
    } app(executed);
    router.AddTarget(&app);

    CToolBarWnd bar;
    ASSERT_TRUE(bar.Create(&frame, 6502, true));
    EXPECT_EQ(bar.objectName(), "ToolBar6502");
    EXPECT_EQ(frame.toolBarArea(&bar), Qt::TopToolBarArea);
    // The entry with id 0 becomes a separator, which is why three commands give four actions and
    // the save button has index 3.
    bar.LoadToolBar({{35003, {}, "Create a new Project\nNew"}, {35004, {}, "Open an existing project\nOpen"}, {0, {}, {}},
                     {35005, {}, "Save the active project\nSave"}},
                    router);
    const QList<QAction*> actions = bar.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[0]->toolTip(), "New");
    // The part of the prompt before the line break ends up as the status tip.
    EXPECT_EQ(actions[0]->statusTip(), "Create a new Project");
    actions[1]->trigger();
    // The update handler disables 35005 when the router refreshes its actions.
    router.UpdateActions();
    EXPECT_FALSE(actions[3]->isEnabled());
    // Only the triggered command is logged; refreshing the actions executes nothing.
    EXPECT_EQ(executed, (std::vector<int>{35004}));

    bar.EnableDocking(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    bar.DockTo(Qt::BottomToolBarArea);
    // DockTo moves the bar that Create had put at the top.
    EXPECT_EQ(frame.toolBarArea(&bar), Qt::BottomToolBarArea);
}

TEST(CPropertyHelpSheet, F1AsksForTheFocusedControlsPopUpTopic) {
    std::vector<std::pair<std::uint32_t, int>> requests;
    // The handler refers to the local vector, so it has to be removed before the test returns.
    platform::ui::SetHelpHandler([&](std::uint32_t context, int command) { requests.emplace_back(context, command); });

    CPropertyHelpSheet sheet("Nalbora Appearance", nullptr, 0);
    auto* page = new platform::ui::PropertyPage("General", 5719);
    auto* edit = new QLineEdit(page);
    auto* plain = new QLineEdit(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(edit);
    layout->addWidget(plain);
    // Only this edit field gets an id; the other one is there to show what happens without a
    // topic.
    platform::ui::SetControlId(edit, 5720);
    sheet.AddPage(page);
    sheet.show();
    QApplication::setActiveWindow(&sheet);

    auto press_f1_on = [&](QWidget* widget) {
        widget->setFocus();
        // Pending events are processed so that the focus change takes effect before the key is
        // sent.
        QApplication::processEvents();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // The edit fields do not use F1, so Qt passes the event up through the parents until it
        // reaches the sheet.
        QApplication::sendEvent(widget, &f1);
    };
    press_f1_on(edit);
    press_f1_on(plain);  // no control id: the page's topic
    // What's This: a click on a control rises to the sheet, which asks for
    // the control's topic; a control without an id is left to Qt.
    auto whats_this_on = [&](QWidget* widget) {
        QHelpEvent event(QEvent::WhatsThis, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
    };
    whats_this_on(edit);
    whats_this_on(plain);
    platform::ui::SetHelpHandler({});
    // Four actions give three requests: F1 on the field with an id, F1 on the plain one, which
    // yields the page's 5719, and What's This on the first field. What's This on the plain field
    // adds none.
    EXPECT_EQ(requests, (std::vector<std::pair<std::uint32_t, int>>{{0x20000 + 5720, platform::ui::HELP_CONTEXTPOPUP},
                                                                     {0x20000 + 5719, platform::ui::HELP_CONTEXT},
                                                                     {0x20000 + 5720, platform::ui::HELP_CONTEXTPOPUP}}));
}

}  // namespace
