// HUB_UPDATEHUB: HUBFILE (or the hbr file) in canonical form: the ctrl,
// dmft and corr sections of the source with the keys that describe the
// blocks as written, every block anew from the run's data, and the sections
// this dialect does not know carried through as they stand.

#include <algorithm>
#include <cmath>

#include "engine/run_stop.h"
#include "hub_common.h"

namespace devuzu6::hub {

namespace {

using zivazo::ItemMode;
using zivazo::label40;

// A range of indices into the record vector it was made from; it holds no text of its own and is
// meaningless for another vector.
struct SourceSection {
    std::string name;       // lower case, up to ">" or a blank
    std::size_t first = 0;  // header record, 0-based
    std::size_t count = 0;  // records, header included
};

// A section runs up to the next header or the end of the file: headers at records 1 and 4 of 9
// give counts 3 and 5. Records ahead of the first header belong to no section.
std::vector<SourceSection> sections_of(const std::vector<Record>& records) {
    std::vector<SourceSection> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string low = records[i];
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto p = low.find("<section=");
        if (p == std::string::npos) continue;
        std::string name = low.substr(p + 9);
        // A comma ends the name too; without any of the three characters the rest of the record is
        // the name.
        name = name.substr(0, name.find_first_of(">, "));
        if (!out.empty()) out.back().count = i - out.back().first;
        // The count stays 0 until the next header, or the end of the loop, closes the section.
        out.push_back({name, i, 0});
    }
    if (!out.empty()) out.back().count = records.size() - out.back().first;
    return out;
}

// Names that HUB_UPDATEHUB writes itself and so must not carry through as well. A known section
// whose writer returns no lines is absent from the result, as sgmp is under a scheme other than
// lda+sgm.
bool known(const std::string& name) {
    for (const char* k : {"ctrl", "dmft", "corr", "csys", "sigw", "delw", "ratp", "sgmp"})
        if (name == k) return true;
    for (const char* k : kMatSections)
        if (name == k) return true;
    return false;
}

std::string trimmed_right(const std::string& r) {
    const auto e = r.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : r.substr(0, e + 1);
}

void put_word(zivazo::Section& s, std::string_view key, std::string value, std::string_view label, int width = 10) {
    value.resize(static_cast<std::size_t>(width), ' ');
    zivazo::READ_CHAR(s, key, value, width, label40(label), ItemMode::write);
}

// The four input keys of a corr section: the system the blocks are written
// in.  A key the section lacks is added after the header.
std::vector<std::string> put_input_system(zivazo::Section& s, const CorrSlot& c) {
    const bool local_text = zivazo::lower_without_blanks(c.outsys_text) == "local";
    const ShellFrame& f = c.out;
    // With no angle and no inversion the axis has no effect, so the system is simply global.
    const bool identity = f.angle == 0.0 && f.inv == 0;
    std::array<std::string, 4> values;
    if (local_text) {
        // Axis and angle keep the user's own text. The inversion text is kept only if it begins
        // with "no" or "yes", because the input key accepts a bare "y" that the output key does
        // not: outinv = y leaves inv at 0 and must be written as "no", or the next reading would
        // invert the blocks.
        const std::string inv = zivazo::lower_without_blanks(c.outinv_text);
        values = {"local", zivazo::trimmed(c.outaxis_text), zivazo::trimmed(c.outangle_text),
                  inv.rfind("no", 0) == 0 || inv.rfind("yes", 0) == 0 ? zivazo::trimmed(c.outinv_text) : (f.inv == 1 ? "yes" : "no")};
    } else if (identity) {
        values = {"global", "", "", ""};
    } else {
        values = {"local",
                  zivazo::real_item_text(f.axis[0]) + "," + zivazo::real_item_text(f.axis[1]) + "," + zivazo::real_item_text(f.axis[2]),
                  zivazo::real_item_text(f.angle), f.inv == 1 ? "yes" : "no"};
    }
    static constexpr std::array<const char*, 4> keys{"inpsys", "inpaxis", "inpangle", "inpinv"};
    static constexpr std::array<const char*, 4> labels{"! global/local coordinate system", "! rotational axe", "! rotational angle",
                                                       "! apply inversion after rotation"};
    static constexpr std::array<int, 4> widths{10, 80, 80, 10};
    std::vector<std::string> added;
    for (std::size_t k = 0; k < 4; ++k) {
        // For a global system axis, angle and inversion are empty and skipped. Old values of these
        // keys may stay in the section, since the reader ignores them unless inpsys is local.
        if (values[k].empty()) continue;
        std::string v = values[k];
        v.resize(static_cast<std::size_t>(widths[k]), ' ');
        // The write changes an item that is already in the section; an absent one is handed back
        // as a new record for the caller to place.
        const zivazo::ItemFlags flags = zivazo::READ_CHAR(s, keys[k], v, widths[k], label40(labels[k]), ItemMode::write);
        if (flags.absent) added.push_back(" " + std::string(keys[k]) + "=" + values[k] + " " + label40(labels[k]));
    }
    return added;
}

}  // namespace

