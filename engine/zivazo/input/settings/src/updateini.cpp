// UPDATEINI: items of INIFILE asked for with "?" receive the values the run
// has worked out; every other item keeps its value and gets its label.

#include "ini_sections.h"
#include "settings/readini.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/settings_rewrites.h"

#include <cmath>
#include <string>

namespace zivazo {

namespace {

// The blank-free, lower-cased first record names the modern form in one of
// its first 80 columns before it names the classic one.
bool modern_before_classic(std::string text) {
    text.resize(std::max<std::size_t>(text.size(), RECORD_WIDTH), ' ');
    const int n = static_cast<int>(text.size());
    kernels::LOWER_CASE(text, n);
    kernels::SQUEEZE_BLANKS(text, n);
    for (std::size_t col = 0; col < 80; ++col) {
        if (text.compare(col, 13, "input=classic") == 0) return false;
        if (text.compare(col, 12, "input=modern") == 0) return true;
    }
    return false;
}

}  // namespace

namespace {

// A value the run worked out for an item asked with "?" (a sphere radius
// from a lattice parameter of 1e308) that is no finite number would be
// written into INIFILE as "Infinity" and read back as a setting by every
// later run: the run stops before anything is written.
void refuse_non_finite(const IniSettings& ini, std::string_view key, std::string_view sort, double value) {
    if (std::isfinite(value)) return;
    engine::stop_in("UPDATEINI", {"The value of key " + std::string(key) + " of sort " + trimmed(std::string(sort)) +
                                      " that the run worked out is not finite (" + std::to_string(value) + "):",
                                  "INIFILE " + trimmed(ini.ini_name) + " is not rewritten. Check the values it is made from",
                                  "(par0 and the sphere radii of the sort)."});
}

}  // namespace

void UPDATEINI(const IniSettings& ini) {
    const double scale = ini.par0 / ini.par;
    for (const auto& sort : ini.sorts) {
        const std::pair<std::string_view, double> items[] = {{"zval", sort.zval},         {"zsem", sort.zsem},
                                                             {"zcor", sort.zcor},         {"smts", sort.smts * scale},
                                                             {"srou", sort.srou * scale}, {"sasa", sort.sasa * scale}};
        for (const auto& [key, value] : items) refuse_non_finite(ini, key, sort.name, value);
    }
    std::vector<Record> image = read_records(ini.ini_name);
    if (ini.dialect.update_skips_unknown_header) {
        if (image.empty() || !modern_before_classic(image[0])) return;
    } else if (image.empty() || !header_flag(image[0], "input=modern")) {
        engine::TERMINATE("<INIFILE> format not recognized!");
    }
    if (ini.dialect.overwrite_flag && header_flag(image[0], "overwrite=false")) return;

    // The run holds its radii on the compressed lattice; the file's radii
    // refer to the uncompressed one (READINI scales them by par/par0), so
    // they go back unscaled, or every run would shrink them once more.
    const double to_file = ini.par0 / ini.par;
    SortBlock block = locate_sort_block(image);
    for (const auto& sort : ini.sorts) {
        Section s = next_sort_section(block);
        if (!s.present()) break;  // more sorts than sections: nothing to write for the rest
        const std::pair<std::string_view, double> items[] = {
            {"zval", sort.zval},           {"zsem", sort.zsem},           {"zcor", sort.zcor},
            {"smts", sort.smts * to_file}, {"srou", sort.srou * to_file}, {"sasa", sort.sasa * to_file}};
        const std::string_view labels[] = {"! # of valence electrons", "! # of semicore electrons",
                                           "! # of deepcore electrons", "! non-overlapping MT-sphere",
                                           "! circumscribed sphere", "! classic atomic sphere"};
        for (std::size_t i = 0; i < 6; ++i) {
            double value = items[i].second;
            READ_CHAR(s, items[i].first, value, label40(labels[i]), ItemMode::update);
        }
    }

    Section s = open_section(image, "ffts");
    // The file's numbers are read into copies: the run's meshes stay as they are.
    std::array<int, 3> ndiv = ini.ndiv;
    READ_CHAR(s, "ndiv(:)", std::span<int>(ndiv), label40("! Tetrahedron mesh"), ItemMode::update);
    int ndic = ini.semicore_mesh[0];
    READ_CHAR(s, "ndic(:)", ndic, label40("! Tetrahedron mesh for semicore panels"), ItemMode::update);
    std::array<int, 3> nfft = ini.nfft;
    READ_CHAR(s, "nfft(:)", std::span<int>(nfft), label40("! FFT mesh"), ItemMode::update);

    REWRITE_SETTINGS(ini.ini_name, image);
}

}  // namespace zivazo
