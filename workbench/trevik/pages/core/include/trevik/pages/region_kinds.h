#pragma once
// Codes shared by the page editor and its regions: region kinds and
// states, pen styles and hatch codes, as the page records store them.

#include <cstdint>

namespace trevik {

enum RegionKind : int {
    kRegionGraph = 1,
    kRegionPolarGraph = 2,
    kRegionText = 11,
    kRegionRect = 12,
    kRegionEllipse = 13,
    kRegionLine = 14,
    kRegionBezier = 15,
    kRegionBitmap = 16,
};
inline constexpr int kLastRegionKind = 16;
bool IsRegionKind(int kind);

enum RegionState : int { kHidden = 1, kShown = 2, kSelected = 3, kGroupMember = 4, kDominant = 5 };

// Pen styles (the line-style lists' codes).
enum PenStyle : int {
    kPenSolid = 0,
    kPenDash = 1,
    kPenDot = 2,
    kPenDashDot = 3,
    kPenDashDotDot = 4,
    kPenNull = 5,
    kPenInsideFrame = 6
};
// Hatch codes of fills; kSolidFill is no hatch.
inline constexpr int kSolidFill = -999;
enum HatchStyle : int { kHatchHorizontal = 0, kHatchVertical = 1, kHatchFDiagonal = 2, kHatchBDiagonal = 3, kHatchCross = 4, kHatchDiagCross = 5 };

// Colours are 0x00BBGGRR.
constexpr std::uint32_t RGB(int r, int g, int b) {
    return static_cast<std::uint32_t>(r & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           (static_cast<std::uint32_t>(b & 0xFF) << 16);
}
inline constexpr std::uint32_t kWhite = RGB(255, 255, 255);

}  // namespace trevik
