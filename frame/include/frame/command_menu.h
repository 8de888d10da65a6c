#pragma once
// The pop-up menus of command entries that the tables and their explorer
// nodes show: the chosen entry's command id goes back to the caller, who
// routes it as a command.

#include <functional>
#include <span>

class QPoint;
class QWidget;

// One entry; a null text is a separator.  A greyed entry is disabled
// whatever the enable rule says.
struct CommandMenuEntry {
    const char* text;
    int id;
    bool greyed = false;
};

// Shows the entries at a screen position; `enabled` (when given) decides
// each entry that is not greyed.  Returns the chosen command id, 0 when the
// menu was closed without a choice.
int TrackCommandMenu(std::span<const CommandMenuEntry> entries, const std::function<bool(int)>& enabled,
                     const QPoint& globalPosition, QWidget* parent = nullptr);
