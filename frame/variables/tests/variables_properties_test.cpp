// The variable properties dialog: slider arithmetic, the value written back
// into the table, and when a change reaches the plug-ins' listener.
#include "frame/variables_properties.h"
#include "frame/variables_table.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the slider of a properties dialog opened on a real table and checks both ends: the cells
// of the table and the names passed to the change handler. Slider events are fed in through
// OnSlide; the dialog writes its texts into the table, and the table in turn refreshes its open
// dialogs. Tests that need a table build their own fixture, where row 0 is Pi without limits and
// row 1 is x with the given value and limits.
struct SliderFixture {
    CTableBuffer shared;
    CVariablesWnd table{nullptr, nullptr, &shared};
    std::vector<std::string> told;  // names passed to the plug-ins

    SliderFixture(const char* value = "1", const char* from = "0", const char* to = "10") {
        fenwic::CCharArr texts(1, 5, 0, 1);
        texts.SetVal(1, 0, "Pi");
        texts.SetVal(2, 0, "3.141592653589793");
        texts.SetVal(1, 1, "x");
        texts.SetVal(2, 1, value);
        texts.SetVal(3, 1, from);
        texts.SetVal(4, 1, to);
        table.FillTable(nullptr, texts, 2);
        table.SetChangeVariableHandler([this](const std::string& name) { told.push_back(name); });
    }
};

}  // namespace

TEST(VariableSlider, PositionAndValueArithmetic) {
    struct Case {
        const char *current, *from, *to;
        int position;  // expected slider position for the texts
    };
    // Reversed limits count downwards: 7.5 between 10 and 0 gives (7.5 - 10) / (0 - 10) = 0.25, so
    // position 25. With equal limits there is no span to divide by, and the position is 0.
    const Case positions[] = {
        {"5", "0", "10", 50},  {"7.5", "10", "0", 25}, {"15", "0", "10", 100}, {"-3", "0", "10", 0},
        {"12", "10", "0", 0},  {"4", "4", "4", 0},      {"2.5", "x", "10", 0},  // "From:" unreadable: the current value
        {"0.125", "0", "1", 12},                          // NINT rounds the half toward zero
    };
    for (const Case& c : positions)
        EXPECT_EQ(VariableSliderPosition(c.current, c.from, c.to), c.position) << c.current << " " << c.from;

    struct ValueCase {
        const char *from, *to;
        int position;
        const char* value;
    };
    // An unreadable lower limit counts as 0, so position 50 of "abc" to 10 gives 5.0. An
    // unreadable upper limit takes the lower one, and the range 2 to 2 yields 2.0 at whatever
    // position.
    const ValueCase values[] = {
        {"0", "10", 50, "5.0"}, {"10", "0", 25, "7.5"}, {"4", "4", 70, "4.0"},
        {"abc", "10", 50, "5.0"}, {"2", "abc", 30, "2.0"}, {"0", "1", 33, "0.33"},
    };
    for (const ValueCase& c : values)
        EXPECT_EQ(VariableSliderValue(c.from, c.to, c.position), c.value) << c.from << " " << c.to;
}

TEST(VariableSlider, DraggingWritesTheValueAndTellsThePluginsOnRelease) {
    SliderFixture f;
    CVariablesPropertiesDlg* dialog = f.table.OpenPropertiesDlg("x");
    EXPECT_EQ(dialog->SliderPosition(), 10);
    dialog->OnSlide(SLIDE_THUMB_TRACK, 40);
    dialog->OnSlide(SLIDE_THUMB_TRACK, 50);
    EXPECT_EQ(f.table.GetCellText(2, 1), "5.0");
    EXPECT_EQ(dialog->CurrentText(), "5.0");
    EXPECT_TRUE(f.told.empty());
    // The release carries no new value: the last tracking step has already written 5.0, so this
    // call just tells the handler.
    dialog->OnSlide(SLIDE_THUMB_POSITION, 50);
    EXPECT_EQ(f.told, std::vector<std::string>{"x"});
    std::string value, from, to;
    ASSERT_TRUE(f.table.GetVariableTexts("x", value, from, to));
    EXPECT_EQ(value, "5.0");

    // Keyboard steps move the value but are not told.
    QTest::keyClick(dialog->Slider(), Qt::Key_Right);
    // One key step moves the slider from 50 to 51, and 51 / 100 * 10 is 5.1. A key press never
    // releases the thumb, so the count below stays at 1.
    EXPECT_EQ(f.table.GetCellText(2, 1), "5.1");
    EXPECT_EQ(f.told.size(), 1u);
}

