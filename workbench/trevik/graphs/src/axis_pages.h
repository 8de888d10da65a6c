#pragma once
// The property sheets of axes: "Axis Properties", "Polar Axis Properties"
// and "Radial Axis Properties", each of a Type, Scale, Ticks, Labels and
// Grid page.  Pages work on copies of the axis's fields and write them back
// on Apply and OK; the last page opened redraws the graph once.

namespace trevik {

class CAxisWnd;

// Runs the sheet of the axis's kind modally.
void RunAxisSheet(CAxisWnd& axis);

}  // namespace trevik
