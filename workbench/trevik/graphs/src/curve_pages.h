#pragma once
// The "Curve Properties" sheet: the General page (the bound columns), and
// the Lines, Symbols, Error Bars and Limits pages.

namespace trevik {

class CCurveWnd;

void RunCurveSheet(CCurveWnd& curve);

}  // namespace trevik
