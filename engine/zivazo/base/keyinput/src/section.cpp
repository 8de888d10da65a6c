/*
 * Finds a section among the records and gives its reader two parallel forms of it. sect is a view
 * into the caller's records, so edits through it reach them, while work is a separate copy that
 * readers can blank as they consume items. The same index means the same record in both. The
 * caller's vector must outlive the section and not be resized while it is in use.
 */
#include "keyinput/section.h"

#include "kernels/section_search.h"

#include <algorithm>
#include <string>

namespace zivazo {

namespace {

// `searched` is a leading part of `records`: the section is looked for there,
// while its records (SECT) run on to the end of `records`.
Section make_section(std::span<Record> records, std::span<const Record> searched,
                     std::string_view head, std::string_view mark, std::string_view excl) {
    const auto extent = kernels::LOCATE_SECTION(searched, head, mark, excl);
    Section s;
    s.istart = extent.ISTART;
    s.nsec1 = extent.NSEC1;
    s.nsec = extent.NSEC;
    const auto first = static_cast<std::size_t>(s.istart - 1);
    s.sect = first < records.size() ? records.subspan(first) : std::span<Record>();
    // work gets at least one record even when nothing was found, so work[0] exists. The copy below
    // indexes it up to nsec, which therefore must not exceed nsec1.
    s.work.assign(static_cast<std::size_t>(std::max(s.nsec1, 1)), Record(RECORD_WIDTH, ' '));
    for (int k = 0; k < s.nsec && static_cast<std::size_t>(k) < s.sect.size(); ++k)
        s.work[static_cast<std::size_t>(k)] = s.sect[static_cast<std::size_t>(k)];
    return s;
}

}  // namespace

Section open_section(std::vector<Record>& records, std::string_view name) {
    return open_section(records, "<section=" + std::string(name), "<section=", "ok");
}

Section open_section(std::vector<Record>& records, std::string_view head, std::string_view mark,
                     std::string_view excl) {
    return open_section(std::span<Record>(records), head, mark, excl);
}

Section open_section(std::span<Record> records, std::string_view head, std::string_view mark,
                     std::string_view excl) {
    return make_section(records, records, head, mark, excl);
}

Section whole_file_section(std::vector<Record>& records) {
    Section s;
    s.sect = std::span<Record>(records);
    s.work = records;
    s.nsec = static_cast<int>(records.size());
    s.nsec1 = std::max(s.nsec, 1);
    if (s.work.empty()) s.work.assign(1, Record(RECORD_WIDTH, ' '));
    return s;
}

// Only the parent's own nsec1 records are searched, so a subsection of that name in a later
// section is not picked up; an absent parent leaves nothing to search. The resulting istart counts
// from the parent's first record, not from the start of the file.
Section open_subsection(Section& parent, std::string_view name) {
    std::span<Record> from_header = parent.sect;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(parent.present() ? parent.nsec1 : 0),
                                             from_header.size());
    return make_section(from_header, from_header.first(count), "<subsection=" + std::string(name),
                        "<subsection=", "ok");
}

void put_header_label(Section& s, std::string_view label) {
    if (!s.present() || s.sect.empty()) return;
    Record& header = s.sect[0];
    header.resize(RECORD_WIDTH, ' ');
    const auto gt = header.find('>');
    // The 1-based column of '>' is also the 0-based index just after it: in "<section=ctrl>" it is
    // 14, where the label starts. Without a '>' the value lies past the record, and neither step
    // below runs.
    const std::size_t column = gt == std::string::npos ? RECORD_WIDTH + 1 : gt + 1;  // 1-based
    if (column < RECORD_WIDTH) std::fill(header.begin() + static_cast<std::ptrdiff_t>(column), header.end(), ' ');
    if (column <= 50) header.replace(column, 40, label40(label));
    // The work copy follows the header, keeping both forms in step.
    s.work[0] = header;
}

}  // namespace zivazo
