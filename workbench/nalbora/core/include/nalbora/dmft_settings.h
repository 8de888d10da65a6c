// The DMFT settings of a band set-up with an LDA+DMFT scheme: temperature
// and frequency meshes, the local Green function and the DMFT loop.  The
// correlated-electron file's writer takes the keys of its sections DMFT,
// GLOC and ITER from here.
#pragma once

#include <string>
#include <vector>

#include "setup/setup_model.h"

namespace nalbora {

struct DmftSettings {
    // General ("DMFT" section).  Choices: -1 none.
    std::string temperature, bandwidth, log_frequencies, linear_frequencies, cutoff;
    std::string real_frequencies, real_min, real_max, fermi_energy, filling;
    int grid = -1;         // 0 imaginary axis, 1 real axis
    int fermi_search = -1; // 0 keep constant, 1 after total charge, 2 after band filling
    // Local Green function ("GLOC").
    int hermitian = -1;    // 0 hermitian, 1 non-hermitian
    int k_sums = -1;       // 0 tetrahedrons, 1 k-sums
    std::string self_energy_smearing, green_smearing, lowest_energy, highest_energy;
    int sorting = -1;      // 0 look up all, 1 only if Im != 0
    std::string nearest_states, imaginary_threshold, sorting_accuracy;
    // DMFT loop ("ITER").
    std::string iterations, accuracy, mixing;
    int broyden = -1;      // 0 Broyden, 1 linear
    int mix_function = -1; // 0 self-energy, 1 hybridization
    // Which fields the scheme allows (the correlations bar's scheme list).
    bool real_axis_enabled = true, imaginary_axis_enabled = true, filling_enabled = true;

    void SetDefaults() { *this = DmftSettings(); }
    // The cutoff pi T (2N + 1) of the linear imaginary grid, when the
    // temperature and the count read as numbers.
    void UpdateCutoff();
    // Scheme 3 "LDA+DMFT(ImW)", 4 "LDA+DMFT(Rat)", 5 "LDA+DMFT(ReW)"; any
    // other leaves everything as it is.
    void OnScheme(int scheme);
    // The key lines of a section: "dmft", "gloc" or "iter"; empty fields and
    // unmade choices give no line.
    std::vector<std::string> Keys(const std::string& section) const;
};

// The correlations bar keeps the same values in its set-up (the HUBFILE
// writer and reader use those): the sheet edits a copy taken with
// dmft_settings_of and handed back with store_dmft_settings.
DmftSettings dmft_settings_of(const setup::DmftPages& pages);
void store_dmft_settings(const DmftSettings& settings, setup::DmftPages& pages);

}  // namespace nalbora
