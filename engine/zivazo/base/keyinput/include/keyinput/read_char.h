#pragma once
// READ_CHAR takes one keyword item out of a located section; READ_ERRR
// rejects whatever a reader did not ask for; ALIGN_COMMENTS writes a record
// array back with its comments in one column.

#include "keyinput/section.h"

#include <complex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zivazo {

// What a call does with the item besides taking it out of the work copy.
enum class ItemMode {
    read,    // read only
    update,  // read, then rebuild the item's line from the value (the preset on "?")
    write,   // keep the file's values unread and rebuild the line from the caller's values
};

struct ItemFlags {
    bool hash = false;    // IHASH: the value is "#": left untouched
    bool ask = false;     // IASK: the value is "?": the caller's preset stands
    bool set = false;     // ISET: a value was taken from the file
    bool absent = true;   // IABSENT: the key is not in the section
};

// Numbers: values.size() values (an array key such as "nrdiv(:)" may continue
// on the following records).  Text: the variable receives `length`
// characters after the "=" as they stand.  The key is matched in lower case
// as a plain substring; `label` (40 characters by convention, beginning
// "! ") becomes the item's comment when the line is rebuilt.
ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<int> values, std::string_view label,
                    ItemMode mode = ItemMode::read);
ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<double> values,
                    std::string_view label, ItemMode mode = ItemMode::read);
ItemFlags READ_CHAR(Section& s, std::string_view key, std::span<std::complex<double>> values,
                    std::string_view label, ItemMode mode = ItemMode::read);
ItemFlags READ_CHAR(Section& s, std::string_view key, std::string& text, int length,
                    std::string_view label, ItemMode mode = ItemMode::read);

// Numbers as above, for a list whose values from `required` on may be left
// out: the list then ends at the first record after it that holds no value,
// and the values it does not give keep their presets.  `taken` receives the
// number of values the file gave (0 when the key is absent, "#" or "?").
ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<int> values, std::size_t required,
                             std::size_t& taken, std::string_view label, ItemMode mode = ItemMode::read);
ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<double> values, std::size_t required,
                             std::size_t& taken, std::string_view label, ItemMode mode = ItemMode::read);
ItemFlags READ_CHAR_AT_LEAST(Section& s, std::string_view key, std::span<std::complex<double>> values,
                             std::size_t required, std::size_t& taken, std::string_view label,
                             ItemMode mode = ItemMode::read);

// A text value to the end of its record (the text from ";" on and the
// comment cut): names that must not be cut at a fixed width.  Read only.
ItemFlags READ_CHAR_REST(Section& s, std::string_view key, std::string& text, std::string_view label);

// Scalars.
inline ItemFlags READ_CHAR(Section& s, std::string_view key, int& value, std::string_view label,
                           ItemMode mode = ItemMode::read) {
    return READ_CHAR(s, key, std::span<int>(&value, 1), label, mode);
}
inline ItemFlags READ_CHAR(Section& s, std::string_view key, double& value, std::string_view label,
                           ItemMode mode = ItemMode::read) {
    return READ_CHAR(s, key, std::span<double>(&value, 1), label, mode);
}

// Stops the run, printing each faulty record, when the section still holds
// anything but blanks and headers.  `name` is printed as "<SECTION=name>".
void READ_ERRR(const Section& s, std::string_view name);

// Writes the records to `path` with the trailing comments moved to one
// column.  The file is replaced atomically; when the comments cannot share
// a column within 139 characters the records are written as they stand.
void ALIGN_COMMENTS(const std::string& path, std::vector<Record>& records);

// The text a real value is rewritten with: the 8-character engine form when
// it reads back as the same number, otherwise the shortest text that does.
std::string real_item_text(double value);
std::string complex_item_text(std::complex<double> value);

}  // namespace zivazo