// Mode 1 rewrites HUBFILE and mode 2 writes the hbr file, both with HUBFILE as the source. The
// state must already be filled by READHUB, since the blocks and frames come from it.
void HUB_UPDATEHUB(int mode, const OlderHubInputs& in, const OlderHubState& st) {
    if ((mode == 1 && in.hub_flag == 0) || (mode == 2 && in.hbr_flag == 0) || (mode != 1 && mode != 2)) return;
    // In mode 1 source and target are the same file, so the records are loaded completely here and
    // the target is touched only by the last call.
    std::vector<Record> records = zivazo::read_records(in.hubfile);
    const std::vector<SourceSection> sections = sections_of(records);
    const std::string& target = mode == 1 ? in.hubfile : in.hbrfile;

    // This line replaces the one of the source and must keep "input=modern" within its first 80
    // columns, or the next run refuses the file.
    std::vector<std::string> out{" <FILE=HUBFILE,INPUT=MODERN,TRACE=TRUE>", std::string(52, '*')};
    auto copy = [&](const zivazo::Section& s, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < s.sect.size(); ++i) out.push_back(trimmed_right(s.sect[i]));
    };
    // The search is confined to the records of one section, which matters for corr: the name can
    // occur several times and a search of the whole file could not tell them apart.
    auto open_at = [&](const SourceSection& src) {
        return zivazo::open_section(std::span<Record>(records).subspan(src.first, src.count), "<section=" + src.name, "<section=", "ok");
    };

    for (const SourceSection& src : sections)
        if (src.name == "ctrl") {
            zivazo::Section s = open_at(src);
            // The input keys take the output settings because the blocks below are written that
            // way: a source with yharm = cubic and iharm = spherical leaves with iharm Cubic. The
            // edit has to come before the copy.
            put_word(s, "iharm", st.ctrl.yharm == 1 ? "Cubic" : "Spherical", "! Cubic/Spherical harmonics (input)");
            put_word(s, "rorbs", in.norbs == 2 ? "Both" : "One", "! One/Both orbits to read");
            put_word(s, "rspin", in.nspin == 2 ? "Both" : "One", "! One/Both spins  to read");
            copy(s, 0, src.count);
            break;
        }
    for (const SourceSection& src : sections)
        if (src.name == "dmft") {
            zivazo::Section s = open_at(src);
            double ef = st.dmft.efermi;
            zivazo::READ_CHAR(s, "efermi", ef, label40("! Fermi energy (Ry)"), ItemMode::write);
            copy(s, 0, src.count);
            break;
        }
    // The corr sections in file order; each is paired with the shell it
    // names (the last section naming a shell is the one read for it).
    int ordinal = 0;
    const std::vector<Shell> shells = correlated_shells(in, st);
    for (const SourceSection& src : sections) {
        if (src.name != "corr") continue;
        // Counts from 1 and includes sections that no shell uses, so that the number agrees with
        // the one stored in the slot by the reader.
        ++ordinal;
        zivazo::Section s = open_at(src);
        const Shell* shell = nullptr;
        for (const Shell& sh : shells)
            if (st.slot(sh.atom, sh.l).section == ordinal) shell = &sh;
        // Another section naming the same shell has replaced this one; it is still copied, which
        // keeps the order and numbering of the corr sections.
        if (shell == nullptr) {
            copy(s, 0, src.count);
            continue;
        }
        const CorrSlot& c = st.slot(shell->atom, shell->l);
        const std::vector<std::string> added = put_input_system(s, c);
        zivazo::Section info = zivazo::open_subsection(s, "info");
        // istart counts from 1. With istart 9 and nsec 2 in a section of 12 records, the block is
        // 8 to 9 and the copies take 1 to 7 and 10 to 11. Without the block both bounds equal the
        // count, so the later copies add nothing.
        const std::size_t info_first = info.present() ? static_cast<std::size_t>(info.istart - 1) : src.count;
        const std::size_t info_end = info.present() ? info_first + static_cast<std::size_t>(info.nsec) : src.count;
        // The header goes out alone so that the added keys can stand directly behind it, ahead of
        // any subsection.
        copy(s, 0, 1);
        out.insert(out.end(), added.begin(), added.end());
        copy(s, 1, info_first);
        if (!c.info.empty()) {
            out.push_back(" <Subsection=INFO>" + std::string(14, ' ') + "! Additional INFO:");
            for (const std::string& line : c.info) out.push_back(trimmed_right(line));
        } else {
            copy(s, info_first, info_end);  // an info block the run keeps no lines of
        }
        copy(s, info_end, src.count);
    }
    // From here the order is fixed by the code and not by the source, which helps a second rewrite
    // to reproduce the file.
    for (int code = 1; code <= NMATS; ++code) {
        const auto lines = HUB_PUTSIG(code, in, st);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    const auto csys = HUB_PUTCSYS(in, st);
    out.insert(out.end(), csys.begin(), csys.end());
    for (int selector : {1, 2}) {
        const auto lines = HUB_PUTSIGW(selector, in, st);
        out.insert(out.end(), lines.begin(), lines.end());
    }
    const auto ratp = HUB_PUTRAT(in, st);
    out.insert(out.end(), ratp.begin(), ratp.end());
    const auto sgmp = HUB_PUTSGMP(in, st);
    out.insert(out.end(), sgmp.begin(), sgmp.end());
    // Unknown sections move to the end but keep their order among themselves.
    for (const SourceSection& src : sections)
        if (!known(src.name)) {
            zivazo::Section s = open_at(src);
            copy(s, 0, src.count);
        }

    std::vector<Record> written;
    written.reserve(out.size());
    for (const std::string& line : out) written.push_back(zivazo::make_record(line));
    zivazo::ALIGN_COMMENTS(target, written);
}

}  // namespace devuzu6::hub
