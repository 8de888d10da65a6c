/*
 * Translates between the texts shown in the editors and the words of the HUBFILE. In each table
 * the editor text comes first and the file word second. The writer goes through file_word, which
 * needs the exact editor text, and the reader through editor_word, which ignores case; both give
 * an empty string when nothing matches. Harmonics are handled by position instead, the word and
 * the caption at one index belonging together.
 */
#include "setup/hub_words.h"

#include "setup/setup_model.h"
#include "setup/text_tools.h"

namespace nalbora::setup {

// write_state also compares the solver field with two of these editor texts to choose between
// RatFile and QmcFile, so a changed text must be changed there too.
const WordMap kSolverWords = {{"None", "None"},
                              {"Hartree Fock", "HarFock"},
                              {"Exact Diagonalization", "RatFile"},
                              {"Quantum Monte Carlo", "QmcFile"},
                              {"External (Read Sigma)", "FixSig"}};
const WordMap kImpLevWords = {{"LDA based - matrix", "MatLev"},
                              {"LDA based - SU(N)", "SunLev"},
                              {"Vdc based - matrix", "MatVdc"},
                              {"Vdc based - SU(N)", "SunVdc"},
                              {"Fixed Levels", "FixLev"}};
// The impurity page stores "RelCub" for the relativistic cubic basis; an
// older "Custom" means the same.
const WordMap kCrdSysWords = {
    {"Cubic", "Cubic"}, {"Spherical", "Spherical"}, {"Spinor", "Spinor"}, {"RelCub", "RelCub"}, {"Custom", "RelCub"}};
const WordMap kSigIntWords = {
    {"None", "None"}, {"2 Moments", "Mom2"}, {"4 Moments", "Mom4"}, {"6 Moments", "Mom6"}, {"N Moments", "MomN"}};
const WordMap kSigRatWords = {{"sig", "SigmaW"}, {"rat", "RatInt"}};
const WordMap kDelFunWords = {
    {"Automatic", "Auto"}, {"Mat.Inversion", "MatInv"}, {"Crf.Inversion", "CrfInv"}, {"Eig.Inversion", "Eigenv"}};
const WordMap kDelIntWords = {{"None", "None"},           {"1 Moment", "Mom1"},       {"2 Moments", "Mom2"},
                              {"3 Moments", "Mom3"},      {"4 Moments", "Mom4"},      {"5 Moments", "Mom5"},
                              {"6 Moments", "Mom6"},      {"N Moments", "MomN"},      {"Uniform Grid", "Grid"},
                              {"Conjugate Gradient", "Conj"}, {"Pade Interpolation", "Pade"}};
const WordMap kDelRatWords = {{"del", "DeltaW"}, {"rat", "RatInt"}};
const WordMap kImpInfWords = {{"none", "None"}, {"auto", "Auto"}, {"save", "Save"}};

// The order must follow kHarmonicsCaptions, and the writer's step to the next basis counts on four
// entries.
const std::vector<std::string> kHarmonicsWords = {"Cubic", "Spherical", "Spinor", "RelCub"};

// An empty result makes the writer leave the whole line out.
std::string file_word(const WordMap& map, const std::string& editor) {
    for (const auto& [e, f] : map)
        if (e == editor) return f;
    return {};
}

// Both sides are lowered, so "HARFOCK" and "HarFock" find the same entry.
std::string editor_word(const WordMap& map, const std::string& file) {
    const std::string w = lower(file);
    for (const auto& [e, f] : map)
        if (lower(f) == w) return e;
    return {};
}

// Gives -1 for an unknown caption, which WriteHubFile replaces by index 0.
int harmonics_index(const std::string& caption) {
    for (std::size_t i = 0; i < kHarmonicsCaptions.size(); ++i)
        if (kHarmonicsCaptions[i] == caption) return static_cast<int>(i);
    return -1;
}

}  // namespace nalbora::setup
