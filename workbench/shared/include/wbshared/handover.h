// How a workbench's result views hand their data to the scene
// workbench: a filled record is sent synchronously to the main window,
// which relays it to every mounted workbench; when the call returns the
// receiver has built its windows and the caller may delete the record.
// A view sends its data table first, then the pages or scenes that refer
// to the table's columns.
#pragma once

#include "glemmar/import_objects.h"

class QWidget;

namespace wbshared {

// The main window of the application (null when there is none).
QWidget* HandOverTarget();

// Each returns false when there is no main window to send to.
bool SendImportData(const glemmar::CImportData& record);
bool SendImportPage(const glemmar::CImportPage& record);
bool SendImportScene(const glemmar::CImportScene& record);

}  // namespace wbshared
