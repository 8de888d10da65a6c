#pragma once
// Context help: F1 on a control of a dialog or property page asks for the
// help context 0x20000 plus the control's id with the pop-up command; the
// Help button of a sheet asks for its page's context.  The application
// installs the handler that opens the help page; without one, requests are
// ignored.

#include <cstdint>
#include <functional>

namespace platform::ui {

inline constexpr std::uint32_t HELP_CONTEXT_BASE = 0x20000;
inline constexpr int HELP_CONTEXT = 1;        // a page or dialog topic
inline constexpr int HELP_CONTEXTPOPUP = 8;   // a control's pop-up topic

using HelpHandler = std::function<void(std::uint32_t context, int command)>;

// Whether the help has a topic for a context (the application knows its
// help's pages); without one every id counts as having a topic.
using HelpTopics = std::function<bool(std::uint32_t context)>;

// Installs the process-wide handler (an empty function removes it).
void SetHelpHandler(HelpHandler handler);
// Installs the process-wide topic test (an empty function removes it).
void SetHelpTopics(HelpTopics has_topic);
// Passes the request to the installed handler, if any.
void RequestHelp(std::uint32_t context, int command);

}  // namespace platform::ui

class QEvent;
class QWidget;

namespace platform::ui {

// The control id of a widget (what F1 adds to HELP_CONTEXT_BASE); 0 when
// none was given.
void SetControlId(QWidget* widget, int id);
int ControlId(const QWidget* widget);
// The control id of the widget or of its nearest ancestor below `root` that
// has one; 0 when none has.
int ControlIdWithin(const QWidget* widget, const QWidget* root);
// The id F1 asks the topic of for `widget` inside `root`: the first id
// from the widget up to `root` itself (a dialog's or window's own entry)
// whose topic the help has, so that a field without an entry leads to the
// entry of the group, page or dialog it is on; with no topic on the way
// the nearest id; 0 when none has an id.
int HelpIdWithin(const QWidget* widget, const QWidget* root);
// F1 (a key press, for the control with the focus) or What's This (for the
// control under the event's position in `root`) inside a dialog or sheet:
// asks for the pop-up topic of HelpIdWithin.  True when the event named a
// control with an id and its topic was asked for (a query is answered
// without asking).
bool RequestControlHelp(QWidget* root, QEvent* event);
// For a window inside the main window (whose F1 opens the guide's
// contents): takes F1 on a control of `root` that leads to a topic, the
// shortcut override and the key press, and asks for the topic.  True when
// the event was taken.
bool TakeHelpKey(QWidget* root, QEvent* event);

}  // namespace platform::ui
