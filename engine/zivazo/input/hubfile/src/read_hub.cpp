// The reader frame: HUBFILE's format line, the section readers in their
// fixed order, and the rewrite with every setting explicit.

#include "hub_internal.h"
#include "hubfile/read_hub.h"
#include "hubfile/write_hub.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

#include <filesystem>

namespace zivazo::hub {

namespace {

enum class Format { classic, modern, unknown };

// Only the first record is examined, in a lower-cased copy, so the record itself keeps its case.
// The leftmost match starting in the first 80 columns decides; an empty file counts as one blank
// record and so gives unknown.
Format format_of(const std::vector<Record>& records) {
    std::string first = records.empty() ? Record(RECORD_WIDTH, ' ') : records.front();
    kernels::LOWER_CASE(first, static_cast<int>(first.size()));
    for (std::size_t col = 0; col < 80 && col < first.size(); ++col) {
        if (first.compare(col, 13, "input=classic") == 0) return Format::classic;
        if (first.compare(col, 12, "input=modern") == 0) return Format::modern;
    }
    return Format::unknown;
}

}  // namespace

void HUB_READHUB(const HubRunInputs& in, HubState& st) {
    // Set before the early return, so a run whose hubfile_status is zero or negative still leaves
    // with code 0, the lda scheme.
    st.ctrl.scheme = 0;
    if (in.hubfile_status <= 0) return;
    if (!std::filesystem::exists(in.hubfile)) engine::TERMINATE("Hubfile not found!");
    const InputFileScope scope(in.hubfile);
    std::vector<Record> records = read_records(in.hubfile);

    const Format format = format_of(records);
    if (format == Format::classic) engine::TERMINATE("Classic input not supported in HUBFILE");
    if (format == Format::unknown) engine::TERMINATE("<HUBFILE> format not recognized!");
    // Overwriting is the default, and only overwrite=false in the first record turns it off.
    const bool overwrite = records.empty() || !header_flag(records.front(), "overwrite=false");
    st.rewrites_hubfile = overwrite;

    // The order matters: later readers branch on the scheme that ctrl sets, MATS puts the chem
    // read by MESH on the impurity levels, and the matrix readers take their shells from st.corr.
    HUB_READHUB_CTRL(records, in, st);
    HUB_READHUB_MESH(records, in, st);
    HUB_READHUB_ITER(records, in, st);
    HUB_READHUB_GLOC(records, in, st);
    HUB_READHUB_CORR(records, in, st);
    HUB_READHUB_MATS(records, in, st);
    HUB_READHUB_CSYS(records, in, st);
    HUB_READHUB_SIGK(records, in, st);
    if (dmft_scheme(st.ctrl.scheme)) {
        HUB_READHUB_RAT(records, in, st);
        READHUB_VCPA(records, in, st);
    }
    if (st.ctrl.scheme == SCHEME_IMA) HUB_READHUB_SIGW(records, in, st);
    if (st.ctrl.scheme == SCHEME_REA) HUB_READHUB_SIGR(records, in, st);

    // All section readers work on the same records, so these are written back only after the last
    // reader has run.
    if (overwrite) {
        REWRITE_SETTINGS(in.hubfile, records);
        HUB_UPDATEHUB(1, in, st);
    }
}

}  // namespace zivazo::hub
