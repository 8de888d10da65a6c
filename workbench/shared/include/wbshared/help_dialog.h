// A modeless options dialog with context help: F1 asks for the pop-up topic
// of the control that has the focus (HELP_CONTEXT_BASE plus its control id,
// see platform::ui::SetControlId), and a control clicked after the caption's
// "?" button asks for its topic the same way.
#pragma once

#include <QDialog>

namespace wbshared {

class CHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace wbshared
