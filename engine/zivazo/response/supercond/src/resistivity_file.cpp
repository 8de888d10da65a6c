/*
 * Forms the electrical and thermal resistivity from the phonon frequencies and the transport
 * coupling of each mode, prints them at 273.15 K, and tabulates them over a temperature grid when
 * a result file is requested. Temperatures are carried in eV and converted only for reading,
 * printing and writing. The writer first takes over the control values of an existing file, then
 * builds the new text in memory and commits it last.
 */
#include "supercond/resistivity_file.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "supercond/result_frame.h"
#include "supercond/spectral_sums.h"

#include <cmath>

namespace supercond {

namespace {

constexpr double RYDBERG = 13.6058;
constexpr double SIX_PI = 18.84955592153876;
constexpr double THIRTY_SIX_OVER_PI = 11.459155902616464;
constexpr double PI_SQUARED = 9.869604401089358;

}  // namespace

// T is in eV and must not be zero, because the mode variable x divides by it; the table gets this
// from temperature_grid.
Resistivity resistivity_at(const PhononSpectrum& s, const TransportInput& in, const TransportResult& tr, double V,
                           double volume, double T) {
    if (V == 0.0 || !std::isfinite(V))
        engine::TERMINATE("<SUP_WRIRES>:: The sum of the Fermi velocities V is zero: the resistivity cannot be formed.");
    const int nmodes = 3 * s.natom;
    // C1 gathers the electrical sum and C2 the thermal one, in the same pass over q-points and
    // modes.
    double C1 = 0, C2 = 0;
    for (std::size_t q = 0; q < in.weight.size(); ++q)
        for (int l = 1; l <= nmodes; ++l) {
            const double omega = s.omega_at(l, static_cast<int>(q) + 1);
            // Zero, negative and NaN frequencies are left out; at zero the thermal factor below
            // would be 0/0.
            if (!(omega > 1e-5)) continue;
            const double x = 0.5 * omega / T;
            const double sh = std::sinh(x);
            // The factor tends to 0.5 for small x and falls off exponentially for large x. At x =
            // 1 it is 0.5 / 1.381 = 0.362; once sinh overflows it is set to 0.
            const double v = std::isfinite(sh) ? 0.5 * x * x / (sh * sh) : 0.0;
            auto X = [&](int c) {
                // The component runs fastest, then the mode, then the q-point. With 3 modes,
                // component 4 of mode 2 at q = 1 is element 3 + 4 * (1 + 3 * 1) = 19.
                return tr.trlambda[static_cast<std::size_t>(c - 1) + 4 * (static_cast<std::size_t>(l - 1) + static_cast<std::size_t>(nmodes) * q)].real();
            };
            // This equals (omega / (pi T))^2, about 0.405 at x = 1, so the extra thermal terms
            // gain weight as T falls.
            const double g = 4 * x * x / PI_SQUARED;
            C1 += in.weight[q] * v * X(4) / 2;
            C2 += in.weight[q] * v * (X(4) + g * (X(1) + X(2)) + g * X(3)) / 2;
        }
    Resistivity r;
    r.rho = (T / RYDBERG) * SIX_PI * volume / V * C1 / 0.02302;
    const double thermal = C2 * THIRTY_SIX_OVER_PI * volume / ((1 / RYDBERG) / EV_TO_K) / V;
    r.W = thermal / 8515146;
    // At low T the factor v can underflow to 0 for all modes, which leaves nothing to divide by in
    // kappa.
    if (thermal == 0.0)
        engine::TERMINATE("<SUP_WRIRES>:: No mode scatters at T = " + kernels::format_G(T * EV_TO_K, 12, 5) +
                          " K: the thermal conductivity cannot be formed.");
    r.kappa = 8515146 / thermal;
    return r;
}

void SUP_WRIRES(const PhononSpectrum& s, const TransportInput& in, const TransportResult& tr, double V, double volume,
                const SupraResultFile& file, const std::vector<zivazo::OutputUnit>& units, ResistivityFileState& state,
                const std::function<void(const std::string&)>& print) {
    // The values at 273.15 K are formed and printed even when no file is requested, so the stops
    // of resistivity_at apply in that case too.
    const Resistivity at0 = resistivity_at(s, in, tr, V, volume, 273.15 / EV_TO_K);
    print(" ELECTRICAL RESISTIVITY AT 273K = " + kernels::format_G(at0.rho, 14, 7) + " [mOm*cm]");
    print(" THERMAL    RESISTIVITY AT 273K = " + kernels::format_G(at0.W, 14, 7) + " [cm*K/W]");
    print(" THERMAL   CONDUCTIVITY AT 273K = " + kernels::format_G(at0.kappa, 14, 7) + " [W/cm/K]");
    if (!file.requested()) return;

    int ntmp = 100;
    // The limits as read stay apart from the defaults in eV, because their unit is settled only
    // when take_over_controls returns.
    double tmin = 0.0, tmax = 1000.0 / EV_TO_K, tmin_read = 0, tmax_read = 0;
    bool tmin_set = false, tmax_set = false;
    take_over_controls(file.path, {"RESFILE"}, units, state.unit, [&](zivazo::Section& sec) {
        using zivazo::label40;
        zivazo::READ_CHAR(sec, "ntmpres", ntmp, label40("! Temperature mesh for Resistivity"));
        tmin_set = zivazo::READ_CHAR(sec, "tminres", tmin_read, label40("! Min.temperature for resisitivity")).set;
        tmax_set = zivazo::READ_CHAR(sec, "tmaxres", tmax_read, label40("! Max.Temperature for resisitivity")).set;
    });
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    if (tmin_set) tmin = tmin_read / u.factor;
    if (tmax_set) tmax = tmax_read / u.factor;
    ResultFileText out("RESFILE", "! Controls:", u);
    out.setting("nTmpRES=", ntmp, "! Temperature grid for Resistivity");
    out.setting("TminRES=", tmin * u.factor, "! Min.Temperature for Resistivity");
    out.setting("TmaxRES=", tmax * u.factor, "! Max.Temperature for Resistivity");
    out.data_section("! Resistivity:");
    // The defaults give 101 rows from 0 to 1000 K, with the first computed at 0.001 eV in place of
    // 0.
    for (double T : temperature_grid(ntmp, tmin, tmax, 0.001)) {
        const Resistivity r = resistivity_at(s, in, tr, V, volume, T);
        out.line(" " + kernels::format_G(T * u.factor, 12, 5) + "  " + kernels::format_G(r.rho, 12, 5) + "  " +
                 kernels::format_G(r.W, 12, 5) + "  " + kernels::format_G(r.kappa, 12, 5) + "   ! T,Rho[mOm*sm],W[cm*K/W]");
    }
    // Writing comes last, so a stop in one of the rows leaves the existing file as it was.
    out.commit(file.path);
}

}  // namespace supercond
