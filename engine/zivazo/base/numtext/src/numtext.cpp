/*
 * Turns integers, reals and complex numbers into fixed-column text. The two short real forms pass
 * through banded, which applies the zero threshold, formats the magnitude alone and then lets
 * place_sign add the sign; the complex forms join two such texts. The routines that fill a
 * caller's string blank its first N columns, write from column 1 and report the used length in
 * LEN. Nothing is kept between calls; the band tables are the only shared data, and they are
 * constant.
 */
#include "numtext/numtext.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace zivazo {

namespace {

using kernels::format_F;
using kernels::format_G;

// Grows the text to n columns but does not shorten it, so characters beyond n survive. With n <= 0
// the text is left as it was.
void blank(std::string& text, int n) {
    if (n <= 0) return;
    if (static_cast<int>(text.size()) < n) text.resize(static_cast<std::size_t>(n), ' ');
    std::fill(text.begin(), text.begin() + n, ' ');
}

int last_nonblank(const std::string& text, int n) {
    for (int i = std::min<int>(n, static_cast<int>(text.size())); i >= 1; --i)
        if (text[static_cast<std::size_t>(i - 1)] != ' ') return i;
    return 0;
}

int digit_count(long long v) {
    int d = 1;
    while (v >= 10) {
        v /= 10;
        ++d;
    }
    return d;
}

// The engine's sign placement: the sign goes right before the number, after
// a zero digit is put before a leading point.  Returns false when the text
// has no leading blank to hold the sign.
bool place_sign(std::string& t, char sign) {
    // The size test protects the reads up to t[3]. On false the text is still unchanged, so a
    // caller can format the value another way.
    if (t.size() < 4 || t[0] != ' ') return false;
    if (t[1] != ' ') {
        t[0] = sign;
    } else if (t[2] == '.') {
        t[1] = '0';
        t[0] = sign;
    } else if (t[2] == ' ' && t[3] == '.') {
        t[2] = '0';
        t[1] = sign;
    } else {
        t[1] = sign;  // the number starts in column 3, as exponent forms do
    }
    return true;
}

// A table must list its bands by rising upper bound, because banded takes the first one that holds
// the value.
struct Band {
    double upper;  // inclusive
    int decimals;
};

// Formatting the magnitude leaves the sign column to place_sign. For X = -999.99999 the third long
// band gives " 999.99999", and the minus then replaces the blank. A NaN fails each comparison and
// ends in the G form.
std::string banded(double X, double EPS, int width, double lower, const Band* bands, int nbands,
                   int g_digits, std::string_view zero_text) {
    double a = std::fabs(X);
    if (EPS >= a) a = 0.0;
    const double cut = a == 0.0 ? 0.0 : X;
    const char sign = cut < 0.0 ? '-' : ' ';
    if (a == 0.0) return std::string(zero_text);
    std::string work;
    if (a < lower) {
        work = format_G(a, width, g_digits);
    } else {
        for (int i = 0; i < nbands && work.empty(); ++i)
            if (a <= bands[i].upper) work = format_F(a, width, bands[i].decimals);
        if (work.empty()) work = format_G(a, width, g_digits);
    }
    // A text that fills its whole width has no blank for the sign; the signed value is then
    // formatted directly.
    if (place_sign(work, sign)) return work;
    return format_G(cut, width, g_digits);
}

// Each bound is the largest number its decimals can show with one column left for the sign.
// 9.99999998 is above the first bound and becomes " 10.000000"; seven decimals would round it to
// 10.0000000 and use all ten columns.
constexpr Band kLongBands[] = {{9.9999999, 7}, {99.999999, 6}, {999.99999, 5}, {9999.9999, 4},
                               {99999.999, 3}, {999999.99, 2}, {9999999.9, 1}};
constexpr Band kShortBands[] = {{9.99999, 5}, {99.9999, 4}, {999.999, 3}, {9999.99, 2},
                                {99999.9, 1}};

[[noreturn]] void length_stop(std::string_view routine, int n, int minimum) {
    engine::write_line("Terminated in <" + std::string(routine) + ">:");
    engine::write_line("Character lenght " + std::to_string(n) + " passed to this subroutine");
    engine::write_line("is too small. Minimum allowed value is " + std::to_string(minimum));
    engine::TERMINATE(" ");
}

// The cut comes before the sign of im is tested, so a tiny negative imaginary part joins with "+".
// In the i form the part is built from |im|, which leaves column 1 blank for the "i": -2.0 becomes
// "-" followed by "i2.0000000".
std::string complex_text(std::complex<double> Z, double EPS, bool long_form, bool i_form) {
    double re = REL_CUT(Z.real(), EPS);
    double im = REL_CUT(Z.imag(), EPS);
    auto part = [&](double v) { return long_form ? RELL_TO_CHAR(v, EPS) : RELS_TO_CHAR(v, EPS); };
    // Each part carries the sign the real form places next to its number; a
    // sign forced into column 1 would stand apart from an exponent form that
    // starts in column 3 ("- 0.10E-07") and the text would not read back.
    std::string t1 = part(re);
    if (i_form) {
        std::string t2 = part(std::fabs(im));
        t2[0] = 'i';
        return "(" + t1 + (im < 0.0 ? "-" : "+") + t2 + ")";
    }
    return "(" + t1 + "," + part(im) + ")";
}

}  // namespace

