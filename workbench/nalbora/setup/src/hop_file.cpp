// HOPFILE: the tight-binding basis (one TBAS section per hybridised state)
// and the hopping integrals.
#include "setup/engine_files.h"
#include "setup/hub_words.h"
#include "setup/key_lines.h"
#include "setup/orbital_label.h"
#include "setup/text_tools.h"

#include "lorvex/conversions.h"

namespace nalbora::setup {
namespace {

// Thrown by write_body to give up at the first bad entry; WriteHopFile turns its text into the
// failure message.
struct Stop {
    std::string text;
};

// Only the first letter counts, in either case: "yes", "N" and "no" all pass.
bool inversion_word(const std::string& text) {
    return !text.empty() && (std::tolower(static_cast<unsigned char>(text[0])) == 'n' ||
                             std::tolower(static_cast<unsigned char>(text[0])) == 'y');
}

bool complex_value(const std::string& text) {
    fenwic::CCmpVal v;
    return lorvex::CString_to_CmpVal(text, v) == 1;
}

void write_body(FileText& out, const SetupModel& s, int task) {
    const HoppingsBar& h = s.hoppings;
    out.line("<FILE=HOPFILE,INPUT=MODERN>");
    out.line(std::string(59, '*'));
    out.line("<SECTION=CTRL>");
    out.line(" Scheme = Electrons");
    // A negative index is raised to 0, so the first harmonics word is written. Orbital labels are
    // checked below against hi + 1, the notation number, which counts from 1.
    const int hi = std::max(harmonics_index(h.harmonics), 0);
    out.line(" IHarm = " + kHarmonicsWords[static_cast<std::size_t>(hi)]);
    // Task 3 swaps the first two notations in YHarm: with hi = 0, IHarm gets word 0 and YHarm word
    // 1. For the other two notations it writes no YHarm line.
    if (task != 3)
        out.line(" YHarm = " + kHarmonicsWords[static_cast<std::size_t>(hi)]);
    else if (hi == 0 || hi == 1)
        out.line(" YHarm = " + kHarmonicsWords[static_cast<std::size_t>(1 - hi)]);
    out.line(" Format = Complex");
    // A filling that is blank or not a number is left out without a message.
    if (!trim(h.filling).empty() && is_real(h.filling)) out.line(" Fill = " + h.filling);
    const int n = h.states.count();
    out.line(" nTBS = " + int_text(n));
    // Without states the file ends here, with no HOPP section; ReadHopFile likewise stops at nTBS
    // = 0.
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
        const ItemEditor& e = h.states.editor(i);
        const auto col = [&](int c) { return blank_free(e.fields.at(static_cast<std::size_t>(c))); };
        out.line("<SECTION=TBAS>");
        const std::string label = blank_free(e.label);
        if (!parse_orbital_label(label, hi + 1)) throw Stop{"Orbital syntax error detected."};
        out.line(" hState = " + label);
        // The local input system needs axis, angle and inversion together. If one of them is
        // empty, the state is written as global and the other two are not stored.
        if (!col(2).empty() && !col(3).empty() && !col(4).empty()) {
            out.line(" InpSys = local");
            // The calculator only tests the expression; the text itself goes into the file, so it
            // reads back as the user typed it.
            if (!evaluates(col(2), 3)) throw Stop{"Input axis not set."};
            out.line(" InpAxis = " + col(2));
            if (!evaluates(col(3), 1)) throw Stop{"Input angle not set."};
            out.line(" InpAngle = " + col(3));
            if (!inversion_word(col(4))) throw Stop{"Input inversion not set."};
            out.line(" InpInv = " + col(4));
        } else {
            out.line(" InpSys = global");
        }
        const std::string rotate = col(5);
        if (!rotate.empty()) {
            // The local form has five parts: "0,0,1,90,no" gives axis 0,0,1, angle 90 and
            // inversion no. An empty field writes no OutSys line at all.
            const auto items = split_at(rotate, ',');
            if (items.size() == 5) {
                out.line(" OutSys = local");
                const std::string axis = items[0] + "," + items[1] + "," + items[2];
                std::string msg;
                if (!evaluates(axis, 3, &msg) || !evaluates(items[3], 1, &msg)) throw Stop{msg};
                out.line(" OutAxis = " + axis);
                out.line(" OutAngle = " + items[3]);
                // The empty text makes writer_error fall back to its general message.
                if (!inversion_word(items[4])) throw Stop{""};
                out.line(" OutInv = " + items[4]);
            } else if (lower(rotate) == "global") {
                out.line(" OutSys = global");
            } else {
                throw Stop{"Output system not set properly."};
            }
        }
    }
    const int m = h.count_hoppings();
    out.line("<SECTION=HOPP>");
    out.line(" nHop = " + int_text(m));
    out.line("! From:     To:    Via Connection:    Energy:   Overlap:");
    for (int i = 0; i < m; ++i) {
        const auto& row = h.hoppings[static_cast<std::size_t>(i)];
        std::vector<std::string> cells;
        for (int c = 1; c <= 5; ++c) cells.push_back(blank_free(row[static_cast<std::size_t>(c)]));
        // Cells 3 and 4 are grid columns 4 and 5, energy and overlap; the three names before them
        // are written unchecked.
        if (!complex_value(cells[3]) || !complex_value(cells[4]))
            throw Stop{"Hopping " + int_text(i + 1) + ": energy and overlap must be complex values, e.g. (1.0,0.0)"};
        out.line(join(cells, " | "));
    }
}

FileResult error(const std::string& text) { return FileResult::failure({"Error! " + text}); }

}  // namespace

