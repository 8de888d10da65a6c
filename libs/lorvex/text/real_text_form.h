#pragma once
// Internal helpers shared by the number/text conversions.

#include <cstddef>
#include <string>

namespace lorvex::detail {

enum class ZeroTrim { keep, trim };

// Six decimals ("%lf" in the classic locale), trailing zeros optionally
// removed.  A non-zero value that this form would carry to less than about
// five significant digits takes the exponent form "d.ddde-XX" with up to
// fifteen significant digits (trailing zeros of the mantissa removed down to
// one decimal), so a small tolerance such as 1e-7 never comes back as 0.
std::string real_text(double value, ZeroTrim trim);

// Throws std::out_of_range unless first > last (an empty range) or
// 0 <= first <= last < size.
void check_index_range(std::size_t size, int first, int last, const char* routine);

}  // namespace lorvex::detail
