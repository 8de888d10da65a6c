/*
 * Turns F1 and What's This events into help requests for the control concerned, with the active
 * page as fallback for F1 only.
 */
#include "glemmar/property_help_sheet.h"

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
    // A control without a topic of its own falls back to its page's.
    if (platform::ui::RequestControlHelp(this, event)) return;
    // A sheet without an active page asks for nothing, yet the key is accepted so that it does not
    // travel on to a parent widget.
    if (platform::ui::PropertyPage* page = GetActivePage(); page != nullptr) page->OnHelp();
    event->accept();
}

bool CPropertyHelpSheet::event(QEvent* event) {
    if ((event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) &&
        platform::ui::RequestControlHelp(this, event))
        return true;
    // A What's This event that found no topic ends here too, with no page fallback.
    return platform::ui::PropertySheet::event(event);
}

}  // namespace glemmar
