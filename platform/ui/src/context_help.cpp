#include "platform/ui/context_help.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace platform::ui {

namespace {
HelpHandler& Handler() {
    static HelpHandler handler;
    return handler;
}
HelpTopics& Topics() {
    static HelpTopics topics;
    return topics;
}
constexpr const char* CONTROL_ID_PROPERTY = "sorvaneControlId";
}  // namespace

void SetHelpHandler(HelpHandler handler) { Handler() = std::move(handler); }

void SetHelpTopics(HelpTopics has_topic) { Topics() = std::move(has_topic); }

void RequestHelp(std::uint32_t context, int command) {
    if (Handler()) Handler()(context, command);
}

void SetControlId(QWidget* widget, int id) {
    if (widget != nullptr) widget->setProperty(CONTROL_ID_PROPERTY, id);
}

int ControlId(const QWidget* widget) {
    if (widget == nullptr) return 0;
    const QVariant value = widget->property(CONTROL_ID_PROPERTY);
    return value.isValid() ? value.toInt() : 0;
}

int ControlIdWithin(const QWidget* widget, const QWidget* root) {
    for (; widget != nullptr && widget != root; widget = widget->parentWidget())
        if (const int id = ControlId(widget); id != 0) return id;
    return 0;
}

int HelpIdWithin(const QWidget* widget, const QWidget* root) {
    int nearest = 0;
    for (; widget != nullptr; widget = widget->parentWidget()) {
        if (const int id = ControlId(widget); id != 0) {
            if (!Topics() || Topics()(HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id))) return id;
            if (nearest == 0) nearest = id;
        }
        if (widget == root) break;
    }
    return nearest;
}

bool RequestControlHelp(QWidget* root, QEvent* event) {
    int id = 0;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
            id = HelpIdWithin(QApplication::focusWidget(), root);
            break;
        case QEvent::WhatsThis:
        case QEvent::QueryWhatsThis:
            // What's This events of a control rise to the window with their
            // position mapped into it.
            id = HelpIdWithin(root->childAt(static_cast<QHelpEvent*>(event)->pos()), root);
            break;
        default: return false;
    }
    if (id == 0) return false;
    if (event->type() != QEvent::QueryWhatsThis)
        RequestHelp(HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id), HELP_CONTEXTPOPUP);
    event->accept();
    return true;
}

bool TakeHelpKey(QWidget* root, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    if (HelpIdWithin(QApplication::focusWidget(), root) == 0) return false;
    // The override keeps the main window's shortcut from taking the key;
    // the key press then asks for the topic.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return RequestControlHelp(root, event);
}

}  // namespace platform::ui
