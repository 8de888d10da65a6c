/*
 * Routes F1 and the "What's This?" events of a dialog to the platform's context help.
 */
#include "wbshared/help_dialog.h"

#include <QKeyEvent>

#include "platform/ui/context_help.h"

namespace wbshared {

CHelpDialog::CHelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::WindowContextHelpButtonHint);
}

void CHelpDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_F1) {
        QDialog::keyPressEvent(event);
        return;
    }
    platform::ui::RequestControlHelp(this, event);
    // F1 is accepted whatever the help request returned, so an unanswered key does not travel on
    // to the parent.
    event->accept();
}

bool CHelpDialog::event(QEvent* event) {
    if ((event->type() == QEvent::WhatsThis || event->type() == QEvent::QueryWhatsThis) &&
        platform::ui::RequestControlHelp(this, event))
        return true;
    return QDialog::event(event);
}

}  // namespace wbshared
