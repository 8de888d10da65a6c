#pragma once
// The control strings of the response modes (supra, phonons, magnons): each
// of INPINFO and RUNMODE may hold only the file codes its mode accepts, and
// the fields of RUNMODE that become parts of file names are checked before
// any name is built from them.

#include <span>
#include <string>
#include <string_view>

namespace supercond {

// Folds `line` to lower case and removes its blanks (130 characters, in
// place), then cuts out the first occurrence of each code.  Anything left but
// "+" and blanks stops the run with the four "<CTRLINF>" lines naming `name`
// ("INPINFO", "RUNMODE"); a blank line is reported as
// "Error: Blank <name> String!".
void check_control_codes(std::string& line, std::span<const std::string_view> codes, std::string_view name,
                         std::string_view stop_text = "");

// Cuts the first occurrence of `word` out of `line` itself (blanked there);
// whether it was found.
bool cut_word(std::string& line, std::string_view word);

// Positions in a 130-character control string run from 1; a position beyond
// it holds a blank.  The position of the first '+' after `after` (131 when
// there is none).
char char_at(const std::string& line, int pos);
int next_plus(const std::string& line, int after);
// The characters from..to (1-based, inclusive), blanks included.
std::string columns(const std::string& line, int from, int to);

// A control-string field that becomes part of a file name: it must not hold
// '/', "..", '*', '?', '[' or ']'.  Otherwise the run stops naming the field.
void check_name_field(std::string_view field, std::string_view value);

// Whether `code` occurs in a copy of `line` (cut out there, as the file checks
// search).
bool names_code(const std::string& line, std::string_view code);

}  // namespace supercond
