/*
 * Stores, loads and clears the atoms bar's part of a set-up, and empties a few fields and choices
 * of the other bars. Storing, loading and clearing all take the bar's texts from one shared list
 * of pointers, so its order is also the order in the archive and must not change.
 */
#include "setup/bar_state.h"

namespace nalbora::setup {
namespace {

// Gives 13 pointers: lattice constant, two axis ratios, nine translation components, temperature.
// A const set-up yields pointers to const strings. LoadAtomsBar's count of 13 must match.
template <class Model>
auto bar_texts(Model& s) {
    std::vector<decltype(&s.atoms_bar.lattice_a)> t{&s.atoms_bar.lattice_a, &s.structure.btoa, &s.structure.ctoa};
    for (auto& v : s.structure.translations)
        for (auto& x : v) t.push_back(&x);
    t.push_back(&s.atoms_bar.temperature);
    return t;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>> kResultTables = {
    {"Occupancies Matrix", "dhub"},
    {"Hubbard Potential, Sigma(oo)", "vhub"},
    {"Double Counting Potential", "vdbc"},
    {"Constrained Potential", "vcns"},
    {"Mean Field Impurity Levels", "eimp"},
    {"Bare Impurity Levels", "eloc"},
    {"Inverse Overlap Inverse", "oinv"},
    {"Quasiparticle Residues", "bmas"},
    {"Coordinate Transformations", "csys"},
    {"Self-Energy, Rat.Interpolation", "srat"},
    {"Hybridization, Rat.Interpolation", "drat"},
    {"Self-Energy, Sigma(iW)", "sigw"},
    {"Hybridization, Delta(iW)", "delw"},
    {"Self-Energy, Sigma(W)", "sigr"},
    {"Hybridization, Delta(W)", "delr"},
};

void StoreAtomsBar(platform::Archive& archive, const SetupModel& setup) {
    for (const std::string* t : bar_texts(setup)) archive << *t;
    const AtomsBar& b = setup.atoms_bar;
    archive << std::int32_t{b.spin_unrestricted} << std::int32_t{b.ls_coupled} << std::int32_t{b.cartesian}
            << std::int32_t{!b.cartesian};
}

void LoadAtomsBar(platform::Archive& archive, SetupModel& setup) {
    std::vector<std::string> texts;
    for (int i = 0; i < 13; ++i) texts.push_back(archive.read_string());
    std::int32_t states[4];
    for (auto& v : states) v = archive.read_int32();
    // Applied only once the whole record has been read.
    const auto dest = bar_texts(setup);
    for (std::size_t i = 0; i < dest.size(); ++i) *dest[i] = texts[i];
    setup.atoms_bar.spin_unrestricted = states[0] != 0;
    setup.atoms_bar.ls_coupled = states[1] != 0;
    // Only the stored pair 0, 1 selects the basis of translations; 0, 0 and 1, 1 both give
    // Cartesian.
    setup.atoms_bar.cartesian = states[2] != 0 || states[3] == 0;
}

// The axis ratios become empty too, not "1.0" as in a new set-up.
void ClearSetup(SetupModel& setup) {
    for (std::string* t : bar_texts(setup)) t->clear();
    setup.atoms_bar.spin_unrestricted = false;
    setup.atoms_bar.ls_coupled = false;
    setup.atoms_bar.cartesian = true;
}

// The rows of the hoppings grid stay.
void ClearFields(SetupModel& setup) {
    setup.methods.rcls.clear();
    setup.hoppings.filling.clear();
    setup.hoppings.states.clear();
}

void ResetChoices(SetupModel& setup) {
    setup.correlations.states.clear();
    setup.correlations.scheme = 0;
}

}  // namespace nalbora::setup
