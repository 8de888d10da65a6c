/*
 * Turns F1 and What's This in a dialog into a request for the topic of the control concerned. Both
 * routes use ControlIdAt, which climbs from a widget towards the dialog until it meets a control
 * id, and then ask for a context popup.
 */
#include "help_dialog.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>

#include "platform/ui/context_help.h"

namespace nalbora {

namespace {
void request_popup(int id) {
    platform::ui::RequestHelp(platform::ui::HELP_CONTEXT_BASE + static_cast<std::uint32_t>(id),
                              platform::ui::HELP_CONTEXTPOPUP);
}
}  // namespace

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint);
}

void CHelpDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_F1) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (const int id = ControlIdAt(QApplication::focusWidget()); id != 0) request_popup(id);
    // Accepted even when no control id was found, so F1 does not travel on to a parent widget.
    event->accept();
}

bool CHelpDialog::event(QEvent* event) {
    // What's This events of a control rise to the dialog with their position
    // mapped into it.
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) {
        const int id = ControlIdAt(childAt(static_cast<QHelpEvent*>(event)->pos()));
        if (id == 0) return QDialog::event(event);
        // A query only asks whether help exists here; the popup is for the actual What's This
        // click.
        if (event->type() == QEvent::WhatsThis) request_popup(id);
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

int CHelpDialog::ControlIdAt(QWidget* widget) const {
    for (; widget != nullptr && widget != this; widget = widget->parentWidget())
        if (const int id = platform::ui::ControlId(widget); id != 0) return id;
    return 0;
}

}  // namespace nalbora
