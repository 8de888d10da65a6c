/*
 * Checks how a window's placement is read, written to an archive, loaded and applied, for MDI
 * children, for a top-level window and for the bare record. The full path is GetWindowPlacement,
 * StorePlacement, LoadPlacement, SetWindowPlacement, and showNormal at its end proves that the
 * unmaximised rectangle came through. Placements give a rectangle by its edges while QRect takes a
 * width and a height, so {10, 20, 310, 220} stands for QRect(10, 20, 300, 200). processEvents
 * stands between a change of state and the look at it where window events may still be queued.
 */
#include "platform/ui/window_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Archive;
using platform::CRect;
using platform::ui::WindowPlacement;

// Eleven fields of four bytes make the 44: flags, length, two points, the rectangle's four edges
// and the show command.
TEST(WindowPlacementRecord, IsElevenLittleEndianFieldsInStoredOrder) {
    WindowPlacement placement;
    placement.flags = 2;
    placement.max_position = {-1, -2};
    placement.min_position = {3, 4};
    // The bottom edge has four different bytes, so a wrong byte order cannot pass.
    placement.normal_position = {10, 20, 310, 0x01020304};
    placement.show_command = platform::ui::SW_SHOWMAXIMIZED;

    Archive out = Archive::storing();
    platform::ui::StorePlacement(out, placement);
    const std::vector<std::uint8_t>& bytes = out.bytes();
    ASSERT_EQ(bytes.size(), 44u);
    // Flags 2 and length 44, then -1, -2, 3 and 4, then the left and top edges 10 and 20. The
    // right edge, bytes 32 to 35, is checked only by reading the record back.
    const std::vector<std::uint8_t> expected_start{2, 0, 0, 0, 44, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                                                   3, 0, 0, 0, 4,  0, 0, 0, 10,   0,    0,    0,    20,   0,    0,    0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32), expected_start);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 36, bytes.end()),
              (std::vector<std::uint8_t>{0x04, 0x03, 0x02, 0x01, 3, 0, 0, 0}));

    Archive in = Archive::loading(bytes);
    EXPECT_EQ(platform::ui::LoadPlacement(in), placement);
    EXPECT_TRUE(in.at_end());
}

TEST(WindowPlacementRecord, ShortRecordIsAnArchiveError) {
    Archive out = Archive::storing();
    platform::ui::StorePlacement(out, WindowPlacement{});
    std::vector<std::uint8_t> bytes = out.bytes();
    // 40 bytes hold ten fields, so loading runs out at the show command.
    bytes.resize(40);
    Archive in = Archive::loading(bytes);
    EXPECT_THROW(platform::ui::LoadPlacement(in), platform::ArchiveError);
}

struct MdiPlacement : ::testing::Test {
    QMdiArea area;
    MdiPlacement() {
        area.resize(800, 600);
        area.show();
    }
    QMdiSubWindow* NewChild() {
        // The area takes over the subwindow and its label, so the tests do not delete them.
        QMdiSubWindow* child = area.addSubWindow(new QLabel("table"));
        // Tracking starts before the geometry is set and the window is shown, so both happen under
        // it.
        platform::ui::TrackPlacement(child);
        child->setGeometry(10, 20, 300, 200);
        child->show();
        return child;
    }
};

// Each step starts from the state the last one left, so minimising is tried on a maximised window
// and hiding on a normal one.
TEST_F(MdiPlacement, NormalRectangleSurvivesMaximiseAndMinimise) {
    QMdiSubWindow* child = NewChild();
    const CRect normal{10, 20, 310, 220};
    struct Step {
        void (QWidget::*action)();
        std::int32_t show_command;
    };
    const Step steps[] = {
        {&QWidget::showNormal, platform::ui::SW_SHOWNORMAL},
        {&QWidget::showMaximized, platform::ui::SW_SHOWMAXIMIZED},
        {&QWidget::showMinimized, platform::ui::SW_SHOWMINIMIZED},
        {&QWidget::showNormal, platform::ui::SW_SHOWNORMAL},
        {&QWidget::hide, platform::ui::SW_HIDE},
    };
    for (const Step& step : steps) {
        (child->*step.action)();
        QApplication::processEvents();
        const WindowPlacement placement = platform::ui::GetWindowPlacement(child);
        EXPECT_EQ(placement.show_command, step.show_command);
        EXPECT_EQ(placement.normal_position, normal) << "show command " << step.show_command;
        EXPECT_EQ(placement.length, 44);
    }
}

