/*
 * Finds the energy range of a panel's bands and stops the run when a semicore panel reaches the
 * valence panel. band_range reduces a band table to its lowest and highest finite energy, and NaN
 * stands for a panel without any. The check compares these ranges, with the valence panel at index
 * 0, and on an overlap looks up the shells of the panel to word its advice.
 */
#include "bandmode/panel_order.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace bandmode {

namespace {

// Removes trailing blanks only; a name of nothing but blanks becomes empty.
std::string trimmed(const std::string& name) {
    const auto end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string fixed(double e) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", e);
    return text;
}

std::string shell_label(const zivazo::SemicoreState& s) {
    static const std::string letters = "spdfg";
    // The principal quantum number is nodes + l + 1: two nodes with l = 1 give "4p". An l outside
    // the letters is shown as a question mark.
    std::string label = std::to_string(s.nodes + s.l + 1);
    label += s.l >= 0 && s.l < static_cast<int>(letters.size()) ? letters[static_cast<std::size_t>(s.l)] : '?';
    return label;
}

// The semicore states of panel p (from 1), as the settings reader placed
// them: a state belongs to the panel whose tail energy is its energy.
struct PanelShell {
    std::string sort, shell;
    int n = 0, l = 0;
};

// The panel index counts as in ini.ek, where 0 is the valence panel, so p = 1 is the first
// semicore panel. Energies are matched within 1e-10 rather than exactly.
std::vector<PanelShell> shells_of_panel(const zivazo::IniSettings& ini, int p) {
    constexpr double kSameEnergy = 1e-10;
    std::vector<PanelShell> out;
    for (const auto& sort : ini.sorts)
        for (const auto& state : sort.semicore)
            if (std::abs(state.esem - ini.ek(0, p)) <= kSameEnergy)
                out.push_back({trimmed(sort.name), shell_label(state), state.nodes + state.l + 1, state.l});
    return out;
}

}  // namespace

PanelBandRange band_range(const bands::BandTable& bands) {
    PanelBandRange r;
    for (int k = 1; k <= bands.nk; ++k)
        for (int j = 1; j <= bands.nband * bands.nspin; ++j) {
            const double e = bands(j, k);
            if (!std::isfinite(e)) continue;
            // NaN means no value yet. It has to be tested first, because comparisons with NaN are
            // false and min or max could keep it.
            r.lowest = std::isnan(r.lowest) ? e : std::min(r.lowest, e);
            r.highest = std::isnan(r.highest) ? e : std::max(r.highest, e);
        }
    return r;
}

void check_semicore_panels_below_valence(const zivazo::IniSettings& ini, std::span<const PanelBandRange> ranges,
                                         int iteration) {
    // Without a second panel or a finite valence energy there is nothing to compare.
    if (ranges.size() < 2 || std::isnan(ranges[0].lowest)) return;
    const double bottom = ranges[0].lowest;
    for (std::size_t p = 1; p < ranges.size(); ++p) {
        const double top = ranges[p].highest;
        // Touching counts as overlap. With the valence bottom at -0.80, a semicore top of -0.90
        // passes, while -0.80 or -0.75 stops the run.
        if (std::isnan(top) || top < bottom) continue;
        const std::vector<PanelShell> shells = shells_of_panel(ini, static_cast<int>(p));
        std::string named;
        for (const auto& s : shells) named += (named.empty() ? "" : ", ") + s.sort + " " + s.shell;
        engine::write_line("Terminated in <BND_PANELS>:");
        // Printed panel numbers start at 1, so index 1 appears as panel 2.
        engine::write_line("Semicore panel " + std::to_string(p + 1) + " (" + named + ") has climbed into the valence band:");
        engine::write_line("its bands reach " + fixed(top) + " Ry, the valence panel's lowest band lies at " +
                           fixed(bottom) + " Ry (iteration " + std::to_string(iteration) + ").");
        engine::write_line("The valence panel then holds the shell as well, and its electrons fill it again:");
        engine::write_line("the density and the total energy count the shell twice.");
        for (const auto& s : shells) {
            static const std::string letters = "spdfg";
            const std::string channel(1, s.l < static_cast<int>(letters.size()) ? letters[static_cast<std::size_t>(s.l)] : '?');
            engine::write_line("For " + s.sort + " " + s.shell + ": take the shell as band states of the valence panel instead,");
            engine::write_line("one more tail energy in ek(:) and nkap at its level, whose lmto block of " + s.sort +
                               " holds " + s.shell + " alone");
            engine::write_line("(mqn(:) " + std::to_string(s.n) + " and bas(:) 1 on " + channel +
                               ", bas(:) 0 elsewhere, mnu(:) 1), and no semicore state " + s.shell + ";");
            engine::write_line("or linearise the valence " + channel + " channel of " + s.sort +
                               " at the centre of its band (mnu(:) 1).");
        }
        // The explanation is written line by line beforehand; the first overlapping panel ends the
        // check.
        engine::TERMINATE(" ");
    }
}

}  // namespace bandmode
