#include "glemmar/property_help_sheet.h"

#include <QApplication>
#include <QHelpEvent>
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
    if (const int id = ControlIdAt(QApplication::focusWidget()); id != 0) {
        platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                                  platform::ui::HELP_CONTEXTPOPUP);
        event->accept();
        return;
    }
    if (platform::ui::PropertyPage* page = GetActivePage(); page != nullptr) page->OnHelp();
    event->accept();
}

bool CPropertyHelpSheet::event(QEvent* event) {
    // What's This events of a control rise to the sheet with their position
    // mapped into it.
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
        const int id = ControlIdAt(childAt(static_cast<QHelpEvent*>(event)->pos()));
        if (id == 0) return platform::ui::PropertySheet::event(event);
        if (event->type() == QEvent::WhatsThis)
            platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                                      platform::ui::HELP_CONTEXTPOPUP);
        event->accept();
        return true;
    }
    return platform::ui::PropertySheet::event(event);
}

int CPropertyHelpSheet::ControlIdAt(QWidget* widget) const {
    for (; widget != nullptr && widget != this; widget = widget->parentWidget())
        if (const int id = platform::ui::ControlId(widget); id != 0) return id;
    return 0;
}

}  // namespace glemmar
