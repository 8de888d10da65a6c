#include "frame/command_menu.h"

#include <QAction>
#include <QMenu>

int TrackCommandMenu(std::span<const CommandMenuEntry> entries, const std::function<bool(int)>& enabled,
                     const QPoint& globalPosition, QWidget* parent) {
    QMenu menu(parent);
    for (const CommandMenuEntry& entry : entries) {
        if (entry.text == nullptr) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(entry.text));
        action->setData(entry.id);
        action->setEnabled(!entry.greyed && (!enabled || enabled(entry.id)));
    }
    QAction* chosen = menu.exec(globalPosition);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}
