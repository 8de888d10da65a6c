/*
 * Routes property sheets through a replaceable runner, where an empty one means DoModal, and
 * decides which page of a sheet redraws on apply.
 */
#include "sheet_runner.h"

namespace trevik {

namespace {

SheetRunner& runner() {
    static SheetRunner instance;
    return instance;
}

}  // namespace

void SetSheetRunner(SheetRunner r) { runner() = std::move(r); }

int RunSheet(platform::ui::PropertySheet& sheet) { return runner() ? runner()(sheet) : sheet.DoModal(); }

int SyncPageFlags(std::array<int, 10>& opened, int page, int apply, const std::function<int()>& redraw) {
    if (apply == 0) {
        if (page >= 0 && page < 10) opened[static_cast<std::size_t>(page)] = 1;
        return page;
    }
    // With pages 0 and 2 opened, applying page 0 returns 2 and applying page 2 redraws.
    int highest = -1;
    for (int i = 9; i >= 0 && highest < 0; --i)
        if (opened[static_cast<std::size_t>(i)] == 1) highest = i;
    return page == highest ? redraw() : highest;
}

}  // namespace trevik
