/*
 * Translates between slider positions and the values they control, and between colour bytes and
 * channel values. TimeCtrlRange picks the range for a kind, which SliderPosition and SliderValue
 * then map in opposite directions.
 */
#include "trevik/scenes/time_ctrl_math.h"

#include <algorithm>
#include <cmath>

#include "fenwic/numeric.h"
#include "trevik/scenes/scene_ctrl.h"

namespace trevik {

ValueRange TimeCtrlRange(int kind, const CSceneCtrl* scene, double min, double max, ValueRange current) {
    // Adds the full width on both sides, so limits of -1 and 1 give -3 to 3.
    const auto widened = [](double lo, double hi) {
        const double w = std::fabs(hi - lo);
        return ValueRange{lo - w, hi + w};
    };
    switch (kind) {
        case 1:
            return scene != nullptr ? widened(scene->LimitLeft.ValueOr(0, -1), scene->LimitRight.ValueOr(0, 1)) : widened(-1, 1);
        case 2:
            return scene != nullptr ? widened(scene->LimitBottom.ValueOr(0, -1), scene->LimitTop.ValueOr(0, 1)) : widened(-1, 1);
        case 3:
            return scene != nullptr ? widened(scene->LimitFar.ValueOr(0, -1), scene->LimitNear.ValueOr(0, 1)) : widened(-1, 1);
        case 5: case 6: case 7: case 12: case 13: case 14: case 15: return {-1, 1};
        case 8: case 9: case 10: case 11: return {0, 1};
        case 16: return {min, max};
        default: return current;
    }
}

int SliderPosition(double a, ValueRange range, int slider_min, int slider_max) {
    const double b = range.min, c = range.max;
    // The range may run downwards, so the clamp orders its ends first; the formula below handles
    // both directions.
    if (b <= c) a = std::clamp(a, b, c);
    else a = std::clamp(a, c, b);
    double d = slider_min;
    if (b != c) d = (a - b) / (c - b) * (slider_max - slider_min) + slider_min;
    return std::clamp(fenwic::NINT(d), std::min(slider_min, slider_max), std::max(slider_min, slider_max));
}

double SliderValue(int position, ValueRange range, int slider_min, int slider_max) {
    // A slider without travel would divide by zero.
    if (slider_min == slider_max) return range.min;
    return static_cast<double>(position - slider_min) / (slider_max - slider_min) * (range.max - range.min) + range.min;
}

int ColourChannel(int kind) {
    if (kind >= 8 && kind <= 10) return kind - 8;
    if (kind >= 12 && kind <= 14) return kind - 12;
    return -1;
}

int ColourChannelByte(int kind, double v) {
    if (ColourChannel(kind) < 0) return -1;
    // Kinds 12 to 14 span -1..1 and are first brought to 0..1, so 0 becomes 0.5 and then byte 128.
    const double share = kind >= 12 ? (v + 1) / 2 : v;
    return std::clamp(fenwic::NINT(256 * share), 0, 255);
}

double ColourChannelValue(int kind, int byte, double value) {
    if (ColourChannel(kind) < 0) return value;
    // Byte 255 counts as 256 so that the top position gives exactly 1.
    const double fraction = (byte >= 255 ? 256 : byte) / 256.0;
    return kind >= 12 ? 2 * fraction - 1 : fraction;
}

}  // namespace trevik
