#pragma once
// How the graphs' property sheets are run: modally by the user, or by a
// test that sets the pages' controls and presses the sheet's buttons.

#include <functional>

#include "platform/ui/property_sheet.h"

namespace trevik {

using SheetRunner = std::function<int(platform::ui::PropertySheet& sheet)>;
void SetSheetRunner(SheetRunner runner);
int RunSheet(platform::ui::PropertySheet& sheet);

}  // namespace trevik
