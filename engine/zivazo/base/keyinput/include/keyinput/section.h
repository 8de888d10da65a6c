#pragma once
// A located section of an engine input file: the caller's records from the
// section's header on (rebuilt items land there) and a work copy from which
// the keyword items are taken one by one.

#include "keyinput/records.h"

#include <span>
#include <string_view>
#include <vector>

namespace zivazo {

struct Section {
    std::span<Record> sect;     // SECT: from the header record to the end of the file
    std::vector<Record> work;   // WORK: NSEC1 records, consumed item by item
    int istart = 1;             // header record, 1-based in the records searched
    int nsec1 = 1;
    int nsec = 0;               // 0 when the section is absent

    bool present() const { return nsec > 0; }
};

// "<section=" + name (name in lower case, e.g. "ctrl").
Section open_section(std::vector<Record>& records, std::string_view name);

// The general form: the section whose header holds `head`, ending before the
// next record holding `mark` unless `excl` stands at that column too (the
// INIFILE reader joins consecutive sort sections with excl "<section=sort").
Section open_section(std::vector<Record>& records, std::string_view head, std::string_view mark,
                     std::string_view excl);

// The same on any run of records: `records` may be part of a larger image
// (a block of sections, the records of a section), and the returned section's
// records reach to the end of `records`, so rebuilt items land in the image.
Section open_section(std::span<Record> records, std::string_view head, std::string_view mark,
                     std::string_view excl);

// The whole file as one section: repeated READ_CHAR calls for one key take
// its occurrences in file order.
Section whole_file_section(std::vector<Record>& records);

// "<subsection=" + name, searched among the records of `parent`.
Section open_subsection(Section& parent, std::string_view name);

// The header step of every section reader: the header record is blanked
// after its first ">" and, when that ">" stands at column 50 or earlier,
// carries the 40-character `label` behind it; the work copy follows.
void put_header_label(Section& s, std::string_view label);

}  // namespace zivazo
