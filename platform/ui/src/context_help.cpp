#include "platform/ui/context_help.h"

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

}  // namespace platform::ui
