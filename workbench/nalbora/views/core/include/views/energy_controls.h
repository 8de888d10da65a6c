// The energy window of the density-of-states type views and of the
// fat-band view: From, To and EFermi as typed, the unit, "relative EF" and
// the harmonics button.
#pragma once

#include <string>

namespace nalbora::views {

struct EnergyControls {
    std::string from, to, efermi;
    int unit = 0;  // 0 Ry, 1 eV
    bool relative_ef = false;
    int harmonics = 1;

    // Energy shown = energy in the file times this.
    double shown_factor() const;
    // Energy in the file = energy typed times this.
    double entered_factor() const;
};

// The unit switches: the three texts converted into the new unit.  A text
// that does not hold a number refuses the switch (nothing changes) with a
// message naming the field; choosing the unit in force changes nothing.
std::string switch_energy_unit(EnergyControls& controls, int unit);
// "relative EF" checked or cleared: EFermi subtracted from or added to From
// and To.  Refused like the unit switch.
std::string set_relative_ef(EnergyControls& controls, bool relative);

// The three texts of a loaded file: its lower and upper energy and its
// Fermi energy (Ry) in the unit in force; relative EF cleared, cubic
// harmonics.
void load_energy_window(EnergyControls& controls, double emin, double emax, double efermi);

// The window as typed and as the readers take it.
struct EnergyWindow {
    double from = 0, to = 0, efermi = 0;  // shown unit
    double shift = 0;                     // EFermi when relative, else 0
    double emin_ry = 0, emax_ry = 0;
    double fermi_position = 0;            // h: 0 when relative, else EFermi
};
// Reads EFermi, then From and To ("Syntax error: Ef:", "Syntax error:
// From:", "Syntax error: To:").
EnergyWindow read_energy_window(const EnergyControls& controls);
// The order of the page builds: From, To, then EFermi.
EnergyWindow read_page_window(const EnergyControls& controls);

}  // namespace nalbora::views
