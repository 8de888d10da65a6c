/*
 * Supplies the text handling beneath the task file readers: it cuts a file down to its control
 * part, reads single keys in normalised form, and turns keywords into integer codes. Words from
 * read_word come back in lower case, which the code functions rely on because they compare
 * case-sensitively. A word that no code function knows stops the run.
 */
#include "taskfiles/task_text.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"

#include <cmath>
#include <fstream>

namespace taskfiles {

namespace {

// Only the start of a record is scanned for the data header.
constexpr int SCAN_WIDTH = 64;

}  // namespace

// Keeps the records before the first one containing mark. The search works on a shortened,
// comment-free, lower-case copy, so mark must be in lower case, while the stored record stays as
// written.
std::vector<Record> control_part(const std::string& path, std::string_view mark) {
    std::vector<Record> text;
    std::ifstream in(path);
    for (std::string line; in && std::getline(in, line);) {
        std::string scan = zivazo::make_record(line).substr(0, SCAN_WIDTH);
        kernels::CUT_COMMENT(scan, SCAN_WIDTH);
        kernels::LOWER_CASE(scan, SCAN_WIDTH);
        kernels::SQUEEZE_BLANKS(scan, SCAN_WIDTH);
        if (scan.find(mark) != std::string::npos) break;
        text.push_back(zivazo::make_record(line));
    }
    // A file that is empty or cannot be opened still yields one blank record, so the result is
    // never empty.
    if (text.empty()) text.push_back(zivazo::make_record(""));
    return text;
}

// The fallback is padded to length before the read and goes through the same normalisation as a
// word from the file.
std::string read_word(Section& s, std::string_view key, std::string_view fallback, std::string_view label_text,
                      int length) {
    std::string value(fallback);
    value.resize(static_cast<std::size_t>(length), ' ');
    zivazo::READ_CHAR(s, key, value, length, label(label_text));
    kernels::LOWER_CASE(value, length);
    kernels::SQUEEZE_BLANKS(value, length);
    return value;
}

double read_abs(Section& s, std::string_view key, double fallback, std::string_view label_text) {
    double value = fallback;
    zivazo::READ_CHAR(s, key, value, label(label_text));
    return std::abs(value);
}

bool starts(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

std::string whole_word(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

// Compares the first four letters, so longer spellings pass. What "auto" means is the caller's
// choice through auto_code.
int kgrid_code(std::string_view word, int auto_code, std::string_view file) {
    if (starts(word, "gbas")) return KGRID_GBAS;
    if (starts(word, "auto")) return auto_code;
    if (starts(word, "cube")) return KGRID_CUBE;
    if (starts(word, "dirs")) return KGRID_DIRS;
    if (starts(word, "klst")) return KGRID_KLST;
    engine::TERMINATE("Keyword KGRID is not recognized in <" + std::string(file) + ">");
}

// Compares the whole word, unlike kgrid_code: "log" gives 1, but "logarithmic" and "lin" are
// refused.
int mesh_kind(std::string_view word, std::string_view key, std::string_view file) {
    const std::string w = whole_word(word);
    if (w == "auto" || w == "linear") return 0;
    if (w == "log") return 1;
    engine::TERMINATE("Keyword " + std::string(key) + " is not recognized in <" + std::string(file) + ">");
}

// The first letter decides, so "d-wave" gives 2. An empty word is treated as a blank and ends in
// the default case.
int pairing_wave_code(const std::string& word, std::string_view file) {
    switch (word.empty() ? ' ' : word[0]) {
        case 's':
        case 'a': return 0;
        case 'p': return 1;
        case 'd': return 2;
        case 'f': engine::TERMINATE("L-WAVE=3 NOT READY");
        default: engine::TERMINATE("Keyword L-WAVE is not recognized in <" + std::string(file) + ">");
    }
}

// The code is the word's position in the list, from tbcub = 1 to fsvel = 5, so reordering the list
// changes the codes. "auto" shares code 1 with tbcub.
int fs_harmonics_code(const std::string& word, std::string_view routine) {
    int code = starts(word, "auto") ? 1 : 0;
    int k = 1;
    for (const char* w : {"tbcub", "tbhex", "cubic", "fscub", "fsvel"}) {
        if (starts(word, w)) code = k;
        ++k;
    }
    if (code == 0) engine::TERMINATE("<" + std::string(routine) + ">: TBHarm keyword not recognized!");
    return code;
}

}  // namespace taskfiles
