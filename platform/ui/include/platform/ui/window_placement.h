#pragma once
// Window placement records as projects store them: eleven 32-bit
// little-endian fields, 44 bytes, written field by field in this order:
// flags, length (44), maximised position x and y, minimised position x and
// y, normal rectangle left, top, right and bottom, show command.  The
// conversion to and from a window covers MDI sub-windows (coordinates in
// the MDI area) and top-level windows (screen coordinates).

#include <QRect>

#include <cstdint>
#include <optional>

#include "platform/archive.h"
#include "platform/geometry.h"

class QMdiArea;
class QWidget;

namespace platform::ui {

// Show commands of a placement.
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::int32_t SW_SHOWNOACTIVATE = 4;
inline constexpr std::int32_t SW_SHOW = 5;
inline constexpr std::int32_t SW_MINIMIZE = 6;
inline constexpr std::int32_t SW_SHOWMINNOACTIVE = 7;
inline constexpr std::int32_t SW_SHOWNA = 8;
inline constexpr std::int32_t SW_RESTORE = 9;

inline constexpr std::int32_t WINDOW_PLACEMENT_LENGTH = 44;
// The largest width or height a placement may give a window.
inline constexpr int MAX_WINDOW_EXTENT = 8192;

struct WindowPlacement {
    std::int32_t flags = 0;
    std::int32_t length = WINDOW_PLACEMENT_LENGTH;
    CPoint max_position{-1, -1};
    CPoint min_position{-1, -1};
    CRect normal_position;
    std::int32_t show_command = SW_SHOWNORMAL;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

void StorePlacement(Archive& archive, const WindowPlacement& placement);
// Reads the eleven fields; a short record throws ArchiveError.
WindowPlacement LoadPlacement(Archive& archive);

// Remembers a window's normal rectangle while it is maximised or
// minimised (Qt keeps no normal geometry for child windows).  Call once
// when the window is created; SetWindowPlacement does it too.
void TrackPlacement(QWidget* window);

// The window's placement: its normal rectangle, its show command
// (hidden, minimised, maximised or normal); the other fields as defaults.
WindowPlacement GetWindowPlacement(const QWidget* window);
// A normal rectangle as a window may take it: nothing for an empty or
// inverted one; otherwise no larger than the desktop (and MAX_WINDOW_EXTENT)
// and moved onto it.  Placements come from project files, which may be
// damaged: an unchecked one could ask for a window of gigabytes.
std::optional<QRect> SaneNormalRect(const CRect& rect);

// A child window's rectangle inside its parent's room (an MDI area's
// client): no larger than the room, though not below `minimum`, and moved
// so that as much of it as fits lies inside, its top left corner first.
// A room too small to be laid out yet (below 200 by 150) changes nothing.
QRect FitInside(const QRect& geometry, const QSize& room, const QSize& minimum);
// Fits every shown, normal child window of an MDI area into its client
// (after Cascade, or when a project placed windows for a larger screen).
void FitSubWindows(QMdiArea* area);
// From now on, each child window of the MDI area is fitted into its client
// once, just after it is first shown (new windows and windows a project
// restores, whether wholly or partly outside); an area not laid out yet fits
// them at its first usable size.  Afterwards the user may move them anywhere.
void KeepNewSubWindowsInside(QMdiArea* area);
// The geometry the keeper gave a window when it brought it inside; nothing
// when the keeper did not move it.  A workbench that restores placements
// writes the one it read back while the window stays there.
std::optional<QRect> KeptInsideGeometry(const QWidget* window);

// Gives the window the normal rectangle (made sane), then the show state of the show
// command (SW_HIDE hides it; minimising commands minimise; SW_SHOWMAXIMIZED
// maximises; the others show it normally).  An empty or inverted normal
// rectangle leaves the geometry unchanged.
void SetWindowPlacement(QWidget* window, const WindowPlacement& placement);

}  // namespace platform::ui
