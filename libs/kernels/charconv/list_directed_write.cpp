#include "kernels/list_directed.h"

#include "kernels/fortran_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kernels {

namespace {

using u128 = unsigned __int128;

constexpr u128 pow10_128(int n) {
    u128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Scale exponents p for which |v| x 10**p is formed exactly: 5**p takes
// three 64-bit words up to p = 80 (5**80 < 2**186), so a 53-bit significand
// times 5**p fits four; 10**21 divides the whole numbers below 2**128.
constexpr int kMaxScale = 80;
constexpr int kMinScale = -21;
constexpr int kTwoWordScale = 55;  // 5**55 < 2**128

using Words3 = std::array<std::uint64_t, 3>;

constexpr std::array<Words3, kMaxScale + 1> pow5_table() {
    std::array<Words3, kMaxScale + 1> t{};
    Words3 x{1, 0, 0};
    for (int p = 0; p <= kMaxScale; ++p) {
        t[static_cast<std::size_t>(p)] = x;
        u128 carry = 0;
        for (std::uint64_t& w : x) {
            const u128 y = static_cast<u128>(w) * 5 + carry;
            w = static_cast<std::uint64_t>(y);
            carry = y >> 64;
        }
    }
    return t;
}

// floor(m x 2**e x 10**p) for a significand m < 2**53, when it is exact and
// below 2**128 (else false).
inline bool scaled_floor(std::uint64_t m, int e, int p, u128& out) {
    if (p > kMaxScale || p < kMinScale) return false;
    if (p < 0) {
        if (e < 0 || e > 74) return false;  // m x 2**e must stay below 2**128
        out = (static_cast<u128>(m) << e) / pow10_128(-p);
        return true;
    }
    static constexpr auto pow5 = pow5_table();
    // x = m x 5**p in four words, lowest first; 10**p = 5**p x 2**p.
    std::array<std::uint64_t, 4> x{};
    u128 carry = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const u128 y = static_cast<u128>(m) * pow5[static_cast<std::size_t>(p)][i] + carry;
        x[i] = static_cast<std::uint64_t>(y);
        carry = y >> 64;
    }
    x[3] = static_cast<std::uint64_t>(carry);
    const int shift = e + p;
    if (shift >= 0) {
        if (x[3] != 0 || x[2] != 0 || shift >= 128) return false;
        const u128 low = (static_cast<u128>(x[1]) << 64) | x[0];
        if (shift > 0 && (low >> (128 - shift)) != 0) return false;
        out = low << shift;
        return true;
    }
    const int drop = -shift;
    if (drop >= 256) {
        out = 0;
        return true;
    }
    // The words from bit `drop` upwards: the part above 128 bits must be empty.
    const int word = drop / 64, bit = drop % 64;
    std::array<std::uint64_t, 4> y{};
    for (int i = 0; i + word < 4; ++i) {
        const std::uint64_t lo = x[static_cast<std::size_t>(i + word)] >> bit;
        const std::uint64_t hi =
            bit != 0 && i + word + 1 < 4 ? x[static_cast<std::size_t>(i + word + 1)] << (64 - bit) : 0;
        y[static_cast<std::size_t>(i)] = lo | hi;
    }
    if (y[2] != 0 || y[3] != 0) return false;
    out = (static_cast<u128>(y[1]) << 64) | y[0];
    return true;
}

// The eight digits of x < 10**8, leading zeros included, as the bytes of
// one word in text order: the halves, their pairs and their digits split
// side by side in the lanes of the word (every lane's product stays inside
// its lane, and the multiply-shifts are the exact quotients by 100 and 10
// for the lane values they see).
inline void eight_digits(std::uint32_t x, char* out) {
    std::uint64_t v = (x / 10000u) | (static_cast<std::uint64_t>(x % 10000u) << 32);
    const std::uint64_t hundreds = ((v * 10486u) >> 20) & 0x0000007F0000007Full;
    v = hundreds | ((v - hundreds * 100u) << 16);
    const std::uint64_t tens = ((v * 103u) >> 10) & 0x000F000F000F000Full;
    v = tens | ((v - tens * 10u) << 8);
    v += 0x3030303030303030ull;
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(out, &v, 8);
}

// The 17 digits of q < 10**17, leading zeros included.
inline void seventeen_digits(std::uint64_t q, char* out) {
    const std::uint64_t rest = q % 10000000000000000u;
    out[0] = static_cast<char>('0' + q / 10000000000000000u);
    eight_digits(static_cast<std::uint32_t>(rest / 100000000u), out + 1);
    eight_digits(static_cast<std::uint32_t>(rest % 100000000u), out + 9);
}

// The first 18 digits of a finite, normal, non-zero |v|, cut (not rounded)
// from its exact expansion, as an integer, and the exponent k of
// 0.d1d2... x 10**k.  False outside the range the exact scaling covers
// (below about 1e-63, from 2**128) and for subnormals.
bool leading_18(double v, std::uint64_t& digits, int& k) {
    const auto bits = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63);
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0 || biased == 0x7ff) return false;  // subnormals take the general editing
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = biased - 1075;  // |v| = m x 2**e
    const int b = biased - 1023;  // 2**b <= |v| < 2**(b+1)
    // floor(b log10 2), near enough: the loops below mend a miss by one.
    int p = 17 - ((b * 78913) >> 18);
    static constexpr u128 low = pow10_128(17);
    static constexpr auto high = static_cast<std::uint64_t>(pow10_128(18));
    // The values of a data file (about 1e-38 to 1e17): 5**p fits two words
    // and m x 5**p three, of which the cut keeps the lowest two or fewer.
    static constexpr auto pow5 = pow5_table();
    static_assert(pow5[kTwoWordScale][2] == 0 && pow5[kTwoWordScale + 1][2] != 0);
    const int drop = -(e + p);
    if (p >= 0 && p <= kTwoWordScale && drop > 0 && drop < 192) {
        const auto& f = pow5[static_cast<std::size_t>(p)];
        const u128 lo = static_cast<u128>(m) * f[0];
        const u128 hi = static_cast<u128>(m) * f[1] + (lo >> 64);  // m x 5**p = hi x 2**64 + low word of lo
        u128 n = 0;
        bool exact = true;
        if (drop >= 64) {
            n = hi >> (drop - 64);
        } else {
            exact = (hi >> (64 + drop)) == 0;  // no bit of hi shifted out at the top
            n = (hi << (64 - drop)) | (static_cast<std::uint64_t>(lo) >> drop);
        }
        if (exact && n >= low && (n >> 64) == 0) {
            auto w = static_cast<std::uint64_t>(n);
            if (w >= high) {
                w /= 10;
                --p;
            }
            if (w < high) {
                digits = w;
                k = 18 - p;
                return true;
            }
        }
    }
    u128 n = 0;
    if (!scaled_floor(m, e, p, n)) return false;
    while (n < low) {
        if (!scaled_floor(m, e, ++p, n)) return false;
    }
    // The floor of a floor is still the exact cut; the division in 64 bits
    // where the value allows (the scale estimate leaves it below 2e18).
    while ((n >> 64) != 0) {
        n /= 10;
        --p;
    }
    auto w = static_cast<std::uint64_t>(n);
    while (w >= high) {
        w /= 10;
        --p;
    }
    digits = w;
    k = 18 - p;  // |v| = d1.d2... x 10**(17 - p)
    return true;
}

