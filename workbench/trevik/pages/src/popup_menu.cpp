/*
 * Builds context menu entries that carry their command ids and runs the menu, or a chooser set in
 * its place.
 */
#include "popup_menu.h"

namespace trevik {

namespace {

PopupChooser& chooser() {
    static PopupChooser instance;
    return instance;
}

}  // namespace

QAction* AddCommand(QMenu& menu, const QString& text, int id, bool enabled, bool checked) {
    QAction* action = menu.addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

int RunPopup(QMenu& menu, const QPoint& global) {
    if (chooser()) return chooser()(menu);
    QAction* chosen = menu.exec(global);
    // An entry without an id also yields 0, as an empty QVariant converts to 0, so callers see no
    // command.
    return chosen != nullptr && chosen->isEnabled() ? chosen->data().toInt() : 0;
}

void SetPopupChooser(PopupChooser c) { chooser() = std::move(c); }

}  // namespace trevik
