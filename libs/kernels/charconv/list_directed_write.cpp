#include "kernels/list_directed.h"

#include "kernels/fortran_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kernels {

namespace {

// G25.17 of a finite non-zero value, written straight into its field: the
// files of a run hold tens of thousands of them.  The value rounded to 17
// significant digits is 0.d1..d17 x 10**k; 0 <= k <= 17 takes the fixed form
// F21.(17-k) and four blanks, any other k the form 0.d1..d17E+kk (three
// exponent digits without the E past 99).  Rounding the value to 17 - k
// decimals for the fixed form gives the same digits: when the rounding
// carried into a new leading place, both roundings carry.
//
// The digits: a correctly rounded conversion to 21 digits has its first 18
// equal to the exact expansion's unless its last three are zeros (a carry
// may have come through them); those values take the general editing,
// whole numbers excepted.  The
// 18th digit then rounds half away from zero, as the general editing does
// on the exact expansion.
bool g25_17(double v, std::string& out) {
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific, 20);
    if (ec != std::errc() || end - text < 26 || text[1] != '.' || text[22] != 'e') return false;
    // Whole numbers below 1e16 have at most 16 digits, all exact in the
    // conversion: their trailing zeros are the expansion's own.
    const bool whole = std::fabs(v) < 1e16 && v == std::trunc(v);
    if (text[19] == '0' && text[20] == '0' && text[21] == '0' && !whole) return false;
    char d[18];
    d[0] = text[0];
    std::memcpy(d + 1, text + 2, 17);
    int e = 0;
    std::from_chars(text + 23 + (text[23] == '+' ? 1 : 0), end, e);
    int k = e + 1;  // d.ddd x 10**e == 0.dddd x 10**(e+1)
    if (d[17] >= '5') {
        int i = 16;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i >= 0) {
            ++d[i];
        } else {
            d[0] = '1';
            ++k;
        }
    }
    char body[32];
    int n = 0;
    if (v < 0) body[n++] = '-';
    out.assign(25, ' ');
    if (k >= 0 && k <= 17) {
        if (k == 0) body[n++] = '0';
        for (int i = 0; i < k; ++i) body[n++] = d[i];
        body[n++] = '.';
        for (int i = k; i < 17; ++i) body[n++] = d[i];
        std::memcpy(out.data() + (21 - n), body, static_cast<std::size_t>(n));
        return true;
    }
    body[n++] = '0';
    body[n++] = '.';
    for (int i = 0; i < 17; ++i) body[n++] = d[i];
    const int magnitude = std::abs(k);
    if (magnitude <= 99) body[n++] = 'E';
    body[n++] = k < 0 ? '-' : '+';
    if (magnitude > 99) body[n++] = static_cast<char>('0' + magnitude / 100);
    body[n++] = static_cast<char>('0' + magnitude / 10 % 10);
    body[n++] = static_cast<char>('0' + magnitude % 10);
    std::memcpy(out.data() + (25 - n), body, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::string list_directed_int(long long value) { return format_I(value, 12); }

std::string list_directed_real(double value) {
    // Zeros of either sign print as the fixed zero: the files hold many.
    if (value == 0.0) return "   0.0000000000000000    ";
    std::string out;
    if (std::isfinite(value) && g25_17(value, out)) return out;
    return format_G(value, 25, 17);
}

std::string list_directed_complex(std::complex<double> value) {
    return '(' + list_directed_real(value.real()) + ',' + list_directed_real(value.imag()) + ')';
}

}  // namespace kernels
