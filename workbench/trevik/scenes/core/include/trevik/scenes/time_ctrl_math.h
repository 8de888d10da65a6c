#pragma once
// The arithmetic of a time function bound to a property page's controls:
// the value range a control kind maps onto its slider, the slider position
// of a value and back, and the colour byte a value shows in a colour list.
//
// Kinds: 1, 2, 3 the scene's x, y, z extent widened by its own length on
// each side; 5 to 7 and 12 to 15 from -1 to 1; 8 to 11 from 0 to 1; 16 the
// given range.  8, 9, 10 show red, green, blue as value x 256; 12, 13, 14
// as (value + 1) / 2 x 256.

namespace trevik {

class CSceneCtrl;

struct ValueRange {
    double min = 0, max = 1;
};

// The range of a kind; kind 4 and unknown kinds keep `current`.
ValueRange TimeCtrlRange(int kind, const CSceneCtrl* scene, double min, double max, ValueRange current);
// The slider position of a value (clamped into the range, whose ends may
// come in either order); the slider minimum when the ends are equal.
int SliderPosition(double value, ValueRange range, int slider_min, int slider_max);
double SliderValue(int position, ValueRange range, int slider_min, int slider_max);
// The channel a value shows (0..255) for kinds 8 to 10 and 12 to 14, -1 for
// other kinds.
int ColourChannelByte(int kind, double value);
// The value a picked channel byte gives (255 counts as 256); the value
// unchanged for kinds without a channel.
double ColourChannelValue(int kind, int byte, double value);
// 0, 1, 2 for red, green, blue of a kind with a channel, -1 otherwise.
int ColourChannel(int kind);

}  // namespace trevik
