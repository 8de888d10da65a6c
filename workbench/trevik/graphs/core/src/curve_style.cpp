/*
 * Writes a curve's style to an archive and reads it back as one flat run of numbers. Store writes
 * no field names, so both methods have to list the same fields in the same order. A field added,
 * removed or moved in one needs the same change in the other, or the values after it land in the
 * wrong members.
 */
#include "trevik/graphs/curve_style.h"

#include "platform/archive.h"

namespace trevik {

void CurveStyle::Store(platform::Archive& a) const {
    a << connection << line_style << line_width << line_color << base_hatch << base_color << base_shown << symbol_shape
      << symbol_size << symbol_fill << symbol_color << symbol_color_as_line << drop_lines << skip_symbols
      << skip_frequency << error_bar_type << error_bar_scale << error_bar_style << error_bar_width << error_bar_color
      << error_bar_color_as_line << error_band_filled << error_band_hatch << error_band_color << limit_arg_begin
      << limit_arg_end << limit_func_begin << limit_func_end;
}

// The read calls fix the type taken from the stream, so a member whose type changes needs its call
// changed here as well.
void CurveStyle::Load(platform::Archive& a) {
    connection = a.read_int32();
    line_style = a.read_int32();
    line_width = a.read_double();
    line_color = a.read_uint32();
    base_hatch = a.read_int32();
    base_color = a.read_uint32();
    base_shown = a.read_int32();
    symbol_shape = a.read_int32();
    symbol_size = a.read_double();
    symbol_fill = a.read_int32();
    symbol_color = a.read_uint32();
    symbol_color_as_line = a.read_int32();
    drop_lines = a.read_int32();
    skip_symbols = a.read_int32();
    skip_frequency = a.read_int32();
    error_bar_type = a.read_int32();
    error_bar_scale = a.read_double();
    error_bar_style = a.read_int32();
    error_bar_width = a.read_double();
    error_bar_color = a.read_uint32();
    error_bar_color_as_line = a.read_int32();
    error_band_filled = a.read_int32();
    error_band_hatch = a.read_int32();
    error_band_color = a.read_uint32();
    limit_arg_begin = a.read_int32();
    limit_arg_end = a.read_int32();
    limit_func_begin = a.read_int32();
    limit_func_end = a.read_int32();
}

}  // namespace trevik
