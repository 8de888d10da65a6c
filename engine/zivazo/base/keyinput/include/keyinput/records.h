#pragma once
// Engine input files as arrays of 150-character records, and the text
// helpers every reader applies to them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

inline constexpr int RECORD_WIDTH = 150;
using Record = std::string;  // exactly RECORD_WIDTH characters, blank-padded

// One line as a record: a trailing CR dropped, tabs as blanks, cut or padded
// to 150 characters.
Record make_record(std::string_view line);

// FILE_LENGHT: the number of records of an existing file, up to its last
// line holding a non-blank character.  A missing file stops the run.
int FILE_LENGHT(const std::string& path);

// The records 1..FILE_LENGHT of a file (stops the run when it is missing).
std::vector<Record> read_records(const std::string& path);

// The engine's comment rule for reading: a record beginning with "*" or "!"
// is blanked over 1..N; otherwise it is blanked from its first "!" among
// 1..N through N.  (A leading "c" is an ordinary character here.)
void CUT_COMMENT(std::string& record, int N);

// SQUEEZE_COUNT: SQUEEZE_BLANKS that also returns the characters kept.
void SQUEEZE_COUNT(std::string& text, int N, int& NKEEP);

// The layout flags of record 1 ("input=modern", "input=classic",
// "overwrite=false", "trace=true"): the record folded to lower case, its
// blanks removed unless `remove_blanks` is false, and the flag looked for at
// the columns 1 to 80.
bool header_flag(std::string_view record1, std::string_view flag, bool remove_blanks = true);

// The small text forms of the readers and writers of these files.

// The text without its leading and trailing blanks.
std::string trimmed(std::string_view text);
// The text cut or padded with blanks to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width);
// A label as the files carry it behind an item or a section header: exactly
// 40 characters.
std::string label40(std::string_view text);
// The text with every blank removed.
std::string without_blanks(std::string_view text);
// The text with every blank removed and A-Z folded to lower case (the form in
// which word values and expressions are compared and evaluated).
std::string lower_without_blanks(std::string_view text);

}  // namespace zivazo
