// The engine's method settings of a band window: the method, basis and group
// generators, exchange-correlation, self-consistency limits, density mixing,
// LMTO basis, FFT meshes and Brillouin-zone integration.  One record that the
// method pages, the method settings dialog and the self-consistency options
// dialog all edit, so every window shows the same values; the INIFILE writer
// takes its keys from it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "setup/setup_model.h"

namespace nalbora {

struct MethodSettings {
    // Control.  method: -1 none, 0 tight binding, 1 LMTO ASA, 2 LMTO PLW.
    int method = -1;
    int basis_generator = 0;  // "Automatic", "Adjust to spin-dependent potential", ...
    int group_generator = 0;  // "Automatic", "Generate point group after input", ...
    // Exchange-correlation: LDA 0..6 ("not included" .. "Gaspar-Kohn-Sham"), GGA 0..2.
    int lda = 4;
    int gga = 0;
    // Convergency.
    std::string iterations = "10", eps_total, eps_density, eps_magnetisation;
    // Mixings: Broyden or linear (exactly one is chosen).
    bool broyden = true;
    std::string broyden_l, mixing_low_l = "0.35", mixing_high_l, broyden_start, broyden_update;
    std::string linear_mixing = "0.10", spin_mixing;
    // LMTOs.
    bool tight_binding_lmto = false;
    std::string cluster_size, kappa_count;
    bool default_kappas = true;
    std::array<std::string, 3> kappas;
    // FFTs.
    bool automatic_fft = true;
    std::string fft_grid;
    bool accelerate_fft = true;
    std::string bz_factor = "5", eps_direct, eps_reciprocal;
    // k-integration.
    bool automatic_valence_mesh = true, automatic_semicore_mesh = true;
    std::string valence_mesh, semicore_mesh;
    bool tetrahedron = true;
    std::string broadening;

    void SetDefaults() { *this = MethodSettings(); }
    // Choosing one mixing scheme clears the other.
    void ChooseBroyden(bool on) { broyden = on; }
    bool Linear() const { return !broyden; }
    // nKap as the LMTOs page takes it: blanks removed; empty checks "Use
    // default kappa values"; otherwise not a whole number or below 1 gives
    // "1", above 3 gives "3".
    void NormaliseKappaCount();
    // The kappa fields that may be edited: the first nKap of them when the
    // default kappas are off.
    int EditableKappas() const;

    // The INIFILE key lines of the settings (" Method = ASA", " Niter1 = 10",
    // ...), as the pages define them; a field left empty gives no line.
    std::vector<std::string> IniKeys() const;
};

// The set-up keeps the same values for its INIFILE writer and reader: the
// window hands them over before a file is written and takes them back after
// one was read.
void store_method_settings(const MethodSettings& settings, setup::MethodPages& pages);
MethodSettings method_settings_of(const setup::MethodPages& pages);

}  // namespace nalbora
