#include "field_help.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include "platform/ui/context_help.h"

namespace trevik {

namespace {
// Sees the F1 key events a field passes on to its window (key events rise
// from the focus widget to its window) and the shortcut override before
// the main window's shortcut; the help request itself is the platform's.
class FieldHelpFilter : public QObject {
public:
    explicit FieldHelpFilter(QWidget* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && platform::ui::TakeHelpKey(window_, event)) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
};
}  // namespace

void TakeFieldHelp(QWidget* window, int entry_id) {
    platform::ui::SetControlId(window, entry_id);
    window->installEventFilter(new FieldHelpFilter(window));
}

}  // namespace trevik
