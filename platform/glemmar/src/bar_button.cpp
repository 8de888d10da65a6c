/*
 * Push button whose enable call returns the state before the change: true means the button was
 * disabled until then.
 */
#include "glemmar/bar_button.h"

namespace glemmar {

CBarButton::CBarButton(QWidget* parent) : QPushButton(parent) {}

CBarButton::CBarButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

CBarButton::~CBarButton() = default;

bool CBarButton::EnableWindow(bool enable) {
    const bool was_disabled = !isEnabled();
    setEnabled(enable);
    return was_disabled;
}

}  // namespace glemmar
