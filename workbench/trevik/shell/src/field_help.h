#pragma once
// F1 in the workbench's dialogs and windows: a window gets its own help
// entry (for its fields without one) and F1 on one of its fields asks for
// the field's entry.  A window inside the main window takes the key before
// the main window's help shortcut, which opens the guide's contents.

class QWidget;

namespace trevik {

// Gives `window` the help entry `entry_id` and takes F1 on its fields.
void TakeFieldHelp(QWidget* window, int entry_id);

}  // namespace trevik
