#pragma once
// Form windows, fits windows and the fit records of data connections join
// the workbench shell here.

namespace trevik {

void RegisterFitsWindows();

}  // namespace trevik
