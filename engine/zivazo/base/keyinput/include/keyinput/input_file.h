#pragma once
// The file whose keyword items are being read, so that a refused value can
// be reported with its file.  A reader holds a scope while it takes a file's
// items; a file read in the middle of another (the atomic data file of a
// sort inside the INIFILE) stacks on it and the outer name returns after it.

#include "keyinput/records.h"

#include <span>
#include <string>

namespace zivazo {

class InputFileScope {
public:
    explicit InputFileScope(std::string path);
    ~InputFileScope();
    InputFileScope(const InputFileScope&) = delete;
    InputFileScope& operator=(const InputFileScope&) = delete;
    // The file's records as read, one per line: a message about a record of
    // this image can then give its line.
    void set_image(std::span<const Record> image);
};

// The innermost file in scope, or "input FILE" when a section is read
// without one (a test's records).
std::string current_input_file();

// "Line N of <file>." (or "In <file>." when the record is not one of the
// image's) for the line after a stop whose fixed text says "input FILE";
// "" when no file is in scope.
std::string input_place(const Record* record);

// The 1-based line of `record` in the innermost file's image, or 0 when the
// record is not one of that image's (a copy, a test's records).
int current_input_line(const Record* record);

// When `record` is the last line of the innermost file's image (the file's
// last non-blank line) the note that the file ends there, before the section
// holding it is complete, and what to do; "" otherwise.  A syntax fault on a
// file's very last line is most often a file cut short (a full disk, a copy
// broken off), and the fixed texts of the stops do not say so.
std::string cut_short_note(const Record* record);

}  // namespace zivazo
