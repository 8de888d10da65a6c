#pragma once
// A push button of a dialog bar; its clicks are ordinary button commands.

#include <QPushButton>

namespace glemmar {

class CBarButton : public QPushButton {
    Q_OBJECT
public:
    explicit CBarButton(QWidget* parent = nullptr);
    CBarButton(const QString& text, QWidget* parent = nullptr);
    ~CBarButton() override;

    // Enables or disables the button; returns true when it was disabled
    // before the call.
    bool EnableWindow(bool enable = true);
};

}  // namespace glemmar
