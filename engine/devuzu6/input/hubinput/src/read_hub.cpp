// The reader frame of the older HUBFILE: the form check, the section table
// in its reading order, the write-back and the rewrite in canonical form.

#include <filesystem>
#include <string>

#include "engine/run_stop.h"
#include "hub_common.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

namespace devuzu6::hub {

namespace {

bool dmft_scheme(int scheme) { return scheme >= SCHEME_IMA && scheme <= SCHEME_SGM; }

// "input=modern" from one of the columns 1 to 80 accepts the file; an
// "input=classic" that begins first refuses it.
bool modern_form(const std::vector<Record>& records) {
    if (records.empty()) return false;
    std::string first = records[0];
    for (char& c : first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t j = 0; j < 80 && j < first.size(); ++j) {
        if (first.compare(j, 13, "input=classic") == 0) return false;
        if (first.compare(j, 12, "input=modern") == 0) return true;
    }
    return false;
}

}  // namespace

const std::vector<SectionEntry>& older_section_table() {
    static const std::vector<SectionEntry> table{
        {"ctrl", [](int) { return true; }, HUB_READHUB_CTRL},
        {"dmft", [](int) { return true; }, HUB_READHUB_DMFT},
        {"corr", [](int) { return true; }, HUB_READHUB_CORR},
        {"mats", [](int) { return true; }, HUB_READHUB_MATS},
        {"csys", [](int) { return true; }, HUB_READHUB_CSYS},
        {"sigw", [](int s) { return s == SCHEME_IMA || s == SCHEME_RAT; }, HUB_READHUB_SIGW},
        {"ratp", [](int s) { return dmft_scheme(s); }, HUB_READHUB_RAT},
        {"sgmp", [](int s) { return s == SCHEME_SGM; }, HUB_READHUB_SGMP},
    };
    return table;
}

void READHUB(const OlderHubInputs& in, OlderHubState& st) {
    st = OlderHubState{};
    st.ctrl.scheme = SCHEME_LDA;
    st.dmft.efermi = in.efermi;
    if (in.hub_flag < 1) return;
    if (!std::filesystem::exists(in.hubfile))
        readhub_stop({"Input HUBFILE " + in.hubfile, "cannot be found. Check path and", "its existence."});
    const zivazo::InputFileScope scope(in.hubfile);
    std::vector<Record> records = zivazo::read_records(in.hubfile);
    if (!modern_form(records)) readhub_stop({"Classic input not supported in HUBFILE"});
    Representation rep;
    for (const SectionEntry& e : older_section_table())
        if (e.wanted(st.ctrl.scheme)) e.read(records, in, st, rep);
    // Each correlated state has its CORR section; a scheme other than lda
    // with none would run as plain lda and say nothing.
    if (st.ctrl.ncrl == 0 && st.ctrl.scheme != SCHEME_LDA)
        readhub_stop({"HUBFILE " + in.hubfile + ", <SECTION=CTRL>, ncrl = 0:",
                      "a correlated scheme needs at least one correlated state (ncrl >= 1, each with its CORR section)."});
    st.rep = rep;
    st.read = true;
    zivazo::REWRITE_SETTINGS(in.hubfile, records);
    HUB_UPDATEHUB(1, in, st);
}

}  // namespace devuzu6::hub
