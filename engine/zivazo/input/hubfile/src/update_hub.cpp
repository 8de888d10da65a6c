// HUB_UPDATEHUB: a complete new HUBFILE (target 1) or the result copy
// HBRFILE (target 2) from the current HUBFILE and the run's state.  The new
// file replaces the old one only once it is complete.

#include "hub_internal.h"
#include "hubfile/write_hub.h"
#include "matrix_blocks.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"
#include "orbitlabels/orbit_labels.h"
#include "platform/atomic_file.h"

#include <set>
#include <sstream>

namespace zivazo::hub {

namespace {

// The sections of the file in order: header record (0-based), record count, name.
struct Span {
    // `count` includes the header record, so the next section begins at first + count.
    std::size_t first = 0, count = 0;
    std::string name;
};

// Each new span provisionally runs to the end of the records and is shortened when the next header
// turns up. Headers at records 3 and 10 of 25 give the spans (3, 7) and (10, 15). Records before
// the first header belong to no span.
std::vector<Span> sections_of(const std::vector<Record>& records) {
    std::vector<Span> spans;
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::string low = records[r];
        kernels::LOWER_CASE(low, static_cast<int>(low.size()));
        const auto at = low.find("<section=");
        if (at == std::string::npos) continue;
        if (!spans.empty()) spans.back().count = r - spans.back().first;
        // The name is the four characters after "<section=", in lower case; the comparisons
        // further down all use four-letter names in this form.
        spans.push_back({r, records.size() - r, low.substr(at + 9, 4)});
    }
    return spans;
}

// Strips the trailing blanks of the fixed-width records; an all-blank record becomes an empty
// line. A range that reaches past the last record is cut there.
void copy_records(std::vector<std::string>& out, const std::vector<Record>& records, std::size_t first, std::size_t count) {
    for (std::size_t r = first; r < first + count && r < records.size(); ++r) {
        const auto last = records[r].find_last_not_of(' ');
        out.push_back(last == std::string::npos ? std::string() : records[r].substr(0, last + 1));
    }
}

// A section view over a span of the records whose rebuilt items land there.
Section section_at(std::vector<Record>& records, const Span& span) {
    // `sect` is a view into the caller's vector, so an item rewritten through the section changes
    // `records` itself, while `work` is a separate copy. The vector must outlive the section and
    // must not be resized while it is in use.
    Section s;
    s.sect = std::span<Record>(records).subspan(span.first);
    s.nsec = static_cast<int>(span.count);
    s.nsec1 = std::max(s.nsec, 1);
    s.work.assign(records.begin() + static_cast<long>(span.first),
                  records.begin() + static_cast<long>(span.first + span.count));
    // An empty span still gets one blank record, in step with nsec1, which is at least 1.
    if (s.work.empty()) s.work.assign(1, Record(RECORD_WIDTH, ' '));
    return s;
}

// Values stand one blank after the "=", as the readers' own rewrites leave them.
ItemFlags update_text(Section& s, std::string_view key, std::string value, int length, std::string_view label) {
    // The value is padded or cut to `length`, leading blank included: "One" with length 10 becomes
    // a blank, "One" and six more blanks. The returned flags tell the caller whether the item was
    // absent.
    if (value.empty() || value[0] != ' ') value.insert(0, " ");
    value.resize(static_cast<std::size_t>(length), ' ');
    return READ_CHAR(s, key, value, length, label40(label), ItemMode::write);
}

// The shell a corr section names, or nothing.
bool corr_shell(const std::vector<Record>& records, const Span& span, const HubRunInputs& in, int yharm, int& atom,
                int& l) {
    // The component names are built once, on the first call, and shared by later ones.
    static const ComponentNames names = make_component_names();
    // Works on a copy, so that trying to read a section leaves the records to be written
    // untouched.
    std::vector<Record> copy(records.begin() + static_cast<long>(span.first),
                             records.begin() + static_cast<long>(span.first + span.count));
    Section s = section_at(copy, {0, copy.size(), "corr"});
    std::string cstate(20, ' ');
    try {
        READ_CHAR(s, "cstate", cstate, 20, "", ItemMode::read);
    } catch (const engine::RunStop&) {
        // A section without a readable state is no error here: it matches no shell, and
        // HUB_UPDATEHUB carries it over unchanged.
        return false;
    }
    std::string lab = lower_without_blanks(cstate);
    if (lab.empty()) return false;
    // GET_STATE takes a 20-character label, so the width is restored after the blanks were
    // squeezed out.
    lab.resize(20, ' ');
    int spin = 0, n = 0, m = 0;
    try {
        GET_STATE(lab, 20, atom, spin, n, l, m, yharm, names);
    } catch (const engine::RunStop&) {
        return false;  // a section beyond the states, with a label no state has: carried over as it stands
    }
    // `atom` and `l` have meaning only when the result is true. The atom is checked against the
    // structure here, while l is left for the caller to compare.
    return atom >= 1 && atom <= in.natom;
}

std::string axis_text(const Axis& v) {
    auto one = [](double x) { return trimmed(real_item_text(x)); };
    return one(v[0]) + ", " + one(v[1]) + ", " + one(v[2]);
}

// Whether the text of matrix blocks holds a nonzero imaginary part.
bool has_imaginary_parts(const std::string& text) {
    // Walks the text as a small state machine. A line starting with "!" opens a block, which is
    // imaginary if the line contains "IMAG"; rows starting with a blank belong to the open block,
    // and an empty or any other line closes it.
    std::istringstream lines(text);
    bool imag = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '!') {
            imag = line.find("IMAG") != std::string::npos;
            continue;
        }
        if (!imag || line.empty() || line[0] != ' ') {
            imag = false;
            continue;
        }
        // A trailing "!" comment is cut off before the numbers are read. Reading a row ends at the
        // first item that is not a number.
        std::string values = line.substr(0, line.find('!'));
        kernels::ListDirectedReader reader(values);
        double v = 0.0;
        while (reader.next_double(v) == kernels::ListStatus::ok)
            if (v != 0.0) return true;
    }
    return false;
}