TEST(VariableSlider, RedrawFlagsDecideWhenThePluginsHear) {
    struct Case {
        bool after, during;
        std::size_t told;  // after two steps and a release
    };
    // With the "during" flag set, both steps are told and the release adds nothing, hence 2 and
    // not 3. With "after" alone only the release is told.
    const Case cases[] = {{true, false, 1}, {true, true, 2}, {false, true, 2}, {false, false, 0}};
    for (const Case& c : cases) {
        SliderFixture f;
        CVariablesPropertiesDlg* dialog = f.table.OpenPropertiesDlg("x");
        dialog->OnAfterSlide(c.after);
        dialog->OnDuringSlide(c.during);
        dialog->OnSlide(SLIDE_THUMB_TRACK, 20);
        dialog->OnSlide(SLIDE_THUMB_TRACK, 30);
        dialog->OnSlide(SLIDE_THUMB_POSITION, 30);
        EXPECT_EQ(f.told.size(), c.told) << c.after << c.during;
    }
}

TEST(VariableSlider, OtherDialogsFollowAndAVanishedVariableShowsQuestionMarks) {
    SliderFixture f;
    CVariablesPropertiesDlg* one = f.table.OpenPropertiesDlg("x");
    CVariablesPropertiesDlg* two = f.table.OpenPropertiesDlg("X");  // the list ignores letter case
    EXPECT_EQ(two->ListText(), "x");
    // Only the first dialog is moved; the second gets 7.0 from the table, not from its neighbour.
    one->OnSlide(SLIDE_THUMB_TRACK, 70);
    EXPECT_EQ(two->CurrentText(), "7.0");
    EXPECT_EQ(two->SliderPosition(), 70);

    f.table.SetCellText(1, 1, "");
    f.table.UpdateVariables();
    f.table.RemoveUnusedVariables();
    // The refilled list no longer finds "x", so its text is empty and the lookup in the table
    // fails for both dialogs.
    EXPECT_EQ(one->CurrentText(), "???");
    EXPECT_EQ(one->FromText(), "???");
    EXPECT_EQ(two->ToText(), "???");
    one->OnSlide(SLIDE_THUMB_TRACK, 10);  // no row to write to
    EXPECT_EQ(f.table.GetCellText(2, 1), "7.0");
}

TEST(VariableSlider, ValueOutsideTheRangeParksTheSliderButKeepsTheText) {
    SliderFixture f("15");
    CVariablesPropertiesDlg* dialog = f.table.OpenPropertiesDlg("x");
    EXPECT_EQ(dialog->SliderPosition(), 100);
    EXPECT_EQ(dialog->CurrentText(), "15");
    // A typed range reaches the table when the edit loses the focus.
    dialog->SetEditTexts("15", "0", "30");
    dialog->OnKillFocusEdit();
    // The typed range widens to 0 to 30, where 15 lies halfway. Applying edit texts writes the
    // cells but does not call the handler.
    EXPECT_EQ(dialog->SliderPosition(), 50);
    EXPECT_EQ(f.table.GetCellText(4, 1), "30");
    EXPECT_TRUE(f.told.empty());
}

TEST(VariableSlider, ClosingADialogUnregistersItsList) {
    SliderFixture f;
    CVariablesPropertiesDlg* one = f.table.OpenPropertiesDlg("x");
    f.table.OpenPropertiesDlg("Pi");
    EXPECT_EQ(f.table.VariableLists().Count(), 2);
    delete one;
    EXPECT_EQ(f.table.VariableLists().Count(), 1);
    EXPECT_EQ(f.table.PropertiesDialogs().size(), 1u);
    // Renaming a variable refills the remaining list; its selection survives.
    f.table.SetCellText(1, 1, "y");
    f.table.UpdateVariables();
    EXPECT_EQ(f.table.PropertiesDialogs()[0]->ListText(), "Pi");
    // Only UpdateVariables has run, without RemoveUnusedVariables, so the old name "x" is still
    // listed beside "Pi" and "y".
    EXPECT_EQ(f.table.PropertiesDialogs()[0]->List()->count(), 3);
}
