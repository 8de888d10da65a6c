// Section search in an input file held as 150-character records.
//
// A section starts at the first record holding its header text (for example
// "<section=ctrl") and runs to the record before the next record holding the
// section mark ("<section=").  Records are compared folded to lower case, so
// keys are passed in lower case.  A record shorter than 150 characters counts
// as blank-padded; characters beyond column 150 are ignored.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kernels {

inline constexpr int RECORD_WIDTH = 150;

// Extent of a section, 1-based on the records passed in.
//   ISTART: index of the header record;
//   NSEC1, NSEC: records from the header up to the record before the next
//   section (header included).  An absent section gives ISTART = 1,
//   NSEC1 = 1, NSEC = 0; otherwise NSEC1 == NSEC.
struct SectionExtent {
    int ISTART = 1;
    int NSEC1 = 1;
    int NSEC = 0;
};

// LINES are the records 1..NLINES (NLINES = LINES.size()).  HEAD is searched
// at start columns 1..150-len(HEAD) of each record; after the header, the
// first record with MARK at a start column 1..150-max(len) where EXCL does
// not also stand ends the section.  A subsection is found by calling this on
// the section's records (LINES.subspan(ISTART-1, NSEC1)) with
// "<subsection=" + name and "<subsection=".
SectionExtent LOCATE_SECTION(std::span<const std::string> LINES, std::string_view HEAD,
                             std::string_view MARK, std::string_view EXCL);

// Out-argument form with the lengths passed separately, as the numerical
// callers hold their keys; only the first LHEAD, LMARK, LEXCL characters of
// the keys count and NLINES (clipped to LINES.size()) limits the records.
void LOCATE_SECTION(std::span<const std::string> LINES, int NLINES, int& ISTART, int& NSEC1,
                    int& NSEC, std::string_view HEAD, int LHEAD, std::string_view MARK,
                    int LMARK, std::string_view EXCL, int LEXCL);

}  // namespace kernels
