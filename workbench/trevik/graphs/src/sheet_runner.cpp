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

}  // namespace trevik