// Produces the data sections in file order and records in `written` the names that now have new
// text. HUB_UPDATEHUB calls it twice: once as a trial in the complex format whose text is only
// inspected, and once for the file itself.
void write_data_sections(std::ostream& out, const HubRunInputs& in, HubState& st, int format, std::set<std::string>& written,
                         const std::vector<Record>& records, const std::vector<Span>& spans, std::vector<std::string>* copied,
                         bool with_csys = true) {
    // A writer that produces no text leaves its name unmarked, so an old section of that name is
    // carried over by the last loop of HUB_UPDATEHUB instead of vanishing.
    auto mark = [&](std::ostringstream& text, const char* name) {
        if (!text.str().empty()) written.insert(name);
        out << text.str();
    };
    // The order must follow the kind numbers of HUB_WRIREP: kind 1 is marked as dhub, kind 8 as
    // bmas.
    static const char* local_names[8] = {"dhub", "vhub", "vdbc", "vcns", "oinv", "eimp", "eloc", "bmas"};
    for (int kind = 1; kind <= 8; ++kind) {
        std::ostringstream t;
        HUB_WRIREP(t, kind, in, st, nullptr, format);
        mark(t, local_names[kind - 1]);
    }
    if (with_csys) {
        std::ostringstream t;
        HUB_WRICSYS(t, in, st, format);
        mark(t, "csys");
    }
    // Without a DMFT scheme the frequency sections are neither written nor marked, so those in the
    // old file pass through unchanged.
    if (!dmft_scheme(st.ctrl.scheme)) return;
    for (int kind = 1; kind <= 2; ++kind) {
        std::ostringstream t;
        HUB_WRIRAT(t, kind, in, st, format);
        mark(t, kind == 1 ? "srat" : "drat");
    }
    {
        std::ostringstream t;
        HUB_WRIVCPA(t, in, st, format);
        mark(t, "vcpa");
    }
    // Copies the first old section of that name to the stream. `copied` is tested for null and
    // nothing more: the trial run passes null and marks nothing, the real run marks the name so
    // that the section is not copied a second time.
    auto copy_named = [&](const char* name) {
        for (const auto& sp : spans)
            if (sp.name == name) {
                std::vector<std::string> lines;
                copy_records(lines, records, sp.first, sp.count);
                for (const auto& line : lines) out << line << '\n';
                if (copied) written.insert(name);
                break;
            }
    };
    // The mesh decides which pair of tables comes from the state and which passes through from the
    // old file: sigr and delr are written for grid 1, sigw and delw otherwise. Either way the file
    // order is sigw, delw, sigr, delr.
    if (st.mesh.grid == 1) {
        copy_named("sigw");
        copy_named("delw");
        for (int kind = 1; kind <= 2; ++kind) {
            std::ostringstream t;
            HUB_WRISIGR(t, kind, in, st, format);
            mark(t, kind == 1 ? "sigr" : "delr");
        }
    } else {
        for (int kind = 1; kind <= 2; ++kind) {
            std::ostringstream t;
            HUB_WRISIGW(t, kind, in, st, format);
            mark(t, kind == 1 ? "sigw" : "delw");
        }
        copy_named("sigr");
        copy_named("delr");
    }
}

}  // namespace

