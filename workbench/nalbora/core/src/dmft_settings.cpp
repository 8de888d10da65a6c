/*
 * Copies DMFT settings between the setup pages and one settings record, and turns that record into
 * keyword lines for the sections dmft, gloc and iter. Numbers travel as text, so an empty string
 * means that the value is not given and its keyword is left out. Choices travel as indexes into
 * short word lists. One list of field pairs serves both copying directions, and the cutoff, which
 * is derived from two other fields, is recomputed after a load.
 */
#include "nalbora/dmft_settings.h"

#include <numbers>

#include "lorvex/conversions.h"

namespace nalbora {

namespace {

// The blank test comes first, so a field of spaces or tabs counts as not given whatever the
// converter would make of it.
bool real_of(const std::string& text, double& value) {
    return text.find_first_not_of(" \t") != std::string::npos && lorvex::CString_to_DblVal(text, value) == 1;
}

}  // namespace

// Sets cutoff to (2n + 1) * pi * T, the fermionic Matsubara frequency of index n at temperature T.
// With T = 0.1 and n = 10 that is 21 * pi * 0.1, about 6.597. If either input is blank or
// unreadable, the previous cutoff stays.
void DmftSettings::UpdateCutoff() {
    double t = 0, n = 0;
    if (!real_of(temperature, t) || !real_of(linear_frequencies, n)) return;
    lorvex::DblVal_to_CString(cutoff, (2 * n + 1) * std::numbers::pi * t);
}

// Schemes 3 and 5 force the grid to the axis they enable, 0 for imaginary and 1 for real. Scheme 4
// enables both axes and so leaves the grid choice as it was. Other scheme numbers change nothing.
void DmftSettings::OnScheme(int scheme) {
    if (scheme == 3) {
        real_axis_enabled = false;
        imaginary_axis_enabled = true;
        grid = 0;
        filling_enabled = false;
    } else if (scheme == 4) {
        real_axis_enabled = imaginary_axis_enabled = filling_enabled = true;
    } else if (scheme == 5) {
        real_axis_enabled = true;
        imaginary_axis_enabled = false;
        grid = 1;
        filling_enabled = false;
    }
}

// The lines come out in the order of the calls below; an unknown section name gives an empty list.
std::vector<std::string> DmftSettings::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) keys.push_back(key + value);
    };
    // The stored number is a position in the word list, so reordering the words changes what
    // existing settings mean: grid 1 gives " Grid = Real". A value outside the list, such as -1,
    // adds no line.
    const auto choice = [&](const char* key, int value, std::initializer_list<const char*> words) {
        if (value >= 0 && value < static_cast<int>(words.size())) keys.push_back(std::string(key) + *(words.begin() + value));
    };
    if (section == "dmft") {
        add(" Temp = ", temperature);
        add(" Obnd = ", bandwidth);
        add(" nMsb = ", log_frequencies);
        add(" nMsl = ", linear_frequencies);
        add(" nOmg = ", real_frequencies);
        add(" Wmin = ", real_min);
        add(" Wmax = ", real_max);
        choice(" Grid = ", grid, {"Imag", "Real"});
        add(" Chem = ", fermi_energy);
        choice(" kFrm = ", fermi_search, {"Keep", "Find", "Band"});
        add(" Fill = ", filling);
    } else if (section == "gloc") {
        choice(" Hermit = ", hermitian, {"True", "None"});
        choice(" KeySum = ", k_sums, {"ttrs", "sums"});
        add(" DamSig = ", self_energy_smearing);
        add(" DamGrf = ", green_smearing);
        add(" BndLow = ", lowest_energy);
        add(" BndTop = ", highest_energy);
        choice(" kOrder = ", sorting, {"Func", "Imax"});
        add(" nOrder = ", nearest_states);
        add(" OrdSig = ", imaginary_threshold);
        add(" OrdEps = ", sorting_accuracy);
    } else if (section == "iter") {
        add(" nDit = ", iterations);
        add(" EpsVur = ", accuracy);
        add(" Mixing = ", mixing);
        choice(" Broy = ", broyden, {"yes", "no"});
        choice(" MixFun = ", mix_function, {"Sigma", "Delta"});
    }
    return keys;
}

namespace {

// The string fields of both records, pair by pair.
template <typename Visit>
void text_pairs(Visit visit) {
    using P = setup::DmftPages;
    using S = DmftSettings;
    // Both copying functions run through these pairs, so a field added here travels in both
    // directions.
    visit(&P::temp, &S::temperature);
    visit(&P::obnd, &S::bandwidth);
    visit(&P::nmsb, &S::log_frequencies);
    visit(&P::nmsl, &S::linear_frequencies);
    visit(&P::nomg, &S::real_frequencies);
    visit(&P::wmin, &S::real_min);
    visit(&P::wmax, &S::real_max);
    visit(&P::chem, &S::fermi_energy);
    visit(&P::fill, &S::filling);
    visit(&P::ndit, &S::iterations);
    visit(&P::epsdmf, &S::accuracy);
    visit(&P::mixing, &S::mixing);
    visit(&P::damsig, &S::self_energy_smearing);
    visit(&P::damgrf, &S::green_smearing);
    visit(&P::bndlow, &S::lowest_energy);
    visit(&P::bndtop, &S::highest_energy);
    visit(&P::norder, &S::nearest_states);
    visit(&P::ordsig, &S::imaginary_threshold);
    visit(&P::ordeps, &S::sorting_accuracy);
}

// A pair of radio buttons as a choice: 0 the first, 1 the second, -1 none.
int choice_of(bool first, bool second) { return first ? 0 : second ? 1 : -1; }

}  // namespace

DmftSettings dmft_settings_of(const setup::DmftPages& pages) {
    DmftSettings s;
    text_pairs([&](auto page_field, auto settings_field) { s.*settings_field = pages.*page_field; });
    // If both flags of a pair are set, the first one wins.
    s.grid = choice_of(pages.grid_imag, pages.grid_real);
    s.fermi_search = pages.kfrm;
    s.hermitian = pages.hermit;
    s.k_sums = pages.keysum;
    s.sorting = pages.korder;
    s.broyden = choice_of(pages.broyden, pages.linear);
    s.mix_function = choice_of(pages.self_energy, pages.hybridization);
    // Has to follow the text copies, because it reads the temperature and the number of linear
    // frequencies.
    s.UpdateCutoff();
    return s;
}

void store_dmft_settings(const DmftSettings& s, setup::DmftPages& pages) {
    text_pairs([&](auto page_field, auto settings_field) { pages.*page_field = s.*settings_field; });
    // A choice of -1 clears both flags of its pair, and choice_of turns that back into -1 on the
    // next load.
    pages.grid_imag = s.grid == 0;
    pages.grid_real = s.grid == 1;
    pages.kfrm = s.fermi_search;
    pages.hermit = s.hermitian;
    pages.keysum = s.k_sums;
    pages.korder = s.sorting;
    pages.broyden = s.broyden == 0;
    pages.linear = s.broyden == 1;
    pages.self_energy = s.mix_function == 0;
    pages.hybridization = s.mix_function == 1;
}

}  // namespace nalbora
