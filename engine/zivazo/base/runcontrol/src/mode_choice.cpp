/*
 * Decides which of the nine run modes a run gets, and gives each mode its printed name.
 * choose_run_mode looks for a keyword in RUNMODE first and turns to the file codes in INPINFO only
 * when it finds none. ZIVAZO_MAIN uses the resulting code as an index into its drivers, so the
 * keyword table, the file codes and the names must keep the same numbering.
 */
#include "runcontrol/mode_choice.h"

#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "runcontrol/file_table.h"

#include <algorithm>
#include <array>

namespace zivazo {

namespace {

// Searched in this order; the mode code is the priority (floquet highest).
constexpr std::array<std::string_view, 9> kRunKeywords = {
    "models:", "zivazo:", "atoms:", "phonons:", "magnons:", "supra:", "qmc:", "flex:", "floquet:"};

struct FileCodeMode {
    std::string_view code;
    int mode;
};
// Searched in this order; the last one found wins.
constexpr std::array<FileCodeMode, 7> kModeFiles = {{
    {"mdl", 1}, {"ini", 2}, {"rat", 3}, {"sup", 6}, {"qmc", 7}, {"ihi", 8}, {"flo", 9}}};

}  // namespace

// RUNMODE is an output too: it comes back squeezed, in lower case and with its keyword blanked, so
// "Phonons: scf" gives mode 4 and leaves eight blanks before scf.
int choose_run_mode(std::string& RUNMODE, std::string_view INPINFO, int code_length) {
    const int width = std::max<int>(NAME_LENGTH, static_cast<int>(RUNMODE.size()));
    std::string copy = padded(RUNMODE, width);
    kernels::SQUEEZE_BLANKS(copy, width);
    kernels::LOWER_CASE(copy, width);

    int mode = -1;
    for (std::size_t k = 0; k < kRunKeywords.size(); ++k) {
        int found = 0;
        auto word = kRunKeywords[k];
        kernels::CUT_CHAR(found, copy, width, word, static_cast<int>(word.size()));
        if (found != 0) mode = std::max(mode, static_cast<int>(k) + 1);
    }
    RUNMODE = copy;
    if (mode != -1) return mode;

    const int info_width = std::max<int>(NAME_LENGTH, static_cast<int>(INPINFO.size()));
    std::string info = padded(INPINFO, info_width);
    kernels::LOWER_CASE(info, info_width);
    kernels::SQUEEZE_BLANKS(info, info_width);
    for (const auto& [code, code_mode] : kModeFiles) {
        int found = 0;
        // A code_length below 3 shortens the code that is searched for: 2 looks for "in" instead
        // of "ini".
        int len = std::min<int>(code_length, static_cast<int>(code.size()));
        kernels::CUT_CHAR(found, info, info_width, code.substr(0, len), len);
        if (found != 0) mode = code_mode;
    }
    // Still -1 when neither text named a mode, as for "str+hop" with "scf".
    return mode;
}

std::string_view mode_name(int mode_code) {
    static constexpr std::array<std::string_view, 9> names = {
        "models", "zivazo", "atoms", "phonons", "magnons", "supra", "qmc", "flex", "floquet"};
    if (mode_code < 1 || mode_code > 9) return {};
    return names[mode_code - 1];
}

}  // namespace zivazo
