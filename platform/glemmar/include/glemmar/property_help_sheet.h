#pragma once
// A property sheet with context help: the Help button asks for the current
// page's topic, F1 asks for the pop-up topic of the control that has the
// focus (HELP_CONTEXT_BASE plus its control id, see platform::ui::SetControlId);
// a control clicked in What's This mode asks for its pop-up topic the same way.

#include "platform/ui/property_sheet.h"

namespace glemmar {

class CPropertyHelpSheet : public platform::ui::PropertySheet {
    Q_OBJECT
public:
    CPropertyHelpSheet(const QString& caption, QWidget* parent = nullptr, int first_page = 0);
    ~CPropertyHelpSheet() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace glemmar
