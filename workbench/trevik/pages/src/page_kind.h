#pragma once
// How plot pages join the workbench: the window kind that creates, stores,
// loads and receives pages and passes them their explorer events, the
// region kinds of the pages (text and shapes; graphs register their own),
// and the page menus shown in the main window while a page is active.

namespace trevik {

void RegisterPlotPages();

}  // namespace trevik
