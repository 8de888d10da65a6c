/*
 * Holds the common frame of the result files: it takes over the control values a user left in an
 * earlier file, lays out the new text, and puts it in place of the old. A writer calls
 * take_over_controls or take_over_spectral_mesh first, since these settle the output unit, then
 * fills a ResultFileText and commits it. Units are passed as numbers counted from 1, and dividing
 * by a unit's factor leads from the file's values to the internal ones.
 */
#include "supercond/result_frame.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace supercond {

namespace {

// Control keys must lie within this many records; a long data table after them is dropped before
// the section is opened.
constexpr std::size_t MAX_CONTROL_RECORDS = 100;

std::string folded_name(std::string_view name) { return zivazo::lower_without_blanks(name); }

}  // namespace

// Returns the unit's number counted from 1, or 0 for no match. "kelvin" finds K by first letter
// but not by whole name.
int unit_named(std::string_view text, const std::vector<zivazo::OutputUnit>& units, bool by_first_letter) {
    std::string t = zivazo::lower_without_blanks(text);
    if (by_first_letter) {
        for (std::size_t u = 0; u < units.size() && !t.empty(); ++u)
            if (folded_name(units[u].label).front() == t.front()) return static_cast<int>(u) + 1;
        return 0;
    }
    // The text up to its first blank must be a whole name; a text that fills
    // all ten characters has no end and names nothing.
    if (t.size() >= 10) return 0;
    for (std::size_t u = 0; u < units.size(); ++u)
        if (folded_name(units[u].label) == t) return static_cast<int>(u) + 1;
    return 0;
}

// Returns false only when the file is not found. A file without a control section gives true and
// leaves the unit and the caller's keys untouched.
bool take_over_controls(const std::string& path, const ResultFrame& frame,
                        const std::vector<zivazo::OutputUnit>& units, int& unit,
                        const std::function<void(zivazo::Section&)>& keys) {
    std::error_code ec;
    // With the error code this call does not throw; a failed lookup counts as no file.
    if (!std::filesystem::exists(path, ec)) return false;
    const zivazo::InputFileScope scope(path);
    std::vector<zivazo::Record> image = zivazo::read_records(path);
    if (image.size() > MAX_CONTROL_RECORDS) image.resize(MAX_CONTROL_RECORDS);
    zivazo::Section s = zivazo::open_section(image, "ctrl");
    if (!s.present()) return true;
    zivazo::put_header_label(s, "");
    // A unit number outside the table gives a blank starting text.
    std::string text = unit >= 1 && unit <= static_cast<int>(units.size())
                           ? zivazo::trimmed(units[static_cast<std::size_t>(unit - 1)].label)
                           : std::string();
    text.resize(10, ' ');
    zivazo::READ_CHAR(s, "units", text, 10, zivazo::label40("! Output Units: eV,K,rsm,THz"));
    // The callback runs before the unit is assigned, so callers must keep the raw numbers and
    // convert them after the return.
    if (keys) keys(s);
    const int found = unit_named(text, units, frame.units_by_first_letter);
    if (found == 0) engine::TERMINATE("<" + frame.identifier + "> Units not recognized");
    unit = found;
    zivazo::READ_ERRR(s, "CTRL");
    return true;
}

ResultFileText::ResultFileText(std::string_view identifier, std::string_view ctrl_title,
                               const zivazo::OutputUnit& unit) {
    // The section written here is the one take_over_controls looks for on the next run.
    line(" <FILE=" + std::string(identifier) + ",INPUT=MODERN>");
    line(std::string(52, '*'));
    line(" <SECTION=CTRL>" + std::string(15, ' ') + std::string(ctrl_title));
    line(" Units  =" + zivazo::padded(unit.label, 3) + std::string(18, ' ') +
         zivazo::padded("! Output Units: eV,K,rsm,THz", 40));
}

void ResultFileText::setting(std::string_view key, int value, std::string_view label) {
    // The widths 1 + 8 + 5 + 16 make 30, as do 1 + 8 + 14 + 7 for a real value, so the labels line
    // up in column 31.
    line(" " + zivazo::padded(key, 8) + kernels::format_I(value, 5) + std::string(16, ' ') +
         zivazo::padded(label, 40));
}

void ResultFileText::setting(std::string_view key, double value, std::string_view label) {
    line(" " + zivazo::padded(key, 8) + kernels::format_G(value, 14, 7) + std::string(7, ' ') +
         zivazo::padded(label, 40));
}

void ResultFileText::data_section(std::string_view title) {
    line(" <SECTION=DATA>" + std::string(15, ' ') + std::string(title));
}

void ResultFileText::line(std::string_view text) {
    text_.append(text);
    text_.push_back('\n');
}

void ResultFileText::commit(const std::string& path) const { commit_result_file(path, text_); }

void commit_result_file(const std::string& path, const std::string& text) {
    try {
        // The replacement is atomic, which is what lets the message below promise that the old
        // contents remain.
        platform::replace_file_atomically(path, text);
    } catch (const platform::FileError& error) {
        engine::stop_in("RESULT FILE", {"Cannot write the result file:", path, error.what(),
                                        "The file keeps its previous contents."});
    }
}

SpectralMesh take_over_spectral_mesh(const std::string& path, const ResultFrame& frame,
                                     const std::vector<zivazo::OutputUnit>& units, int& unit,
                                     std::span<const double> omega, const SpectralMeshKeys& keys) {
    SpectralMesh m;
    const auto [lo, hi] = std::minmax_element(omega.begin(), omega.end());
    // Limits the file does not set come from the smallest and largest frequency; an empty list
    // gives 0 for both.
    m.lower = lo == omega.end() ? 0.0 : *lo;
    m.upper = hi == omega.end() ? 0.0 : *hi;
    double emin = 0, emax = 0;
    bool emin_set = false, emax_set = false;
    take_over_controls(path, frame, units, unit, [&](zivazo::Section& s) {
        zivazo::READ_CHAR(s, keys.n, m.n, zivazo::label40(keys.n_label));
        emin_set = zivazo::READ_CHAR(s, keys.min, emin, zivazo::label40(keys.min_label)).set;
        emax_set = zivazo::READ_CHAR(s, keys.max, emax, zivazo::label40(keys.max_label)).set;
    });
    // The unit number must be valid even when no file exists yet, or this lookup throws.
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(unit - 1));
    if (emin_set) m.lower = emin / u.factor;
    if (emax_set) m.upper = emax / u.factor;
    // The step divides the range into n intervals: 0 to 0.05 with n = 100 gives 0.0005. It is 0
    // when n is not positive.
    m.de = m.n > 0 ? (m.upper - m.lower) / m.n : 0.0;
    return m;
}

}  // namespace supercond
