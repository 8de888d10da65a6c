#pragma once
// Words shared by the HUBFILE writer and reader: the correlated-state
// editor's field numbers and the pairs (word stored in the editor, word in
// the file) of its choice lists.

#include <string>
#include <utility>
#include <vector>

namespace nalbora::setup {

namespace cstate_field {
inline constexpr int in_axis = 2, in_angle = 3, in_inv = 4, out_system = 5, slater = 6;
inline constexpr int solver = 7, fixsig = 8, implev = 9, sigmai = 10, dcount = 11, aconst = 12, occupation = 13;
inline constexpr int sigfun = 14, sigint = 15, sigrat = 16, npol = 17, delfun = 18, delint = 19, delrat = 20, npld = 21;
inline constexpr int crdsys = 22, imprun = 23, kstates = 24, levels = 25, impinf = 26, ratfile = 27, qmcfile = 28;
}  // namespace cstate_field

using WordMap = std::vector<std::pair<std::string, std::string>>;  // (editor word, file word)

extern const WordMap kSolverWords, kImpLevWords, kCrdSysWords, kSigIntWords, kSigRatWords, kDelFunWords,
    kDelIntWords, kDelRatWords, kImpInfWords;

// The file word of an editor word, or empty.
std::string file_word(const WordMap& map, const std::string& editor_word);
// The editor word of a file word (compared in lower case), or empty.
std::string editor_word(const WordMap& map, const std::string& file_word);

// Harmonics captions and their file words ("Cubic", "Spherical", "Spinor",
// "RelCub"); index 0..3, -1 for an unknown caption.
int harmonics_index(const std::string& caption);
extern const std::vector<std::string> kHarmonicsWords;

}  // namespace nalbora::setup