// The second window gets neither TrackPlacement nor a geometry from the test, so the rectangle
// that showNormal returns to can only come from the record, which was taken while the first window
// was maximised.
TEST_F(MdiPlacement, StoredPlacementIsRestoredOnAnotherWindow) {
    QMdiSubWindow* original = NewChild();
    original->showMaximized();
    QApplication::processEvents();
    Archive out = Archive::storing();
    platform::ui::StorePlacement(out, platform::ui::GetWindowPlacement(original));

    QMdiSubWindow* restored = area.addSubWindow(new QLabel("table"));
    Archive in = Archive::loading(out.bytes());
    platform::ui::SetWindowPlacement(restored, platform::ui::LoadPlacement(in));
    QApplication::processEvents();
    EXPECT_TRUE(restored->isMaximized());
    restored->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(restored->geometry(), QRect(10, 20, 300, 200));
}

// Left and right are both 50, so the width is 0 and the rectangle is passed over, while the show
// command still takes effect.
TEST_F(MdiPlacement, EmptyRectangleKeepsGeometryAndHideHides) {
    QMdiSubWindow* child = NewChild();
    WindowPlacement placement;
    placement.normal_position = {50, 50, 50, 80};  // no width
    placement.show_command = platform::ui::SW_HIDE;
    platform::ui::SetWindowPlacement(child, placement);
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(child->geometry(), QRect(10, 20, 300, 200));
}

