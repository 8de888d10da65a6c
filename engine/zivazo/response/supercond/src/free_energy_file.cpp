/*
 * Reports the vibrational free energy and specific heat of a set of phonon modes, first as printed
 * estimates at 273.15 K and then, if a file is requested, as a table over a temperature grid.
 * Energies and temperatures are both held in eV and are scaled to a display unit just when they
 * are printed or written.
 */
#include "supercond/free_energy_file.h"

#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "supercond/result_frame.h"

namespace supercond {

namespace {

// The gas constant as the reports have always printed it (single precision).
constexpr double GAS_CONSTANT = 8.314000129699707;  // J/(mol K)
constexpr double T0_KELVIN = 273.15;

std::string G(double v) { return kernels::format_G(v, 14, 7); }

}  // namespace

void SUP_WRIFRE(std::span<const PhononMode> modes, int nmodes, const SupraResultFile& file,
                const std::vector<zivazo::OutputUnit>& units, FreeEnergyFileState& state,
                const std::function<void(const std::string&)>& print) {
    const double Z = zero_point_energy(modes);
    const double mean = mean_frequency(modes, nmodes);
    const double T0 = T0_KELVIN / EV_TO_K;
    // T0 is 273.15 K expressed in eV, about 0.0235. F comes without the zero-point energy, which
    // is why Z is added wherever a total is given.
    const FreeEnergyPoint at0 = free_energy_at(modes, T0, false);
    print(" ESTIMATES FOR FREE ENERGY AT T=273.15 K  ");
    for (const auto& [factor, name] : {std::pair{EV_TO_K, " K"}, std::pair{1.0, " eV"}}) {
        print(" Estimated <omega>        = " + G(mean * factor) + " " + name);
        print(" Estimated ln(1-e(-w/T))  = " + G(at0.F * factor) + " " + name);
        print(" Estimated Free Energy    = " + G((Z + at0.F) * factor) + " " + name);
    }
    print(" Estimated Specific Heat  = " + G(at0.Cv * GAS_CONSTANT) + "  J/[mol*K]");
    if (!file.requested()) return;

    int ntmp = 100;
    double tmin = 0.0, tmax = 1000.0 / EV_TO_K;
    // The limits are read into separate variables because they arrive in the file's unit, while
    // the defaults of 0 and 1000 K are already in eV. Only a limit that was set is converted and
    // replaces its default.
    double tmin_read = 0.0, tmax_read = 0.0;
    bool tmin_set = false, tmax_set = false;
    take_over_controls(file.path, {"FREFILE"}, units, state.unit, [&](zivazo::Section& s) {
        using zivazo::label40;
        zivazo::READ_CHAR(s, "ntmpfre", ntmp, label40("! Temperature mesh for Free Energy"));
        tmin_set = zivazo::READ_CHAR(s, "tminfre", tmin_read, label40("! Min.Temperature for Free Energy")).set;
        tmax_set = zivazo::READ_CHAR(s, "tmaxfre", tmax_read, label40("! Max.Temperature  for Free Energy")).set;
    });
    // The unit is looked up after the controls are taken over, since that call is handed
    // state.unit.
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    if (tmin_set) tmin = tmin_read / u.factor;
    if (tmax_set) tmax = tmax_read / u.factor;

    ResultFileText out("FREFILE", "! Controls:", u);
    out.setting("nTmpFRE=", ntmp, "! Temperature grid for free energy");
    out.setting("TminFRE=", tmin * u.factor, "! Min.Temperature for Free energy");
    out.setting("TmaxFRE=", tmax * u.factor, "! Max.Temperature for free energy");
    out.data_section("! FREE ENERGY:");
    for (double T : temperature_grid(ntmp, tmin, tmax)) {
        // The third column repeats the total with the mean frequency standing for all modes, for
        // comparison with the mode sum in the second. Cv takes the gas constant and not the unit
        // factor.
        const FreeEnergyPoint p = free_energy_at(modes, T, true);
        const double G_T = mean_frequency_free_energy(mean, nmodes, T);
        out.line(" " + G(T * u.factor) + " " + G((Z + p.F) * u.factor) + " " + G((Z + G_T) * u.factor) + " " +
                 G(p.Cv * GAS_CONSTANT));
    }
    out.commit(file.path);
}

}  // namespace supercond