// All digits are written even if there are more than N, and TEXT grows to hold them; LEN counts
// within the first N columns only.
void INT_TO_CHARL(std::string& TEXT, int N, int I, int& LEN) {
    blank(TEXT, N);
    if (I >= 0 && I <= 999999999) {
        std::string digits = std::to_string(I);
        if (static_cast<int>(TEXT.size()) < static_cast<int>(digits.size()))
            TEXT.resize(digits.size(), ' ');
        TEXT.replace(0, digits.size(), digits);
    }
    LEN = last_nonblank(TEXT, std::max<int>(N, 0));
}

// With I = 7 and MAXV = 120, d is 3, the zeros give "000" and the digit lands at offset 3 - 1,
// giving "007". A negative I, or one with more digits than MAXV, leaves the zeros standing.
void INT_TO_CHARZ(std::string& TEXT, int N, int I, int MAXV, int& LEN) {
    blank(TEXT, N);
    if (MAXV < 0 || MAXV > 999999999) return;
    const int d = digit_count(MAXV);
    if (d > N) return;
    std::fill(TEXT.begin(), TEXT.begin() + d, '0');
    if (I >= 0) {
        std::string digits = std::to_string(I);
        const int e = static_cast<int>(digits.size());
        if (e <= d) TEXT.replace(static_cast<std::size_t>(d - e), digits.size(), digits);
    }
    LEN = last_nonblank(TEXT, d);
}

// The count 7 must equal the number of entries in kLongBands, as banded reads that many.
std::string RELL_TO_CHAR(double X, double EPS) {
    return banded(X, EPS, 10, 1e-7, kLongBands, 7, 2, " 0.0000000");
}

std::string RELS_TO_CHAR(double X, double EPS) {
    return banded(X, EPS, 8, 1e-5, kShortBands, 5, 1, " 0.00000");
}

std::string RELE_TO_CHAR(double X, double EPS) {
    double a = std::fabs(X);
    if (EPS >= a) a = 0.0;
    const char sign = (a != 0.0 && X < 0.0) ? '-' : ' ';
    if (a == 0.0) return " 0." + std::string(14, '0') + std::string(4, ' ');
    std::string work = format_G(a, 21, 14);
    // The widest G21.14 magnitude takes 20 columns ("0.", fourteen digits, a four-character
    // exponent), so a blank remains for the sign.
    place_sign(work, sign);
    return work;
}

std::string CMPL_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, true, false); }
std::string CMPI_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, true, true); }
std::string CMPS_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, false, false); }

double REL_CUT(double X, double EPS) { return EPS >= std::fabs(X) ? 0.0 : X; }

// Only the fraction is scaled: 2.25 gives b = 2, f = 2.5, g = 3.0 and so 2.3, while -2.25 mirrors
// this to -2.3. X must fit a 32-bit integer once truncated, since the conversion is undefined
// beyond that.
double REL_ROUND1(double X) {
    const auto b = static_cast<std::int32_t>(X);  // truncation toward zero
    const double f = (X - b) * 10.0;
    const double g = f >= 0.0 ? f + 0.5 : f - 0.5;
    return static_cast<double>(static_cast<std::int32_t>(g)) / 10.0 + b;
}

void DBL_TO_CHAR(double X, std::string& TEXT, int& LEN) {
    TEXT.assign(60, ' ');
    TEXT.replace(0, 21, format_G(X, 21, 14));
    bool replaced = false;
    for (auto& c : TEXT) {
        if (c == 'E' || c == 'e') {
            c = 'D';
            replaced = true;
        }
    }
    if (!replaced) {
        // A three-digit exponent is written without its letter ("0.1+100");
        // the letter is put back, or the text would not read as the number.
        const int last = last_nonblank(TEXT, 60);
        std::size_t sign = TEXT.find_last_of("+-", static_cast<std::size_t>(std::max(last - 1, 0)));
        const std::size_t first = TEXT.find_first_not_of(' ');
        // A sign after a digit belongs to an exponent, while a leading minus sits at first and is
        // passed over. "0.25000000000000+101" thus gets its letter and becomes one column longer;
        // resize drops the blank pushed past column 60.
        if (sign != std::string::npos && first != std::string::npos && sign > first &&
            std::isdigit(static_cast<unsigned char>(TEXT[sign - 1]))) {
            TEXT.insert(sign, 1, 'D');
            TEXT.resize(60);
        } else if (TEXT[59] == ' ' && last <= 56) {
            TEXT.replace(static_cast<std::size_t>(last), 4, "D+00");
        }
    }
    LEN = last_nonblank(TEXT, 60);
}

void INT_TO_CHAR(int I, std::string& TEXT, int N, int& LEN) {
    // Widened before negation because the lowest int has no positive counterpart in int.
    const long long magnitude = I < 0 ? -static_cast<long long>(I) : I;
    if (magnitude > 99999999) engine::TERMINATE("<INT_TO_CHAR>: INT VALUE IS TOO BIG>");
    kernels::INT_TO_CHAR(I, TEXT, N, LEN);
}

void REL_TO_CHAR(double X, std::string& TEXT, int N, int& LEN) {
    if (N < 8) length_stop("REL_TO_CHAR", N, 8);
    blank(TEXT, N);
    TEXT.replace(0, 8, RELS_TO_CHAR(X, 1e-14));
    LEN = 8;
}

// The threshold 1e-5 equals the lower end of the short bands, so small parts print as zero and the
// exponent form appears only above 99999.9.
void CMP_TO_CHAR(std::complex<double> Z, std::string& TEXT, int N, int& LEN) {
    if (N < 19) length_stop("CMP_TO_CHAR", N, 19);
    blank(TEXT, N);
    TEXT.replace(0, 19, CMPS_TO_CHAR(Z, 1e-5));
    LEN = 19;
}

}  // namespace zivazo