// The first 18 digits by a conversion to 21 correctly rounded digits: they
// equal the exact expansion's unless the last three are zeros (a carry may
// have come through them); those values take the general editing, whole
// numbers excepted.  The path for values outside the exact scaling.
bool leading_18_by_conversion(double v, std::uint64_t& digits, int& k) {
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific, 20);
    if (ec != std::errc() || end - text < 26 || text[1] != '.' || text[22] != 'e') return false;
    // Whole numbers below 1e16 have at most 16 digits, all exact in the
    // conversion: their trailing zeros are the expansion's own.
    const bool whole = std::fabs(v) < 1e16 && v == std::trunc(v);
    if (text[19] == '0' && text[20] == '0' && text[21] == '0' && !whole) return false;
    digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 19; ++i) digits = 10 * digits + static_cast<std::uint64_t>(text[i] - '0');
    int e = 0;
    std::from_chars(text + 23 + (text[23] == '+' ? 1 : 0), end, e);
    k = e + 1;  // d.ddd x 10**e == 0.dddd x 10**(e+1)
    return true;
}

// G25.17 of a finite non-zero value, written straight into its blank
// 25-character field: the files of a run hold tens of thousands of them.  The value
// rounded to 17 significant digits is 0.d1..d17 x 10**k; 0 <= k <= 17 takes
// the fixed form F21.(17-k) and four blanks, any other k the form
// 0.d1..d17E+kk (three exponent digits without the E past 99).  Rounding the
// value to 17 - k decimals for the fixed form gives the same digits: when
// the rounding carried into a new leading place, both roundings carry.
// The 17 digits come from the exact expansion's first 18, the 18th rounding
// half away from zero as the general editing does.
bool g25_17(double v, char* field) {
    std::uint64_t digits = 0;
    int k = 0;
    if (!leading_18(v, digits, k) && !leading_18_by_conversion(v, digits, k)) return false;
    std::uint64_t q = digits / 10 + (digits % 10 >= 5 ? 1 : 0);
    if (q == 100000000000000000u) {  // the rounding carried into a new leading digit
        q = 10000000000000000u;
        ++k;
    }
    // Both forms at fixed places: the fixed form ends in column 21 (17
    // digits and the point, a leading "0" when k is 0), the exponent form
    // is "0." at columns 3-4, the digits, and four characters of exponent.
    // The field comes blank.
    if (k >= 0 && k <= 17) {
        char* at = field + 3;
        if (k == 0) *--at = '0';
        if (v < 0) at[-1] = '-';
        char d[17];
        seventeen_digits(q, d);
        std::memcpy(field + 3, d, static_cast<std::size_t>(k));
        field[3 + k] = '.';
        std::memcpy(field + 4 + k, d + k, static_cast<std::size_t>(17 - k));
        return true;
    }
    if (v < 0) field[1] = '-';
    field[2] = '0';
    field[3] = '.';
    seventeen_digits(q, field + 4);
    const int magnitude = std::abs(k);
    char* x = field + 21;
    if (magnitude <= 99) {
        *x++ = 'E';
        *x++ = k < 0 ? '-' : '+';
    } else {
        *x++ = k < 0 ? '-' : '+';
        *x++ = static_cast<char>('0' + magnitude / 100);
    }
    x[0] = static_cast<char>('0' + magnitude / 10 % 10);
    x[1] = static_cast<char>('0' + magnitude % 10);
    return true;
}

