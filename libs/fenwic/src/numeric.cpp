#include "fenwic/numeric.h"

#include <array>
#include <charconv>
#include <string_view>
#include <cmath>
#include <limits>

namespace fenwic {

int NINT(double x) {
    if (std::isnan(x)) return 0;
    constexpr double int_max = std::numeric_limits<int>::max();
    constexpr double int_min = std::numeric_limits<int>::min();
    double r = std::trunc(x);
    if (x - r > 0.5 && x > 0) r += 1.0;
    if (x - r < -0.5 && x < 0) r -= 1.0;
    if (r >= int_max) return std::numeric_limits<int>::max();
    if (r <= int_min) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int NMAX(int a, int b) { return a >= b ? a : b; }
int NMIN(int a, int b) { return a <= b ? a : b; }
double DMAX(double a, double b) { return b > a ? b : a; }
double DMIN(double a, double b) { return a > b ? b : a; }

void RepresentNumber(double x, int lo, int hi, int* digits) {
    double v = std::fabs(x);
    double p = std::pow(10.0, hi);
    for (int k = hi; k >= lo; --k) {
        int d = 9;
        while (d > 0 && !(v >= d * p)) --d;
        digits[k - lo] = d;
        v -= d * p;
        p /= 10.0;
    }
}

double DigitizeNumber(int lo, int hi, const int* digits) {
    double p = std::pow(10.0, hi);
    double s = 0.0;
    // Summed from the top place down with p divided by 10 each time: the
    // order fixes the last bits of the result, which stored data relies on.
    for (int k = hi; k >= lo; --k) {
        s += digits[k - lo] * p;
        p /= 10.0;
    }
    return s;
}

namespace {

constexpr int kRoundLo = -15;
constexpr int kRoundHi = 15;
using RoundDigits = std::array<int, kRoundHi - kRoundLo + 1>;

// The decimal digits of |x| on the places 10^-15..10^15, taken from the
// shortest decimal text that reads back as x.  Digits of the binary value
// itself would turn 0.35 (0.34999999999999997...) into a long run of nines;
// the text gives the number the user wrote.  Like RepresentNumber, a
// magnitude of 10^16 or more saturates (all nines) and NaN has no digits.
RoundDigits decimal_digits(double x) {
    RoundDigits digits{};
    x = std::fabs(x);
    if (std::isnan(x)) return digits;
    if (x >= 1e16) {
        digits.fill(9);
        return digits;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
    const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t e = written.find('e');
    int exponent = 0;
    std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(),
                    exponent);
    int place = exponent;
    for (std::size_t i = 0; i < e; ++i) {
        if (written[i] == '.') continue;
        if (place >= kRoundLo && place <= kRoundHi) digits[place - kRoundLo] = written[i] - '0';
        --place;
    }
    return digits;
}

}  // namespace

double RoundNumber(double a, double b) {
    RoundDigits A = decimal_digits(a);
    const RoundDigits B = decimal_digits(b);

    int P = kRoundHi;
    while (P >= kRoundLo && B[P - kRoundLo] == 0) --P;
    // Without a leading place in b, a is only cut to 15 decimals.
    if (P > kRoundLo) {
        const int L = P - 1;  // the highest place that is cleared
        const bool round_up = A[L - kRoundLo] >= 5;
        for (int k = kRoundLo; k <= L; ++k) A[k - kRoundLo] = 0;
        if (round_up) {
            int j = P;
            while (j <= kRoundHi && A[j - kRoundLo] == 9) A[j++ - kRoundLo] = 0;
            if (j <= kRoundHi) ++A[j - kRoundLo];  // a carry past 10^15 is lost
        }
    }
    const double r = DigitizeNumber(kRoundLo, kRoundHi, A.data());
    return a < 0 ? -r : r;
}

namespace {

// Steps 2 to 5 shared by FindOptimalStep and FindOptimalTicks: the ends
// rounded to the step's leading place, then moved inside [from, to].
void place_ticks(double from, double to, double s, double& f, double& g) {
    // An end within 1e-10 of its rounded tick is the tick; on a step below 1
    // the closeness scales with the step, or every tick of a scale of 1e-8
    // would be "close" to its end.
    const double close = 1e-10 * std::fmin(1.0, std::fabs(s));
    f = RoundNumber(from, s);
    if (std::fabs(f - from) < close) f = from;
    g = RoundNumber(to, s);
    if (std::fabs(g - to) < close) g = to;
    for (int i = 0; i < 100 && ((s > 0 && f < from) || (s < 0 && f > from)); ++i) f += s;
    for (int i = 0; i < 100 && ((s > 0 && g > to) || (s < 0 && g < to)); ++i) g -= s;
}

}  // namespace

int FindOptimalStep(double from, double to, int count, double* step, double* first, double* last) {
    if (count < 1) {
        *step = 0.0;
        *first = from;
        *last = to;
        return 0;
    }
    const double d = (to - from) / count;
    const double s = RoundNumber(d, d);
    double f = 0.0;
    double g = 0.0;
    place_ticks(from, to, s, f, g);
    *step = s;
    *first = f;
    *last = g;
    return 1;
}

int FindOptimalTicks(double from, double to, double step, int* count, double* first, double* last) {
    double f = 0.0;
    double g = 0.0;
    place_ticks(from, to, step, f, g);
    const int n = NINT(std::fabs((g - f) / step));
    *count = n == 0 ? 1 : n;
    *first = f;
    *last = g;
    return 1;
}

namespace {

// A 1-2-5 step as its digit and power of ten.
struct StepDigits {
    double digit = 0;  // 1, 2 or 5, with the step's sign
    int power = 0;
};

StepDigits step_digits(double step) {
    StepDigits d;
    if (!(step != 0.0) || !std::isfinite(step)) return d;
    const double size = std::fabs(step);
    d.power = static_cast<int>(std::floor(std::log10(size)));
    double digit = size / std::pow(10.0, d.power);
    // log10 may land one power off near a power of ten.
    if (digit >= 9.5) {
        ++d.power;
        digit /= 10.0;
    } else if (digit < 0.95) {
        --d.power;
        digit *= 10.0;
    }
    d.digit = std::copysign(std::round(digit), step);
    return d;
}

// k x digit x 10^power in one rounding: the product of two whole numbers
// is exact, and one multiplication or division by an exact power of ten
// rounds once.
double scaled(double k, const StepDigits& d) {
    const double whole = k * d.digit;
    if (d.power >= 0) return whole * std::pow(10.0, d.power);
    if (d.power >= -22) return whole / std::pow(10.0, -d.power);  // 10^22 is the largest exact power
    return whole / 1e22 / std::pow(10.0, -d.power - 22);
}

}  // namespace

double RoundStep(double from, double to, int count) {
    const double span = to - from;
    if (count < 1 || !std::isfinite(span) || span == 0.0) return 0.0;
    const double wanted = std::fabs(span) / count;
    if (!(wanted > 0.0) || !std::isfinite(wanted)) return 0.0;
    int power = static_cast<int>(std::floor(std::log10(wanted)));
    double step = 0.0;
    // The candidates of two decades: the first at least `wanted` (with a
    // margin of rounding noise, so that 9.7e-5 / 10 takes 1e-5) wins.
    for (int p = power - 1; p <= power + 1 && step == 0.0; ++p)
        for (double digit : {1.0, 2.0, 5.0}) {
            const double candidate = scaled(1.0, StepDigits{digit, p});
            if (candidate >= wanted * (1.0 - 1e-9)) {
                step = candidate;
                break;
            }
        }
    if (step == 0.0) step = scaled(1.0, StepDigits{1.0, power + 2});
    return span < 0 ? -step : step;
}

double StepMultiple(double k, double step) {
    const StepDigits d = step_digits(step);
    // A step of more digits is multiplied as it is.
    if (d.digit == 0.0 || std::fabs(scaled(1.0, d) - step) > 1e-12 * std::fabs(step)) return k * step + 0.0;
    return scaled(k, d) + 0.0;  // + 0.0: no "-0" label
}

int FindRoundStep(double from, double to, int count, double* step, double* first, double* last) {
    const double s = RoundStep(from, to, count);
    if (s == 0.0) {
        *step = 0.0;
        *first = from;
        *last = to;
        return 0;
    }
    // Multiples inside the range, an end within rounding noise of one
    // counting as that multiple.
    const double low = std::fmin(from, to), high = std::fmax(from, to), size = std::fabs(s);
    // Such a multiple is the end itself, so that the tick lies on the axis
    // (1e-18 .. 1e-7 ticks from 1e-18, which reads 0, not from 0 below it).
    const double k_low = std::ceil(low / size - 1e-9), k_high = std::floor(high / size + 1e-9);
    const double a = std::fmax(StepMultiple(k_low, size), low), b = std::fmin(StepMultiple(k_high, size), high);
    *step = s;
    *first = s > 0 ? a : b;
    *last = s > 0 ? b : a;
    return 1;
}

int RoundScaleOutward(double* low, double* high, int count, double* step) {
    const double s = RoundStep(*low, *high, count);
    if (s == 0.0) return 0;
    const bool rising = *high >= *low;
    const double a = std::fmin(*low, *high), b = std::fmax(*low, *high);
    // Rounding outward may add an interval past `count`; a step one size
    // larger then keeps the count.
    double size = std::fabs(s);
    double k_a = std::floor(a / size + 1e-9), k_b = std::ceil(b / size - 1e-9);
    if (k_b - k_a > count) {
        const StepDigits d = step_digits(size);
        const double next = d.digit == 1.0 ? 2.0 : d.digit == 2.0 ? 5.0 : 1.0;
        size = scaled(1.0, StepDigits{next, next == 1.0 ? d.power + 1 : d.power});
        k_a = std::floor(a / size + 1e-9);
        k_b = std::ceil(b / size - 1e-9);
    }
    const double from = StepMultiple(k_a, size), to = StepMultiple(k_b, size);
    *low = rising ? from : to;
    *high = rising ? to : from;
    *step = rising ? size : -size;
    return 1;
}

void DividePageIntoRegions(CRect page, int count, int mode, CRect* regions) {
    if (count < 1) return;
    const double W = page.right - page.left;
    const double H = page.bottom - page.top;
    int columns = W >= H ? count : 1;
    int rows = W >= H ? 1 : count;
    if (mode == 1) {
        auto badness = [&](int c, int r) {
            const double q = (W / H) * r / c;
            return std::fabs(std::fmax(q, 1.0 / q) - 1.0);
        };
        double best = badness(columns, rows);
        for (int c = 1; c <= count; ++c) {
            for (int r = 1; r <= count; ++r) {
                if (c * r != count) continue;
                const double candidate = badness(c, r);
                if (candidate < best) {
                    best = candidate;
                    columns = c;
                    rows = r;
                }
            }
        }
    }
    for (int a = 1; a <= columns; ++a) {
        for (int b = 1; b <= rows; ++b) {
            CRect& region = regions[(a - 1) * rows + (b - 1)];
            region.left = page.left + NINT((a - 1) * W / columns);
            region.top = page.top + NINT((b - 1) * H / rows);
            region.right = page.left + NINT(a * W / columns);
            region.bottom = page.top + NINT(b * H / rows);
        }
    }
}

CPoint MovePointAccordingToTracker(CPoint point, CRect from, CRect to) {
    const int from_width = from.right - from.left;
    const int from_height = from.bottom - from.top;
    const double tx = from_width == 0 ? 0.0 : static_cast<double>(point.x - from.left) / from_width;
    const double ty = from_height == 0 ? 0.0 : static_cast<double>(point.y - from.top) / from_height;
    return CPoint{to.left + NINT(tx * (to.right - to.left)), to.top + NINT(ty * (to.bottom - to.top))};
}

}  // namespace fenwic