// The text is built in memory and committed only when the body is complete, so a bad entry leaves
// the stored file untouched.
FileResult WriteHopFile(const SetupModel& setup, const path& file, int task) {
    FileText out;
    try {
        write_body(out, setup, task);
    } catch (const Stop& stop) {
        return FileResult::failure({writer_error(stop.text)});
    }
    return out.commit(file);
}

// Works directly on `setup`, and a failure can come after harmonics, filling or states were
// already changed. A caller that must keep the old set-up on failure has to pass a copy, as
// LoadSetupFiles does.
FileResult ReadHopFile(SetupModel& setup, const path& file) {
    KeyLines k;
    if (auto failed = read_kind_file(file, "hopfile", {"HopFile is not recognized by the framework.", "Error in input data "}, k)) return *failed;
    HoppingsBar& h = setup.hoppings;
    const Section ctrl = k.section("<section=ctrl");
    // The notation is taken from YHarm, not IHarm; a file without it counts as cubic.
    const std::string yharm = lower(blank_free(k.take(ctrl, "yharm").value_or("cubic")));
    // Stays when none of the four words matches; `harmonics` is then 0 instead of a notation
    // number from 1 to 4.
    h.harmonics = "???";
    int harmonics = 0;
    for (int i = 0; i < 4; ++i)
        if (yharm == lower(kHarmonicsWords[static_cast<std::size_t>(i)])) {
            h.harmonics = kHarmonicsCaptions[static_cast<std::size_t>(i)];
            harmonics = i + 1;
        }
    const auto fill = k.take(ctrl, "fill");
    const auto fv = fill ? parse_real(*fill) : std::nullopt;
    h.filling = fv ? real_text(*fv) : "";
    const auto ntbs_text = k.take(ctrl, "ntbs");
    // A missing count is no error: the harmonics and filling just read are kept, and the states
    // and hoppings stay as they were.
    if (!ntbs_text) return FileResult::success();
    const auto ntbs = parse_int(*ntbs_text);
    if (!ntbs || *ntbs < 0) return error("Hopping states not set. (nTBS = " + *ntbs_text + ")");
    if (*ntbs == 0) return FileResult::success();
    int sections = 0;
    // Each search starts at the end of the section before. Sections beyond nTBS are allowed and
    // ignored.
    for (Section s = k.section("<section=tbas"); s.found(); s = k.section("<section=tbas", s.end)) ++sections;
    if (sections < *ntbs)
        return error("Hopping states not set. (nTBS = " + int_text(*ntbs) + ", TBAS sections: " + int_text(sections) + ")");
    const Section hopp = k.section("<section=hopp");
    const auto nhop_text = k.take(hopp, "nhop");
    const auto nhop = nhop_text ? parse_int(*nhop_text) : std::nullopt;
    if (!nhop || *nhop < 0 || hopp.end - hopp.header - 2 < *nhop)
        return error(nhop_text ? "Hoppings not set. (nHop = " + *nhop_text + ")" : "Hoppings not set.");
    // Collected apart from the set-up, so a malformed hopping line is reported before the states
    // or the grid are touched.
    std::vector<std::array<std::string, 6>> hoppings;
    for (int i = 0; i < *nhop; ++i) {
        const std::string& line = k.lines()[static_cast<std::size_t>(hopp.header + 2 + i)];
        const auto fields = split_at(line, '|');
        if (fields.size() != 5) return error("Hoppings not set. (hopping " + int_text(i + 1) + ": " + trim(line) + ")");
        std::array<std::string, 6> row;
        // The five fields go to columns 1 to 5, since column 0 of the grid is unused.
        for (int c = 0; c < 5; ++c) row[static_cast<std::size_t>(c + 1)] = blank_free(fields[static_cast<std::size_t>(c)]);
        hoppings.push_back(row);
    }

    // Placeholder rows set up nTBS items first, so that the loop below has an editor to fill for
    // each section.
    CCharArr rows(0, 12, 0, *ntbs - 1);
    for (int i = 0; i < *ntbs; ++i) rows.SetVal(1, i, "Loading...");
    h.states.set_table(&rows, *ntbs);
    int from = 0;
    for (int i = 0; i < *ntbs; ++i) {
        const Section sec = k.section("<section=tbas", from);
        from = sec.end;
        ItemEditor& e = h.states.editor(i);
        const std::string label = blank_free(k.take(sec, "hstate").value_or(""));
        if (!parse_orbital_label(label, harmonics)) return error("Error in orbital syntax detected.");
        e.label = label;
        e.fields[1] = label;
        const auto text = [&](const char* key) { return blank_free(k.take(sec, key).value_or("")); };
        // Both coordinate systems come back as they were written.
        e.fields[2] = text("inpaxis");
        e.fields[3] = text("inpangle");
        e.fields[4] = text("inpinv");
        const std::string outsys = lower(text("outsys"));
        const std::string axis = text("outaxis"), angle = text("outangle"), inv = text("outinv");
        // Rebuilds the single field that write_body splits: axis "0,0,1", angle "90" and inversion
        // "no" become "0,0,1,90,no". A local system without an axis comes back empty.
        e.fields[5] = outsys == "global" ? "global"
                      : outsys == "local" && !axis.empty() ? axis + "," + angle + "," + inv
                                                            : "";
        e.fields[6].clear();
        h.states.update_row(i);
    }
    // Keeps at least 11 rows and at least one empty row after the last hopping: 3 hoppings give 11
    // rows, 20 give 21.
    h.hoppings.assign(std::max<std::size_t>(hoppings.size() + 1, 11), std::array<std::string, 6>{});
    std::copy(hoppings.begin(), hoppings.end(), h.hoppings.begin());
    return FileResult::success();
}

}  // namespace nalbora::setup
