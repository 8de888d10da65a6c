/*
 * Passes import records to the explorer frame as window-message events that carry the record's
 * address, delivered within the call.
 */
#include "wbshared/handover.h"

#include <QApplication>

#include "frame/window_message.h"
#include "glemmar/explorer_frame.h"

namespace wbshared {

namespace {

// sendEvent returns after delivery, so the record and the stack event need to live just for this
// call; true means a target existed, not that it used the record.
bool send(int message, const void* record) {
    QWidget* target = HandOverTarget();
    if (target == nullptr) return false;
    WindowMessageEvent event(message, reinterpret_cast<std::uintptr_t>(record), 0);
    QCoreApplication::sendEvent(target, &event);
    return true;
}

}  // namespace

QWidget* HandOverTarget() {
    // The application's main window is the one explorer frame.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<glemmar::CExplorerFrame*>(widget) != nullptr) return widget;
    return nullptr;
}

bool SendImportData(const glemmar::CImportData& record) { return send(glemmar::UM_IMPORT_DATA, &record); }
bool SendImportPage(const glemmar::CImportPage& record) { return send(glemmar::UM_IMPORT_PAGE, &record); }
bool SendImportScene(const glemmar::CImportScene& record) { return send(glemmar::UM_IMPORT_SCENE, &record); }

}  // namespace wbshared
