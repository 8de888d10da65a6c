#pragma once
// Record-level helpers shared by the structure file reader and the reading
// of the reference structure files.

#include "calc/engine_calc.h"
#include "keyinput/section.h"
#include "structure/structure_record.h"

#include <span>
#include <string>
#include <string_view>

namespace zivazo::structure_text {

// Three (or six) values of a vector record: with `expressions` its first 80
// characters go to the calculator as comma-separated expressions, otherwise
// the record holds free-form numbers.  A record that does not supply the
// numbers stops the run naming the file, the section and the record.
void read_vector_record(const Record& rec, std::span<double> out, bool expressions,
                        const std::string& file, std::string_view section, int record_in_section, const CalcTexts& texts = CalcTexts{});

// The count record of a dirs section: a free-form integer, at least 0.
int read_line_count(const Record& rec, const std::string& file);

// The two point labels of a dirs label record: the characters around the
// last "-" among columns 2 to 149.
std::array<char, 2> read_line_labels(const Record& rec);
// The characters in columns 2 and 4 (a blank where the record is shorter).
std::array<char, 2> labels_in_columns_2_and_4(const Record& rec);

// The structure reader's stop with the lines that name the section and file.
[[noreturn]] void section_stop(std::string_view section, const std::string& file,
                               std::initializer_list<std::string_view> lines);

// The text folded to lower case with every blank removed (blank-padded to
// its length).
std::string folded_squeezed(std::string text);

}  // namespace zivazo::structure_text
