#include "glemmar/property_help_sheet.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/ui/context_help.h"

namespace glemmar {

CPropertyHelpSheet::CPropertyHelpSheet(const QString& caption, QWidget* parent, int first_page)
    : platform::ui::PropertySheet(caption, parent, first_page) {}

CPropertyHelpSheet::~CPropertyHelpSheet() = default;

void CPropertyHelpSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_F1) {
        platform::ui::PropertySheet::keyPressEvent(event);
        return;
    }
    // The nearest widget at or above the focus that carries a control id.
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
        if (const int id = platform::ui::ControlId(widget); id != 0) {
            platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                                      platform::ui::HELP_CONTEXTPOPUP);
            event->accept();
            return;
        }
    }
    if (platform::ui::PropertyPage* page = GetActivePage(); page != nullptr) page->OnHelp();
    event->accept();
}

}  // namespace glemmar
