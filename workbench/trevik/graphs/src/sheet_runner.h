#pragma once
// How the graphs' property sheets are run: modally by the user, or by a
// test that sets the pages' controls and presses the sheet's buttons.

#include <array>
#include <functional>

#include "platform/ui/property_sheet.h"

namespace trevik {

using SheetRunner = std::function<int(platform::ui::PropertySheet& sheet)>;
void SetSheetRunner(SheetRunner runner);
int RunSheet(platform::ui::PropertySheet& sheet);

// The apply gate of a sheet's pages: a page opening marks its flag (and its
// index comes back); a page applying makes the highest opened page, and it
// alone, redraw (its result comes back), so one OK redraws once.  Other
// pages get the highest opened index.
int SyncPageFlags(std::array<int, 10>& opened, int page, int apply, const std::function<int()>& redraw);

}  // namespace trevik