// Windows placed for a larger area, wholly or partly beyond its edges, or
// wider than it, come inside after their first show; one placed inside keeps
// its place; a window shown before the area is laid out comes inside at the
// area's first usable size; afterwards the user may move a window anywhere.
TEST(MdiKeepInside, NewAndRestoredWindowsComeInsideOnceAfterTheirFirstShow) {
    QMdiArea area;
    platform::ui::KeepNewSubWindowsInside(&area);
    area.resize(120, 100);  // not laid out yet
    area.show();
    QMdiSubWindow* early = area.addSubWindow(new QLabel("early"));
    early->setGeometry(400, 300, 200, 150);
    early->show();
    QApplication::processEvents();
    area.resize(600, 400);
    QApplication::processEvents();
    // Measured after the resize and from the viewport, which may be smaller than the area's 600 by
    // 400.
    const QRect room(QPoint(0, 0), area.viewport()->size());
    EXPECT_TRUE(room.contains(early->geometry())) << early->x() << "," << early->y();

    struct Case {
        const char* what;
        QRect placed;
        QSize minimum;
        QRect expected;  // null: anywhere inside
    };
    // A window 300 wide placed 100 before the right edge sticks out by 200 and moves left by that
    // much, to width - 300. One of 900 is cut to the room's width at x = 0, unless its minimum of
    // 800 forbids it.
    const Case cases[] = {
        {"inside", QRect(30, 40, 300, 200), QSize(), QRect(30, 40, 300, 200)},
        {"wholly beyond the right", QRect(900, 50, 300, 200), QSize(), QRect()},
        {"partly beyond the right", QRect(room.width() - 100, 50, 300, 200), QSize(),
         QRect(room.width() - 300, 50, 300, 200)},
        {"partly beyond the left", QRect(-150, 50, 300, 200), QSize(), QRect(0, 50, 300, 200)},
        {"wider than the area", QRect(-50, 10, 900, 200), QSize(), QRect(0, 10, room.width(), 200)},
        {"held wider than the area", QRect(-50, 10, 900, 200), QSize(800, 100), QRect(0, 10, 800, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* label = new QLabel("window");
        if (c.minimum.isValid()) label->setMinimumSize(c.minimum);
        QMdiSubWindow* child = area.addSubWindow(label);
        child->setGeometry(c.placed);
        child->show();
        QApplication::processEvents();
        // A default QRect is null. With a minimum size only the corner is compared, as a window
        // that wide cannot fit the room.
        if (c.expected.isNull())
            EXPECT_TRUE(room.contains(child->geometry())) << child->x() << "," << child->y();
        else if (c.minimum.isValid())
            EXPECT_EQ(child->geometry().topLeft(), c.expected.topLeft());
        else
            EXPECT_EQ(child->geometry(), c.expected);
        // The user's own move afterwards stays.
        child->move(room.width() - 20, 10);
        // Only 20 pixels of the window's width are left inside. Hiding and showing it again is a
        // second show, which must not pull it back in.
        child->hide();
        child->show();
        QApplication::processEvents();
        EXPECT_EQ(child->x(), room.width() - 20);
    }
}

// The edges give a window of 400 by 300. The test never calls show itself: the show command in the
// placement has to do it.
TEST(WindowPlacementTopLevel, RoundTripsThroughATopLevelWindow) {
    QLabel window("dialog");
    WindowPlacement placement;
    placement.normal_position = {40, 60, 440, 360};
    placement.show_command = platform::ui::SW_SHOWNORMAL;
    platform::ui::SetWindowPlacement(&window, placement);
    QApplication::processEvents();
    const WindowPlacement read = platform::ui::GetWindowPlacement(&window);
    EXPECT_EQ(read.show_command, platform::ui::SW_SHOWNORMAL);
    EXPECT_EQ(read.normal_position, placement.normal_position);
}

// Placements come from project files: a damaged one must not make a window
// of gigabytes or overflow its width, and a window sent off the desktop is
// brought back onto it.
TEST(WindowPlacementTopLevel, DamagedRectanglesAreMadeSane) {
    // The virtual geometry spans the whole desktop, over several screens if there are any, so the
    // expected values follow from the machine the test runs on.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case {
        std::string what;
        platform::CRect rect;
        std::optional<QRect> expected;
    };
    const int big = std::numeric_limits<std::int32_t>::max();
    const int small = std::numeric_limits<std::int32_t>::min();
    // QRect's bottom() and right() lie one pixel inside the far edge, hence the + 1. From the
    // smallest to the largest 32-bit value is 2^32 - 1, too much for a 32-bit width, so that
    // rectangle is cut to the desktop's. The one at the far right keeps its width of 100 and moves
    // until its right edge meets the desktop's. Inverted and empty ones give no rectangle at all.
    const std::vector<Case> cases{
        {"ordinary", {40, 60, 440, 360}, QRect(40, 60, 400, 300)},
        {"4 million pixels tall", {10, 10, 210, 4'000'010}, QRect(10, desktop.bottom() + 1 - desktop.height(), 200, desktop.height())},
        {"width overflows", {small, 0, big, 100}, QRect(desktop.left(), 0, desktop.width(), 100)},
        {"far to the right", {big - 100, 20, big, 120}, QRect(desktop.right() + 1 - 100, 20, 100, 100)},
        {"far above", {20, small, 120, small + 50}, QRect(20, desktop.top(), 100, 50)},
        {"inverted", {100, 100, 50, 50}, std::nullopt},
        {"empty", {big, big, big, big}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ui::SaneNormalRect(c.rect), c.expected) << c.what;
    }
    // The tall rectangle goes through SetWindowPlacement as well, to show that a real window is
    // held to the desktop's height and not only the result of SaneNormalRect.
    QLabel window("dialog");
    WindowPlacement placement;
    placement.normal_position = {10, 10, 210, 4'000'010};
    platform::ui::SetWindowPlacement(&window, placement);
    QApplication::processEvents();
    EXPECT_LE(window.height(), desktop.height());
}

}  // namespace
