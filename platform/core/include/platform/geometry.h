#pragma once
// Integer rectangles and points in place of the framework's CRect and CPoint
// (device or logical units; y grows downward).  Plain values: no
// normalisation happens behind the caller's back.

namespace platform {

struct CPoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const CPoint&, const CPoint&) = default;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }

    friend bool operator==(const CRect&, const CRect&) = default;
};

}  // namespace platform