constexpr std::string_view kZero = "   0.0000000000000000    ";

// The real form into a blank field of 25 characters, where the direct
// editing covers the value.  Zeros of either sign print as the fixed zero:
// the files hold many.
bool put_real(double value, char* field) {
    if (value == 0.0) {
        std::memcpy(field, kZero.data(), kZero.size());
        return true;
    }
    return std::isfinite(value) && g25_17(value, field);
}

}  // namespace

std::string list_directed_int(long long value) { return format_I(value, 12); }

std::string list_directed_real(double value) {
    std::string out;
    append_list_directed_real(out, value);
    return out;
}

void append_list_directed_real(std::string& out, double value) {
    const std::size_t at = out.size();
    out.append(25, ' ');
    if (put_real(value, out.data() + at)) return;
    out.resize(at);
    out += format_G(value, 25, 17);
}

std::string list_directed_complex(std::complex<double> value) {
    std::string out;
    append_list_directed_complex(out, value);
    return out;
}

void append_list_directed_complex(std::string& out, std::complex<double> value) {
    // "(" at 0, the parts at 1 and 27, "," at 26, ")" at 52.
    const std::size_t at = out.size();
    out.append(53, ' ');
    char* field = out.data() + at;
    field[0] = '(';
    field[26] = ',';
    field[52] = ')';
    if (put_real(value.real(), field + 1) && put_real(value.imag(), field + 27)) return;
    out.resize(at);
    out += '(';
    append_list_directed_real(out, value.real());
    out += ',';
    append_list_directed_real(out, value.imag());
    out += ')';
}

}  // namespace kernels
