// Character conversions shared by the numerical routines of the library and
// of both engines: fixed-width number texts, numbers read from texts, and the
// clean-up of 150-character input records.
//
// Conventions kept from the numerical side:
//  - texts are fixed-length and blank-padded; where a routine takes a count N
//    it works on characters 1..N only.  A std::string shorter than the count
//    it is given is first padded with blanks to that length; read-only texts
//    (std::string_view) count as blank beyond their end;
//  - positions in results are 1-based;
//  - logical results are integers (1 true, 0 false; CUT_CHAR gives -1);
//  - a value at or below its threshold EPS in magnitude is written as zero.
//
// Routines that "may set X to 0" have two forms: given a modifiable double
// they write the cut value back (the caller's variable becomes 0), given a
// const value or a temporary they only compute the text.
//
// Stops: a fatal condition throws kernels::KernelStop after printing its
// lines to kernel_output().  The engine catches it and ends the run through
// its orderly stop; the library side reports it to its caller.
#pragma once

#include <array>
#include <complex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kernels {

// A stop of a kernel routine.  message() is the stop message ("" when the
// routine stops with no further text after its printed lines).
class KernelStop : public std::runtime_error {
public:
    explicit KernelStop(const std::string& message);
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// Where the kernels print the lines that precede a stop (default std::cout).
// The stream must outlive its use; set it from one thread only.
void set_kernel_output(std::ostream& out);
std::ostream& kernel_output();

// ---- number to text ------------------------------------------------------

// 10 characters: " 0.0000000" for zero, F10.7 .. F10.0 by magnitude band,
// G10.4 below 1e-7 and above 99999999; sign in column 1 (a zero digit is put
// before the point of a magnitude below 1).  |X| <= EPS writes zero and, in
// the modifiable form, sets X to 0.
std::string RELL_TO_CHAR(double& X, double EPS);
std::string RELL_TO_CHAR(const double& X, double EPS);

// 8 characters: " 0.00000", F8.5 .. F8.0 by band, G8.2 below 1e-5 and above
// 999999.
std::string RELS_TO_CHAR(double& X, double EPS);
std::string RELS_TO_CHAR(const double& X, double EPS);

// 23 characters "(" re "," im ")" with each part in the RELL_TO_CHAR form;
// each part at or below EPS is written as zero (Z is not changed).
std::string CMPL_TO_CHAR(std::complex<double> Z, double EPS);
// 23 characters "(" re sign "i" |im| ")", e.g. "( 1.0000000+i2.0000000)".
std::string CMPI_TO_CHAR(std::complex<double> Z, double EPS);
// 19 characters "(" re "," im ")" with parts in the RELS_TO_CHAR form.
std::string CMPS_TO_CHAR(std::complex<double> Z, double EPS);

// TEXT(1:N) := blanks, then I left-justified, LEN := number of characters
// written.  |I| > 99999999 stops with "<INT_TO_CHAR>: INT VALUE IS TOO BIG>".
// TEXT grows when N is smaller than the digits need.
void INT_TO_CHAR(int I, std::string& TEXT, int N, int& LEN);

// TEXT(1:N) := blanks, TEXT(1:8) := RELS_TO_CHAR(X, 1e-4), LEN := 8.
// N < 8 prints "Terminated in <REL_TO_CHAR>:" and two more lines, then stops
// with an empty message.
void REL_TO_CHAR(double& X, std::string& TEXT, int N, int& LEN);
void REL_TO_CHAR(const double& X, std::string& TEXT, int N, int& LEN);

// TEXT(1:N) := blanks, TEXT(1:19) := CMPS_TO_CHAR(Z, 1e-5), LEN := 19; N < 19
// prints three lines and stops like REL_TO_CHAR.
void CMP_TO_CHAR(std::complex<double> Z, std::string& TEXT, int N, int& LEN);

// 0 when |X| <= EPS (the modifiable form sets X to 0), else X.
double REL_CUT(double& X, double EPS);
double REL_CUT(const double& X, double EPS);
// Z with each part set to 0 where |part| <= EPS.
std::complex<double> CMP_CUT(std::complex<double> Z, double EPS);

// ---- text to number ------------------------------------------------------
// The first value of TEXT, read by list-directed rules (list_directed.h).
// FLAG := 1 on success.  On a read error, or a text holding no value at all,
// FLAG := 0 and the value (both parts) := 0.  A first item that is null
// ("," or "/") leaves the value unchanged with FLAG = 1.

void CHAR_TO_REL(std::string_view TEXT, double& X, int& FLAG);
void CHAR_TO_CMP(std::string_view TEXT, double& RE, double& IM, int& FLAG);
void CHAR_TO_INT(std::string_view TEXT, int& I, int& FLAG);

// ---- text handling -------------------------------------------------------

// A..Z in TEXT(1:N) become a..z; nothing else changes.
void LOWER_CASE(std::string& TEXT, int N);
// Removes every blank of TEXT(1:N); the rest moves left, the end is blanked.
void SQUEEZE_BLANKS(std::string& TEXT, int N);
// A text starting with "c", "C", "*" or "!" becomes blank in 1..N; otherwise
// TEXT is blanked from its first "!" among 1..N through N.
void CUT_COMMENT(std::string& TEXT, int N);
// L := position of the last non-blank character of TEXT(1:N); 0 when none.
void TRIM_LENGTH(std::string_view TEXT, int N, int& L);
int TRIM_LENGTH(std::string_view TEXT, int N);
// P := position of the first non-blank character of TEXT(1:N); 1 when none.
void FIRST_NONBLANK(std::string_view TEXT, int N, int& P);
int FIRST_NONBLANK(std::string_view TEXT, int N);
// The first stretch TEXT(S:S+LW-1), S = 1..LT-LW+1, equal to WORD (compared
// with blank padding of the shorter) is blanked and FOUND := -1; otherwise
// FOUND := 0.
void CUT_CHAR(int& FOUND, std::string& TEXT, int LT, std::string_view WORD, int LW);
// CUT_CHAR over the whole of TEXT: true when WORD was found (and blanked).
inline bool CUT_CHAR(std::string& TEXT, std::string_view WORD) {
    int found = 0;
    CUT_CHAR(found, TEXT, static_cast<int>(TEXT.size()), WORD, static_cast<int>(WORD.size()));
    return found != 0;
}

// Month names January..December and day names Monday..Sunday, each a
// 9-character blank-padded text.
void SET_DATE_NAMES(std::array<std::string, 12>& MONTHS, std::array<std::string, 7>& DAYS);

}  // namespace kernels
