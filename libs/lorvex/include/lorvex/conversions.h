#pragma once
// Conversions between numbers and text for the graphical side: what a table
// cell, edit field or title shows, and what the user types back.  Numbers are
// written and read independently of the process locale.
//
// Readers return 1 on success and 0 on failure and leave a documented
// fallback value (0, 0.0, (0,0), an empty rectangle, or the old array
// element) when they fail.  Array forms address the inclusive index range
// first..last of the caller's span; a non-empty range that does not lie in
// the span throws std::out_of_range.

#include "fenwic/cmp_val.h"
#include "platform/geometry.h"

#include <span>
#include <string>
#include <string_view>

namespace lorvex {

using fenwic::CCmpVal;
using platform::CRect;

// ---- number to text -------------------------------------------------------

void IntVal_to_CString(std::string& text, int value);

// Six decimals with trailing zeros removed down to one decimal: 0.25, 3.0,
// -1234.5.  A non-zero value that six decimals would carry to less than five
// significant digits (1e-7, 1.234567e-5) is written in exponent form with up
// to fifteen significant digits instead, so that it reads back as itself.
void DblVal_to_CString(std::string& text, double value);

// Drops trailing "0" characters, but never the one right after a "." nor the
// first character: 1.500000 -> 1.5, 2.000000 -> 2.0.
void RemoveZeroesFromCString(std::string& text);

// "(re,im)" from the second pair (re2, im2), each part as DblVal_to_CString.
void CmpVal_to_CString(std::string& text, const CCmpVal& value);

// "left top right bottom".
void CRect_to_CString(std::string& text, const CRect& rect);

// Elements first..last in six decimals (trailing zeros kept), one blank
// between them; first > last gives the empty text.  Values that six decimals
// would lose take the exponent form as in DblVal_to_CString.
void DblArr_to_CString(std::string& text, std::span<const double> values, int first, int last);
void IntArr_to_CString(std::string& text, std::span<const int> values, int first, int last);

// ---- text to number -------------------------------------------------------

// One real in free list-directed form ("1.5", " 2", "1e3", "1.5d0"; a comma
// or blank ends the value).  Empty text: 0.0 and 0.  Blanks only: 0.0 and 1.
int CString_to_DblVal(const std::string& text, double& value);

// One complex value "(re,im)"; both pairs of the result are set.  Empty text:
// (0,0) and 0.  Blanks only: (0,0) and 1.
int CString_to_CmpVal(const std::string& text, CCmpVal& value);

// The first list-directed item as an integer: an optional sign and decimal
// digits ("-5" is -5; "4 2" reads 4, as a comma or blank ends a value).  A
// first item that is not an integer ("1.5", "2e3", "abc", ",5", a value
// beyond int) or a text without any digit gives 0 and result 0, so a typed
// value is never taken for a different number.
int CString_to_IntVal(const std::string& text, int& value);

// Exactly four numbers separated by blanks, commas, CR or LF, each rounded
// with NINT into left, top, right, bottom.  Otherwise the rectangle stays
// empty (all zero) and the result is 0.
int CString_to_CRect(const std::string& text, CRect& rect);

// For each index first..last: skip blanks (only blanks separate), read one
// value at the current place, then skip the rest of the word.  Where nothing
// reads, the element keeps its old value: "1.5 x 3" gives 1.5, old, 3.0.
// The integer form reads the leading integer of a word: "3.7" gives 3.
void CString_to_DblArr(std::string text, std::span<double> values, int first, int last);
void CString_to_IntArr(std::string text, std::span<int> values, int first, int last);

// ---- checks and text helpers ----------------------------------------------

// Removes every character that is not a decimal digit; 1 when nothing was
// removed (the empty text included), else 0.
int CheckStringNumerical(std::string& text);

// 1 when every character is a digit, ".", "+" or "-" (the empty text
// included); the order is not checked.  The text is not changed.
int VerifyStringNumerical(const std::string& text);

// A to Z become a to z; every other byte stays.
void ConvertToLowCase(std::string& text);

// Counts the case-sensitive occurrences of word in text, scanning left to
// right, and blanks each match in text as it is found, so overlapping
// occurrences count once.  An empty word occurs 0 times.
int CheckSubStringInString(std::string_view word, std::string& text);

// The 72-character ordering alphabet: blank _ . ! @ # $ % / \ 0-9, then the
// letters as capital/small pairs A a B b ... Z z.  A character's code is its
// position.  Writes min(72, letters.size()) characters and sets count to the
// number written.
void GetEnglishAlphabet(std::span<char> letters, int& count);

// n = codes.size(): codes[n-1] = -1 as terminator, codes[i] = the code of
// text[i] for i < n-1, or -1 for a character outside the alphabet (a missing
// character counts as outside).  1 when all n-1 characters are in the
// alphabet, else 0.
int AlphabeticStringNumbering(std::string_view text, std::span<int> codes);

// 1 when a sorts before b, 0 when after; -1 when they are equal or either
// holds a character outside the alphabet.  Letters sort by letter first,
// capital before small; a prefix sorts first.
int OrderStrings(std::string_view a, std::string_view b);

}  // namespace lorvex
