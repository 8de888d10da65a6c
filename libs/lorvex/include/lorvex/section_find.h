#pragma once
// Reading the engine's keyword files on the graphical side: find a section
// among a file's lines, then take its keywords one after another.
//
//   FindSect(lines, n, first, length, found, "<section=ctrl", "<section=", "ok");
//   FindChar(lines.subspan(first - 1, length), length, found, "nkpt", ...);

#include <span>
#include <string>

namespace lorvex {

// The lines are taken as 150-character records (shorter ones padded with
// blanks, longer ones cut) folded to lower case; the caller's lines are not
// changed.  first: 1-based line of the header, length: lines of the section
// with its header, found_length: length when found, else 0.  A section that
// is not there gives first = 1, length = 1, found_length = 0.  count is
// clipped to lines.size().
void FindSect(std::span<const std::string> lines, int count, int& first, int& length, int& found_length,
              const std::string& header, const std::string& end_marker, const std::string& exception);

// Reads the next occurrence of keyword (lower case) from lines[0..count-1]
// and blanks the keyword, its "=", its value and the ";" after it in place,
// so that the same keyword read again gives its next occurrence.
//
// The value runs from the "=" to the next ";" or the line's end.  When
// integers (read_integers > 0) or reals (read_reals > 0) are wanted and the
// value holds fewer words (blank- or comma-separated) than integer_count or
// real_count, it continues at the start of the following lines, each up to
// its first ";".  Integers are read as reals and rounded with NINT; at most
// integers.size() and reals.size() elements are written.  A word that is not
// a number reads as 0, without an error.  value receives the raw text of the
// value (squeezed of blanks, CR and LF when squeeze > 0).
//
// Flags: read / not_found start false / true and turn when the value was
// read; a keyword that no line holds leaves them so and is no error.  A
// keyword line without "=" after the keyword, or numbers that run past the
// last line, set error = 1 and message = "Error during read".
//
// The complex-value places (complex_re, complex_im, complex_count,
// complex_switch), the text length, the write-back label and switch are
// accepted and not used; has_hash and has_question are set to false.
void FindChar(std::span<std::string> lines, int count, int unused_length, const std::string& keyword,
              std::span<int> integers, int integer_count, int read_integers, std::span<double> reals,
              int real_count, int read_reals, double* complex_re, double* complex_im, int complex_count,
              int complex_switch, std::string& value, int text_length, int squeeze,
              const std::string& write_back_label, bool& has_hash, bool& has_question, bool& read,
              bool& not_found, bool& write_back, int& error, std::string& message);

}  // namespace lorvex
