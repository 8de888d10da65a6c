#pragma once
// Loading a task file's control part and the word values of its keys.

#include "keyinput/read_char.h"
#include "taskfiles/task_shared.h"
#include "keyinput/records.h"
#include "keyinput/section.h"

#include <string>
#include <string_view>
#include <vector>

namespace taskfiles {

using zivazo::Record;
using zivazo::Section;

// The records before the first one whose text, comment cut, lowered and
// without blanks, holds `mark` ("<section=data" for the task files): the
// data part that follows is never read.  A missing or empty file gives one
// blank record, so that every key keeps its default.
std::vector<Record> control_part(const std::string& path, std::string_view mark = "<section=data");

// A word value: `length` characters after the "=", folded to lower case and
// freed of blanks (blank-padded to `length`); `fallback` when the key is
// absent.
std::string read_word(Section& s, std::string_view key, std::string_view fallback, std::string_view label,
                      int length = 10);

// The word compared on its first letters: true when `text` begins with `word`.
bool starts(std::string_view text, std::string_view word);
// The word compared whole: the text up to its first blank.
std::string whole_word(std::string_view text);

// The k-grid word, compared on four letters: gbas 0, cube 1, dirs 2, klst 3,
// auto the reader's own kind; anything else stops naming `file`.
int kgrid_code(std::string_view word, int auto_code, std::string_view file);

// The mesh word of a frequency mesh, compared whole: auto and linear 0, log
// 1; anything else stops with "Keyword <KEY> is not recognized in <FILE>".
int mesh_kind(std::string_view word, std::string_view key, std::string_view file);

// The pairing symmetry "l-wave" by its first letter: s or a 0, p 1, d 2;
// f stops with "L-WAVE=3 NOT READY", anything else with "Keyword L-WAVE is
// not recognized in <FILE>".
int pairing_wave_code(const std::string& word, std::string_view file);
// The Fermi-surface harmonics "tbharm": auto 1, then tbcub, tbhex, cubic,
// fscub, fsvel 1..5 on their first five letters; anything else stops with
// "<ROUTINE>: TBHarm keyword not recognized!".
int fs_harmonics_code(const std::string& word, std::string_view routine);

// A real key read as its magnitude (the band windows): `fallback` when absent.
double read_abs(Section& s, std::string_view key, double fallback, std::string_view label);

// The label of a key as the files write it: 40 characters.
inline std::string label(std::string_view text) { return zivazo::label40(text); }

}  // namespace taskfiles