// Edits the items of the old file in memory, gathers the new lines in `out` and hands them over
// for writing at the end. A status of 0 for the target file means there is nothing to update.
void HUB_UPDATEHUB(int target, const HubRunInputs& in, HubState& st) {
    if ((target == 1 && in.hubfile_status == 0) || (target == 2 && in.hbrfile_status == 0)) return;
    // The source is HUBFILE for both targets; the target decides only where the result goes.
    std::vector<Record> records = read_records(in.hubfile);
    const std::string output = target == 1 ? in.hubfile : in.hbrfile;
    // The spans stay valid through all later edits, because items are rewritten inside existing
    // records and added lines go to `out`, never into `records`.
    const auto spans = sections_of(records);
    // Marks sections that are already placed or deliberately dropped, so that the last loop does
    // not write them again.
    std::vector<bool> used(spans.size(), false);
    auto find = [&](std::string_view name) -> int {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (spans[i].name == name) return static_cast<int>(i);
        return -1;
    };
    std::vector<std::string> out{" <FILE=HUBFILE,INPUT=MODERN>", std::string(52, '*')};
    // Lines before the first section (other than the format line and the
    // asterisk line this writer puts there) are kept.
    const std::size_t head_end = spans.empty() ? records.size() : spans.front().first;
    // Record 0 is the old format line, which the new one above replaces. Blank lines and rows of
    // asterisks are skipped, otherwise another row would pile up with each update.
    for (std::size_t r = 1; r < head_end; ++r) {
        const std::string t = trimmed(records[r]);
        if (!t.empty() && t.find_first_not_of('*') != std::string::npos) copy_records(out, records, r, 1);
    }
    // Accepts the -1 that `find` gives for a missing section, so callers need no test. Items must
    // be updated before this call, since it copies the records as they are at that moment.
    auto copy_section = [&](int i) {
        if (i < 0) return;
        used[static_cast<std::size_t>(i)] = true;
        copy_records(out, records, spans[static_cast<std::size_t>(i)].first, spans[static_cast<std::size_t>(i)].count);
    };

    // When a matrix would lose its imaginary part in the real format, the
    // file is written in the complex format instead.
    int format = st.ctrl.format;
    // The trial output uses format 2, where imaginary parts appear in the text. A single nonzero
    // one, say 0.2 in one element, switches the whole file to the complex format.
    if (format == 1) {
        std::ostringstream probe;
        std::set<std::string> ignored;
        // Only custom shells take their transformation back from the file.
        bool custom = false;
        for (const auto& sh : correlated_shells(in, st.corr)) custom = custom || st.corr.crdsys(sh.l, sh.atom) == 6;
        write_data_sections(probe, in, st, 2, ignored, records, spans, nullptr, custom);
        if (has_imaginary_parts(probe.str())) format = 2;
    }

    const int ctrl = find("ctrl");
    if (ctrl >= 0) {
        Section s = section_at(records, spans[static_cast<std::size_t>(ctrl)]);
        static const char* harmonics[5] = {"", "Cubic", "Spherical", "Spinor", "RelCub"};
        // The item iharm receives the output harmonics yharm, because the matrices are written in
        // that representation and the next run must read them in it.
        update_text(s, "iharm", st.ctrl.yharm >= 1 && st.ctrl.yharm <= 4 ? harmonics[st.ctrl.yharm] : "", 10,
                    "! Cubic/Spherical harmonics (input)");
        update_text(s, "rorbs", in.norbs == 1 ? "One" : "Both", 10, "! One/Both orbits to read");
        update_text(s, "rspin", in.nspin == 1 ? "One" : "Both", 10, "! One/Both spins  to read");
        // The format item is touched only when the trial forced the complex format; otherwise its
        // old text stands.
        if (format != st.ctrl.format) update_text(s, "format", "Complex", 10, "! Real/Complex input/output");
        copy_section(ctrl);
    }
    // A file without a mesh section may hold these items in dmft, which is then updated in its
    // place. If both exist, mesh is used.
    int mesh = find("mesh");
    const int dmft = find("dmft");
    if (mesh < 0) mesh = dmft;
    else if (dmft >= 0) used[static_cast<std::size_t>(dmft)] = true;  // the reader ignores it too
    if (mesh >= 0) {
        Section s = section_at(records, spans[static_cast<std::size_t>(mesh)]);
        double chem = st.mesh.chem;
        READ_CHAR(s, "chem", chem, label40("! Fermi energy (Ry)"), ItemMode::write);
        copy_section(mesh);
    }
    copy_section(find("iter"));
    copy_section(find("gloc"));
    copy_section(find("sigk"));

    // Each correlated state takes the corr section that names its shell.
    for (const auto& sh : correlated_shells(in, st.corr)) {
        // The search runs to the end, so of two unused corr sections naming the same shell the
        // later one is rewritten; the earlier stays unused and is carried over at the end. A shell
        // that no section names gets no new section.
        int chosen = -1;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            int atom = 0, l = -1;
            if (spans[i].name == "corr" && !used[i] && corr_shell(records, spans[i], in, st.ctrl.yharm, atom, l) &&
                atom == sh.atom && l == sh.l)
                chosen = static_cast<int>(i);
        }
        if (chosen < 0) continue;
        used[static_cast<std::size_t>(chosen)] = true;
        const Span& sp = spans[static_cast<std::size_t>(chosen)];
        Section s = section_at(records, sp);
        const auto& c = st.corr;
        const int l = sh.l, a = sh.atom;
        // The matrices are written in the output frame: the next run reads
        // them in that frame, global where no output system was given.
        auto text_or = [](const std::string& text, const char* otherwise) {
            return trimmed(text).empty() ? std::string(otherwise) : text;
        };
        // An input item the section lacks is added when the output frame
        // needs it: without it the next run would take the matrices as global.
        std::vector<std::string> added;
        // Updates the item where it stands. If it is absent and the frame depends on it, a
        // complete line is collected in `added`, which is placed directly below the section
        // header.
        auto put = [&](std::string_view key, const std::string& value, int length, std::string_view label, bool needed) {
            const ItemFlags f = update_text(s, key, value, length, label);
            if (f.absent && needed) {
                std::string text = trimmed(value);
                added.push_back(" " + std::string(key) + " = " + text + " " + label40(label));
            }
        };
        // An output system or spin frame that was never given counts as global. Existing items are
        // then set to "global", but none is added.
        const bool out_sys = !trimmed(c.outsys_text(l, a)).empty();
        const bool out_spn = !trimmed(c.outspn_text(l, a)).empty();
        put("inpsys", text_or(c.outsys_text(l, a), "global"), 10, "! global/local coordinate system", out_sys);
        // Axis, angle and inversion are touched only if the state holds a text for them. They are
        // required as soon as either the orbital or the spin frame is given, since both may depend
        // on them.
        if (!trimmed(c.outaxis_text(l, a)).empty())
            put("inpaxis", c.outaxis_text(l, a), 80, "! rotational axis", out_sys || out_spn);
        if (!trimmed(c.outangle_text(l, a)).empty())
            put("inpangle", c.outangle_text(l, a), 80, "! rotational angle", out_sys || out_spn);
        if (!trimmed(c.outinv_text(l, a)).empty())
            put("inpinv", c.outinv_text(l, a), 10, "! apply inversion after rotation", out_sys || out_spn);
        put("inpspn", text_or(c.outspn_text(l, a), "global"), 10, "! spinor rotations to local system", out_spn);
        // The written spin axis is the current one.
        update_text(s, "axold", trimmed(c.axmag_text(l, a)).empty() ? " " + axis_text(c.axmag(l, a)) : c.axmag_text(l, a),
                    80, "! old magnetization axis");

        // This copy is taken after the updates above and serves only to locate the INFO
        // subsection.
        std::vector<Record> own(records.begin() + static_cast<long>(sp.first),
                                records.begin() + static_cast<long>(sp.first + sp.count));
        Section whole = section_at(own, {0, own.size(), "corr"});
        Section info = open_subsection(whole, "info");
        // istart counts from 1, info_first from 0. With 20 records, istart = 13 and nsec = 4,
        // info_first is 12: the header, records 1 to 11 and records 16 to 19 are copied and the
        // old INFO block is left out. Without one, info_first equals the section length and the
        // last copy is empty.
        const std::size_t info_first = info.present() ? static_cast<std::size_t>(info.istart - 1) : sp.count;
        const std::size_t info_count = info.present() ? static_cast<std::size_t>(info.nsec) : 0;
        copy_records(out, records, sp.first, 1);
        out.insert(out.end(), added.begin(), added.end());
        copy_records(out, records, sp.first + 1, info_first - 1);
        copy_records(out, records, sp.first + info_first + info_count, sp.count - info_first - info_count);
        // The INFO block is rebuilt from the state at the end of the section; with no lines to
        // store, none is written.
        if (c.ninfo(l, a) >= 1) {
            out.push_back(" <Subsection=INFO>" + std::string(14, ' ') + "! Additional INFO:");
            // For an all-blank line find_last_not_of returns npos, and npos + 1 wraps to 0, giving
            // an empty line.
            for (const auto& line : c.impinfo(l, a)) out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
    }

    // `written` must be filled before the last loop, which uses it to tell replaced sections from
    // those to carry over.
    std::set<std::string> written;
    std::ostringstream data;
    write_data_sections(data, in, st, format, written, records, spans, &out);
    {
        std::istringstream lines(data.str());
        for (std::string line; std::getline(lines, line);) out.push_back(line);
    }
    // Every other section of the file is carried over as it stands; the plot
    // tables are made anew.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto& name = spans[i].name;
        if (used[i] || written.count(name) || name == "sigf" || name == "delf") continue;
        // These sections were placed above in their fixed order. One that is still unused here is
        // a repeat of the same name and is left out.
        if (name == "ctrl" || name == "mesh" || name == "dmft" || name == "iter" || name == "gloc" || name == "sigk")
            continue;
        copy_section(static_cast<int>(i));
    }

    // Lines go back to fixed-width records before the comments are aligned and the file is
    // written.
    std::vector<Record> result;
    result.reserve(out.size());
    for (const auto& line : out) result.push_back(make_record(line));
    ALIGN_COMMENTS(output, result);

    if (st.ctrl.sigmaf == 1 || st.ctrl.deltaf == 1) {
        std::ostringstream plots;
        HUB_WRIPLOT(plots, 1, in, st);
        HUB_WRIPLOT(plots, 2, in, st);
        if (!plots.str().empty()) {
            std::string text;
            // The plot tables are appended to the finished file as read back from disk, trailing
            // blanks removed, and the whole text then replaces it in one step. If that fails, the
            // run stops with a message naming the file.
            for (const auto& rec : read_records(output)) text += rec.substr(0, rec.find_last_not_of(' ') + 1) + '\n';
            text += plots.str();
            try {
                platform::replace_file_atomically(output, text);
            } catch (const platform::FileError& error) {
                engine::stop_in("HUB_UPDATEHUB", {"Cannot write the plot tables into", output, error.what()});
            }
        }
    }
}

}  // namespace zivazo::hub
