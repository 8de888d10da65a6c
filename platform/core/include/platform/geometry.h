#pragma once
// Integer rectangles and points in place of the framework's CRect and CPoint
// (device or logical units; y grows downward).  Plain values: no
// normalisation happens behind the caller's back.

#include <initializer_list>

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

// The largest coordinate a rectangle read from outside (a file, a record)
// may have, far beyond any screen or page: whatever measures, centres,
// scales or shifts a rectangle works on its corners in int, and within
// this range every side, sum of two corners and shift by a side fits.
inline constexpr int kLargestStoredCoordinate = 1 << 28;

constexpr bool RectInStoredRange(const CRect& rect) noexcept {
    for (const int c : {rect.left, rect.top, rect.right, rect.bottom})
        if (c < -kLargestStoredCoordinate || c > kLargestStoredCoordinate) return false;
    return true;
}

}  // namespace platform
