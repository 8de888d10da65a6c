/*
 * Small services for the HUBFILE readers and writers: opening sections, reading and folding word
 * items, writing notes, stopping on bad input, and listing the correlated shells and atoms. Word
 * items go through read_word into a ten-character buffer, which word_of or prefix_of then folds
 * for matching. The shell and atom lists are built from the catom and cshell tables, so those have
 * to be filled first. Atom numbers count from 1, while the vectors behind them start at 0.
 */
#include "hub_internal.h"

#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "orbitlabels/orbit_labels.h"

namespace zivazo::hub {

Section open_hub_section(std::vector<Record>& records, std::string_view name, std::string_view label) {
    Section s = open_section(records, name);
    put_header_label(s, label);
    return s;
}

std::string word_of(const std::string& buffer) {
    std::string w = lower_without_blanks(padded(buffer, 10));
    return w.size() >= 10 ? std::string() : w;
}

std::string prefix_of(const std::string& buffer, std::size_t n) {
    // Unlike word_of this accepts a value that fills all ten characters, because just its start is
    // matched.
    return lower_without_blanks(padded(buffer, 10)).substr(0, n);
}

ItemFlags read_word(Section& s, std::string_view key, std::string& buffer, std::string_view preset,
                    std::string_view label) {
    buffer = padded(preset, 10);
    return READ_CHAR(s, key, buffer, 10, label40(label), REWRITE);
}

void readhub_message(std::string_view text) {
    engine::write_line("Message from <READHUB>::");
    engine::write_line(text);
}

void readhub_warning(std::string_view text) {
    engine::write_line("Warning from <READHUB>::");
    engine::write_line(text);
}

std::string hubfile_name() { return "HUBFILE " + current_input_file(); }

void bad_value(std::string_view section, std::string_view key, std::string_view value, std::string_view why,
               std::string_view text) {
    engine::stop_in("HUB_READHUB",
                    {hubfile_name() + ", <SECTION=" + std::string(section) + ">, " + std::string(key) + " = " +
                         trimmed(value),
                     why},
                    text);
}

void section_too_short(std::string_view section, std::string_view what, int need, int have) {
    engine::stop_in("HUB_READHUB",
                    {hubfile_name() + ", <SECTION=" + std::string(section) + ">: the section ends before " +
                         std::string(what),
                     "it needs " + std::to_string(need) + " lines and holds " + std::to_string(have) + "."},
                    "Section " + std::string(section) + " of HUBFILE is too short");
}

int matrix_block_lines(int l, const CtrlSettings& ctrl) {
    // A sub-block is one title line and 2l+1 rows, hence 2l+2. For l = 2, format 2, rorbs 1 and
    // rspin 2 the block takes 6 * 2 * 1 * 2 = 24 records.
    return (2 * l + 2) * ctrl.format * ctrl.rorbs * ctrl.rspin;
}

std::string shell_label(const HubRunInputs& in, const Shell& shell, int yharm) {
    static const ComponentNames names = make_component_names();
    const int sort = in.sort_of_atom[static_cast<std::size_t>(shell.atom - 1)];
    std::string name = trimmed(in.sort_name[static_cast<std::size_t>(sort)]);
    std::string label(40, ' ');
    SET_STATE(label, 40, name, shell.atom, 0, shell.n, shell.l, -100, yharm, names);
    return trimmed(label);
}

// sect is a view into this object's own records vector, so a copied OneLine would still view the
// source's storage. Keep the object in place while its section is in use.
OneLine::OneLine(const Record& line) : records{line} {
    section.sect = std::span<Record>(records);
    section.work = records;
    section.nsec = 1;
    section.nsec1 = 1;
}

void book_memory(const HubRunInputs& in, HubState& st, double mb, std::string_view routine) {
    // The state keeps its own total even when the run has no memory book.
    st.memory_mb += mb;
    if (in.memory) in.memory->add(mb, routine);
}

int HubRunInputs::lmax() const {
    int l = 0;
    for (int v : lmaxb) l = std::max(l, v);
    return l;
}

int HubRunInputs::lmaxb_of_atom(int atom) const {
    return lmaxb[static_cast<std::size_t>(sort_of_atom[static_cast<std::size_t>(atom - 1)])];
}

std::vector<Shell> correlated_shells(const HubRunInputs& in, const CorrTables& corr) {
    std::vector<Shell> shells;
    if (corr.catom.empty()) return shells;
    int offset = 0;
    for (int a = 1; a <= in.natom; ++a) {
        if (corr.catom[static_cast<std::size_t>(a - 1)] == 0) continue;
        for (int l = 0; l <= in.lmaxb_of_atom(a); ++l)
            if (corr.cshell(l, a) != 0) {
                shells.push_back({a, l, corr.cshell(l, a), offset});
                // The offset counts the orbitals of the shells listed before: a p shell followed
                // by a d shell gets 0 and 3, and the next shell starts at 8.
                offset += 2 * l + 1;
            }
    }
    return shells;
}

std::vector<int> correlated_atoms(const HubRunInputs& in, const CorrTables& corr) {
    std::vector<int> atoms;
    // An empty catom ends the loop before it is indexed.
    for (int a = 1; a <= in.natom && !corr.catom.empty(); ++a)
        if (corr.catom[static_cast<std::size_t>(a - 1)] != 0) atoms.push_back(a);
    return atoms;
}

}  // namespace zivazo::hub
