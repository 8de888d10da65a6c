#include "nalbora/dmft_settings.h"

#include <numbers>

#include "lorvex/conversions.h"

namespace nalbora {

namespace {

bool real_of(const std::string& text, double& value) {
    return text.find_first_not_of(" \t") != std::string::npos && lorvex::CString_to_DblVal(text, value) == 1;
}

}  // namespace

void DmftSettings::UpdateCutoff() {
    double t = 0, n = 0;
    if (!real_of(temperature, t) || !real_of(linear_frequencies, n)) return;
    lorvex::DblVal_to_CString(cutoff, (2 * n + 1) * std::numbers::pi * t);
}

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

std::vector<std::string> DmftSettings::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) keys.push_back(key + value);
    };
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

}  // namespace nalbora
