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
constexpr const char* CONTROL_ID_PROPERTY = "sorvaneControlId";
}  // namespace

void SetHelpHandler(HelpHandler handler) { Handler() = std::move(handler); }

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

bool RequestControlHelp(QWidget* root, QEvent* event) {
    int id = 0;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
            id = ControlIdWithin(QApplication::focusWidget(), root);
            break;
        case QEvent::WhatsThis:
        case QEvent::QueryWhatsThis:
            // What's This events of a control rise to the window with their
            // position mapped into it.
            id = ControlIdWithin(root->childAt(static_cast<QHelpEvent*>(event)->pos()), root);
            break;
        default: return false;
    }
    if (id == 0) return false;
    if (event->type() != QEvent::QueryWhatsThis)
        RequestHelp(HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id), HELP_CONTEXTPOPUP);
    event->accept();
    return true;
}

}  // namespace platform::ui
