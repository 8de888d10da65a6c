#pragma once
// How a curve is drawn: its connection, line and area under it, symbols,
// error bars and the limits of its drawing, as the curve pages edit them
// and the curve record stores them (28 fields; the symbol size before the
// symbol fill).

#include <cstdint>

namespace platform {
class Archive;
}

namespace trevik {

enum Connection : int { kNotConnected = 0, kStraightLines = 1, kSpline = 2, kStep = 3, kHistogram = 4 };
enum SymbolShape : int {
    kNoSymbol = 0,
    kSquare = 1,
    kCircle = 2,
    kUpTriangle = 3,
    kDownTriangle = 4,
    kRhomb = 5,
    kCross = 6,
    kDiagonalCross = 7,
    kStar = 8
};
enum SymbolFill : int { kHollowSymbol = 0, kFilledSymbol = 1, kOpenSymbol = 2 };
enum ErrorBarType : int { kNoErrorBars = 0, kErrorBars = 1, kErrorBand = 2 };

struct CurveStyle {
    std::int32_t connection = kStraightLines;
    std::int32_t line_style = 0;
    double line_width = 0.5;
    std::uint32_t line_color = 0;
    std::int32_t base_hatch = -999;
    std::uint32_t base_color = 0xFFFFFF;
    std::int32_t base_shown = 0;
    std::int32_t symbol_shape = kNoSymbol;
    double symbol_size = 12.0;  // points, centre to edge
    std::int32_t symbol_fill = kOpenSymbol;
    std::uint32_t symbol_color = 0;
    std::int32_t symbol_color_as_line = 1;
    std::int32_t drop_lines = 0;
    std::int32_t skip_symbols = 0;
    std::int32_t skip_frequency = 0;
    std::int32_t error_bar_type = kNoErrorBars;
    double error_bar_scale = 1.0;
    std::int32_t error_bar_style = 0;
    double error_bar_width = 0.5;
    std::uint32_t error_bar_color = 0;
    std::int32_t error_bar_color_as_line = 1;
    std::int32_t error_band_filled = 0;
    std::int32_t error_band_hatch = -999;
    std::uint32_t error_band_color = 0xFFFFFF;
    std::int32_t limit_arg_begin = 0, limit_arg_end = 0, limit_func_begin = 0, limit_func_end = 0;

    void Store(platform::Archive& archive) const;
    void Load(platform::Archive& archive);
    bool operator==(const CurveStyle&) const = default;
};

inline constexpr std::uint64_t kCurveStyleBytes = 24 * 4 + 4 * 8;

}  // namespace trevik
