#pragma once
// Context menus of the page objects: a pop-up of command entries run at a
// screen point, whose chosen command the caller then executes.  Tests put
// a chooser in place of the user's hand.

#include <QMenu>
#include <QPoint>

#include <functional>

namespace trevik {

// Adds an entry that carries its command id.
QAction* AddCommand(QMenu& menu, const QString& text, int id, bool enabled = true, bool checked = false);
// The id of the command chosen, 0 when the menu was left.
int RunPopup(QMenu& menu, const QPoint& global);

// In place of showing: receives the menu and answers the id.
using PopupChooser = std::function<int(QMenu&)>;
void SetPopupChooser(PopupChooser chooser);

}  // namespace trevik
