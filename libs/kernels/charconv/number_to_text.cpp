// Fixed-width number texts of the numerical routines: the 10- and 8-character
// real forms, the complex forms built on them, and the integer and real
// writers into a caller's text.
#include <cmath>
#include <string>

#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "fixed_text.h"

namespace kernels {

namespace {

using detail::pad_to;

// A magnitude band: values up to `upper` (inclusive) take the edit with
// `decimals`.  The magnitudes below the smallest band and above the last
// take the G form of the table.
struct Band {
    double upper;
    int decimals;
};

struct RealForm {
    int width;
    double smallest;         // below this: G form
    const Band* bands;       // ascending, F forms
    int band_count;
    int g_decimals;          // G form for the out-of-band magnitudes and the fallback
    const char* zero_text;
};

constexpr Band kLongBands[] = {
    {9.9999999, 7}, {99.999999, 6}, {999.99999, 5}, {9999.9999, 4},
    {99999.999, 3}, {999999.99, 2}, {9999999.9, 1}, {99999999.0, 0},
};
constexpr RealForm kLong{10, 1e-7, kLongBands, 8, 4, " 0.0000000"};

constexpr Band kShortBands[] = {
    {9.99999, 5}, {99.9999, 4}, {999.999, 3}, {9999.99, 2}, {99999.9, 1}, {999999.0, 0},
};
constexpr RealForm kShort{8, 1e-5, kShortBands, 6, 2, " 0.00000"};

// The text of the magnitude A in the first band that holds it.
std::string band_text(double A, const RealForm& form) {
    if (A < form.smallest) return format_G(A, form.width, form.g_decimals);
    for (int i = 0; i < form.band_count; ++i) {
        if (A <= form.bands[i].upper) return format_F(A, form.width, form.bands[i].decimals);
    }
    return format_G(A, form.width, form.g_decimals);
}

// Steps shared by RELL_TO_CHAR and RELS_TO_CHAR on an already cut value.
std::string real_text(double X, const RealForm& form) {
    // Infinities and not-a-number keep the formatter's own signed texts.
    if (!std::isfinite(X)) return format_G(X, form.width, form.g_decimals);
    const double A = std::fabs(X);
    const char sign = X < 0 ? '-' : ' ';
    std::string work = A == 0.0 ? std::string(form.zero_text) : band_text(A, form);
    if (work[0] == ' ') {
        work[0] = sign;
        if (work[1] == ' ' && work[2] == '.') work[1] = '0';
        return work;
    }
    // The number fills the whole width (the exponent forms do): write the
    // signed value itself, where the minus takes the place of the zero digit.
    return format_G(X, form.width, form.g_decimals);
}

// A not-a-number compares false with EPS and is never cut.
double cut(double X, double EPS) { return EPS >= std::fabs(X) ? 0.0 : X; }

// Parenthesised pair of part texts; the first character of each part text
// becomes the part's sign (a blank for a part that is not negative).
std::string complex_text(std::complex<double> Z, double EPS, const RealForm& form, bool imaginary_unit) {
    const double re = cut(Z.real(), EPS);
    const double im = cut(Z.imag(), EPS);
    std::string t1 = real_text(std::fabs(re), form);
    std::string t2 = real_text(std::fabs(im), form);
    t1[0] = re < 0 ? '-' : ' ';
    if (imaginary_unit) {
        t2[0] = 'i';
        return "(" + t1 + (im < 0 ? "-" : "+") + t2 + ")";
    }
    t2[0] = im < 0 ? '-' : ' ';
    return "(" + t1 + "," + t2 + ")";
}

// TEXT(1:N) := blanks, padding a shorter text first.
void blank(std::string& TEXT, int N) {
    pad_to(TEXT, N);
    if (N > 0) TEXT.replace(0, static_cast<std::size_t>(N), static_cast<std::size_t>(N), ' ');
}

[[noreturn]] void stop_too_short(const char* routine, int N, int minimum) {
    std::ostream& out = kernel_output();
    out << "Terminated in <" << routine << ">:\n";
    out << "Character lenght " << N << " passed to this subroutine\n";
    out << "is too small. Minimum allowed value is " << minimum << '\n';
    out.flush();
    throw KernelStop("");
}

}  // namespace

std::string RELL_TO_CHAR(double& X, double EPS) {
    X = cut(X, EPS);
    return real_text(X, kLong);
}

std::string RELL_TO_CHAR(const double& X, double EPS) { return real_text(cut(X, EPS), kLong); }

std::string RELS_TO_CHAR(double& X, double EPS) {
    X = cut(X, EPS);
    return real_text(X, kShort);
}

std::string RELS_TO_CHAR(const double& X, double EPS) { return real_text(cut(X, EPS), kShort); }

std::string CMPL_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, kLong, false); }

std::string CMPI_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, kLong, true); }

std::string CMPS_TO_CHAR(std::complex<double> Z, double EPS) { return complex_text(Z, EPS, kShort, false); }

void INT_TO_CHAR(int I, std::string& TEXT, int N, int& LEN) {
    blank(TEXT, N);
    LEN = 0;
    // Widened first: the negation of the most negative int does not fit an int.
    const long long value = I;
    const int K = value < 0 ? 1 : 0;
    const long long M = value < 0 ? -value : value;
    if (K == 1) {
        pad_to(TEXT, 1);
        TEXT[0] = '-';
    }
    if (M > 99999999) throw KernelStop("<INT_TO_CHAR>: INT VALUE IS TOO BIG>");
    const std::string digits = std::to_string(M);
    const int D = static_cast<int>(digits.size());
    pad_to(TEXT, K + D);
    TEXT.replace(static_cast<std::size_t>(K), static_cast<std::size_t>(D), digits);
    LEN = K + D;
}

void REL_TO_CHAR(double& X, std::string& TEXT, int N, int& LEN) {
    blank(TEXT, N);
    LEN = 8;
    if (N < 8) stop_too_short("REL_TO_CHAR", N, 8);
    TEXT.replace(0, 8, RELS_TO_CHAR(X, 1e-4));
}

void REL_TO_CHAR(const double& X, std::string& TEXT, int N, int& LEN) {
    double copy = X;
    REL_TO_CHAR(copy, TEXT, N, LEN);
}

void CMP_TO_CHAR(std::complex<double> Z, std::string& TEXT, int N, int& LEN) {
    blank(TEXT, N);
    LEN = 19;
    if (N < 19) stop_too_short("CMP_TO_CHAR", N, 19);
    TEXT.replace(0, 19, CMPS_TO_CHAR(Z, 1e-5));
}

double REL_CUT(double& X, double EPS) {
    X = cut(X, EPS);
    return X;
}

double REL_CUT(const double& X, double EPS) { return cut(X, EPS); }

std::complex<double> CMP_CUT(std::complex<double> Z, double EPS) {
    return {cut(Z.real(), EPS), cut(Z.imag(), EPS)};
}

}  // namespace kernels
