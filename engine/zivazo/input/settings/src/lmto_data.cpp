// Default LMTO data files: their names, and the atomic configuration each
// holds in its "<subsection=conf" block.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zivazo {

namespace {

constexpr int LAST_ELEMENT = 103;  // "lw"; entry 104 of the symbol table is a placeholder

[[noreturn]] void missing_data_file(const std::string& name) {
    readini_stop({"Default LMTO data file " + name, "cannot be found. Check whether the file",
                  "exists and the path is specified correctly", "in <SETUP> subroutine."});
}

// One level record: columns 1-9 ignored, "/" read as a blank, then
// n, l, k, an unused integer, the occupation and the energy.
bool read_level(std::string record, ConfLevel& level) {
    // The padding comes first so that the nine columns blanked next exist even in a short record.
    // The record is a copy, so the file image keeps its text.
    record.resize(RECORD_WIDTH, ' ');
    std::fill(record.begin(), record.begin() + 9, ' ');
    // A slash ends list-directed input, so without this step the values behind it would not be
    // read.
    std::replace(record.begin(), record.end(), '/', ' ');
    kernels::ListDirectedReader reader(record);
    int unused = 0;
    using kernels::ListStatus;
    if (reader.next_int(level.n) != ListStatus::ok || reader.next_int(level.l) != ListStatus::ok ||
        reader.next_int(level.k) != ListStatus::ok || reader.next_int(unused) != ListStatus::ok ||
        reader.next_double(level.occupation) != ListStatus::ok ||
        reader.next_double(level.energy) != ListStatus::ok)
        return false;
    // Every level starts as deep core here, since the record itself carries no class.
    level.cls = DEEP_CORE;
    return true;
}

}  // namespace

int nearest_element(double znuc) {
    // NaN, infinities and huge charges cannot be converted to int, so they give -1, which
    // default_lmto_file refuses with its message.
    if (!std::isfinite(znuc) || std::fabs(znuc) > 1.0e6) return -1;
    return round_half_away(znuc);
}

std::string default_lmto_file(const EngineFileTable& files, double znuc) {
    const int z = nearest_element(znuc);
    // The test applies to the rounded charge: 27.6 selects element 28, and -0.4 rounds to 0 and is
    // accepted.
    if (z < 0 || z > LAST_ELEMENT)
        readini_stop({"Nuclear charge ZNUC =" + fmt_real(znuc) + " has no element",
                      "in the table of default LMTO data files (0 to " + std::to_string(LAST_ELEMENT) + ").",
                      "Correct ZNUC in INIFILE."});
    std::string name = trimmed(files.LMT_PREFIX) + trimmed(element_symbol(z));
    if (name.size() > static_cast<std::size_t>(NAME_LIMIT))
        readini_stop({"Default LMTO data file " + name,
                      "has a name longer than " + std::to_string(NAME_LIMIT) + " characters.",
                      "Use an atomic-data directory with a shorter path."});
    return name;
}

std::vector<Record> load_lmto_file(const EngineFileTable& files, double znuc) {
    const std::string name = default_lmto_file(files, znuc);
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined ends in the same
    // message as a missing file.
    if (!std::filesystem::is_regular_file(name, ec)) missing_data_file(name);
    return read_lmto_file(name);
}

void INI_READCONF(const RunState& run, IniSettings& ini) {
    for (auto& sort : ini.sorts) {
        // Emptying the list first lets the routine run again without doubling the levels.
        sort.conf.clear();
        std::vector<Record> image = load_lmto_file(run.files, sort.znuc);
        const Section block = open_section(image, "<subsection=conf", "<subsection=", "ok");
        // The record right after the header is a column heading, not a level.
        for (int r = 2; r < block.nsec; ++r) {
            ConfLevel level;
            // The first record that does not hold six readable values ends the list, without an
            // error.
            if (!read_level(block.sect[static_cast<std::size_t>(r)], level)) break;
            // Tested before the level is added, so exactly MAX_CONF_LEVELS levels are accepted and
            // one more stops the run.
            if (static_cast<int>(sort.conf.size()) == MAX_CONF_LEVELS)
                readini_stop({"Default LMTO data file " + default_lmto_file(run.files, sort.znuc),
                              "holds more than " + std::to_string(MAX_CONF_LEVELS) +
                                  " atomic levels in its <subsection=conf> block."});
            sort.conf.push_back(level);
        }
    }
}

}  // namespace zivazo
