/*
 * Turns the texts of the energy fields into numbers and back, in Ry or eV and with the window
 * absolute or counted from EF. The texts hold the state: switches of unit or reference rewrite
 * them in place, and the two window readers end in one shared step that adds absolute Ry limits
 * for the file readers.
 */
#include "views/energy_controls.h"

#include "views/build_support.h"

#include <charconv>
#include <cmath>

#include "lorvex/conversions.h"

namespace nalbora::views {

namespace {

bool read(const std::string& text, double& value) {
    try {
        value = read_number(text, "");
        return true;
    } catch (const Refusal&) {
        return false;
    }
}

// An energy of a window field: six decimals, the trailing zeros dropped,
// also for a small value ("0.012346", not the exponent form of all its
// digits that the sum of two six-decimal texts carries: a relative EF's
// From of -1.23456000000001e-02).
std::string window_text(double value) {
    // Values that six decimals would round to zero become a plain 0, so that no "-0" is shown.
    if (std::fabs(value) < 5e-7) value = 0.0;
    // The longest fixed text of a double has 309 digits before the point, so 400 characters are
    // enough.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    std::string text(buffer, written.ptr);
    lorvex::RemoveZeroesFromCString(text);
    return text;
}

}  // namespace

double EnergyControls::shown_factor() const { return unit == 1 ? kEvPerRy : 1.0; }
double EnergyControls::entered_factor() const { return unit == 1 ? kRyPerEv : 1.0; }

// The three fields are parsed before the first one is written, so a refusal leaves texts and unit
// as they were.
std::string switch_energy_unit(EnergyControls& c, int unit) {
    if (unit == c.unit || (unit != 0 && unit != 1)) return {};
    double from = 0, to = 0, ef = 0;
    if (!read(c.from, from)) return "From: does not hold a number; the unit stays as it is.";
    if (!read(c.to, to)) return "To: does not hold a number; the unit stays as it is.";
    if (!read(c.efermi, ef)) return "EFermi: does not hold a number; the unit stays as it is.";
    const double factor = unit == 1 ? kEvPerRy : 1.0 / kEvPerRy;
    c.unit = unit;
    c.from = window_text(from * factor);
    c.to = window_text(to * factor);
    c.efermi = window_text(ef * factor);
    return {};
}

std::string set_relative_ef(EnergyControls& c, bool relative) {
    if (relative == c.relative_ef) return {};
    double from = 0, to = 0, ef = 0;
    if (!read(c.efermi, ef)) return "EFermi: does not hold a number; relative EF is not changed.";
    if (!read(c.from, from)) return "From: does not hold a number; relative EF is not changed.";
    if (!read(c.to, to)) return "To: does not hold a number; relative EF is not changed.";
    // With EF 0.4, a window of -0.6 to 1 becomes -1 to 0.6; switching back adds 0.4 again. The EF
    // text itself stays absolute.
    const double sign = relative ? -1.0 : 1.0;
    c.relative_ef = relative;
    c.from = window_text(from + sign * ef);
    c.to = window_text(to + sign * ef);
    return {};
}

// Takes absolute energies in Ry, hence the reset of the relative flag; the unit chosen earlier is
// kept.
void load_energy_window(EnergyControls& c, double emin, double emax, double efermi) {
    const double f = c.shown_factor();
    c.from = window_text(emin * f);
    c.to = window_text(emax * f);
    c.efermi = window_text(efermi * f);
    c.relative_ef = false;
    c.harmonics = 1;
}

namespace {

// With relative EF, From -0.5 and EF 0.4 give an absolute lower limit of -0.1, converted to Ry.
// The other members stay in the shown unit, where EF then lies at 0.
EnergyWindow finish(const EnergyControls& c, EnergyWindow w) {
    w.shift = c.relative_ef ? w.efermi : 0.0;
    w.emin_ry = (w.from + w.shift) * c.entered_factor();
    w.emax_ry = (w.to + w.shift) * c.entered_factor();
    w.fermi_position = c.relative_ef ? 0.0 : w.efermi;
    return w;
}

}  // namespace

EnergyWindow read_energy_window(const EnergyControls& c) {
    EnergyWindow w;
    w.efermi = read_number(c.efermi, "Syntax error: Ef:");
    w.from = read_number(c.from, "Syntax error: From:");
    w.to = read_number(c.to, "Syntax error: To:");
    return finish(c, w);
}

// Differs from read_energy_window in the order of reading, which decides the field named when
// several are wrong.
EnergyWindow read_page_window(const EnergyControls& c) {
    EnergyWindow w;
    w.from = read_number(c.from, "Syntax error: From:");
    w.to = read_number(c.to, "Syntax error: To:");
    w.efermi = read_number(c.efermi, "Syntax error: Ef:");
    return finish(c, w);
}

}  // namespace nalbora::views
