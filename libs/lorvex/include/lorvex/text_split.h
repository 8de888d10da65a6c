#pragma once
// Splitting a text into fields and cleaning a line of input before it is
// interpreted.  Fields are maximal runs between separators; runs of
// separators count as one, so there are no empty fields.
//
// Each *Info function returns the index of the last field (the field count
// minus one, -1 for none); the matching *Data function fills elements 0 to
// that index.  The output spans bound what is written: elements beyond the
// fields found, or beyond n, keep their old contents.

#include <span>
#include <string>

namespace lorvex {

// Fields separated by `separator`.  Carriage returns, line feeds and zero
// characters are skipped before a field but belong to it once it has begun.
int ReadStringInfo(const std::string& text, char separator);
void ReadStringData(const std::string& text, int n, std::span<std::string> fields, char separator);

// Words separated by blanks and commas.
void ReadStringCharacterData(const std::string& text, int n, std::span<std::string> words);
int ReadStringNumericalInfo(const std::string& text);

// Reads words 0..n with CString_to_DblVal into values[0..n]; a word that does
// not read gives 0.0.  Returns 1 when every word read (also when there are
// none), else 0.
int ReadStringNumericalData(const std::string& text, int n, std::span<double> values);

// A leading "*" or "!" makes the whole text a comment; otherwise everything
// from the first "!" on goes.  Blanks before the "!" stay.
void RemoveComments(std::string& text);

// Every blank, carriage return and line feed is removed, so that a value
// continued over several lines becomes one word.  Tabs stay.
void RemoveBlanksAndContinuations(std::string& text);

}  // namespace lorvex
