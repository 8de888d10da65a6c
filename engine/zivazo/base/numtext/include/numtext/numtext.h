#pragma once
// The engine's number-to-text forms.  They differ from the library's forms
// of the same names: the value passed is never changed, the fixed bands end
// one decade earlier (no F10.0 / F8.0 band), the exponent forms carry fewer
// digits, and the sign is placed right before the number; stops go through
// the engine's orderly stop.

#include <complex>
#include <string>
#include <string_view>

namespace zivazo {

// I left-justified in TEXT(1:N) for 0 <= I <= 999999999, else blanks;
// LEN is the last non-blank position (0 when none).
void INT_TO_CHARL(std::string& TEXT, int N, int I, int& LEN);

// I with leading zeros to the digit count of MAXV; TEXT stays blank and LEN
// is not set when MAXV is outside 0..999999999 or has more digits than N.
void INT_TO_CHARZ(std::string& TEXT, int N, int I, int MAXV, int& LEN);

// 10 characters: " 0.0000000" at or below EPS, F10.7 .. F10.1 by band, G10.2
// below 1e-7 and above 9999999.9.
std::string RELL_TO_CHAR(double X, double EPS);
// 8 characters: " 0.00000", F8.5 .. F8.1 by band, G8.1 below 1e-5 and above 99999.9.
std::string RELS_TO_CHAR(double X, double EPS);
// 21 characters: G21.14 with the sign next to the number; zero at or below EPS.
std::string RELE_TO_CHAR(double X, double EPS);

// The complex texts on the engine's real forms: 23, 23 and 19 characters.
std::string CMPL_TO_CHAR(std::complex<double> Z, double EPS);
std::string CMPI_TO_CHAR(std::complex<double> Z, double EPS);
std::string CMPS_TO_CHAR(std::complex<double> Z, double EPS);

// 0 when |X| <= EPS, else X.
double REL_CUT(double X, double EPS);

// X rounded to one decimal, halves away from zero.
double REL_ROUND1(double X);

// G21.14 with the exponent letter D; a fixed-form value gets "D+00".
void DBL_TO_CHAR(double X, std::string& TEXT, int& LEN);

// The library's INT_TO_CHAR; a magnitude above 99999999 ends the run.
void INT_TO_CHAR(int I, std::string& TEXT, int N, int& LEN);

// TEXT(1:8) := RELS_TO_CHAR(X, 1e-14), LEN := 8; N < 8 ends the run.
void REL_TO_CHAR(double X, std::string& TEXT, int N, int& LEN);

// TEXT(1:19) := CMPS_TO_CHAR(Z, 1e-5), LEN := 19; N < 19 ends the run.
void CMP_TO_CHAR(std::complex<double> Z, std::string& TEXT, int N, int& LEN);

}  // namespace zivazo
