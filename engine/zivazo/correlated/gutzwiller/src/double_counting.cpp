/*
 * Turns a double-counting code into a potential vdc per orbital and one energy for the shell, and
 * prints the energy summary. guz_double_counting averages over the orbitals, sets vdc by code and
 * then picks the energy: a closed formula for codes 11 to 24, half the sum of vdc times n from 30
 * upwards. An unknown code leaves vdc as it was and gives zero energy.
 */
#include "gutzwiller/double_counting.h"

#include "engine/run_stop.h"
#include "impsolvers/double_counting.h"
#include "kernels/fortran_format.h"

#include <string>

namespace gutzwiller {

namespace {

// U n_up n_dn + (W/2)(n_up^2 + n_dn^2) - W a N.
double energy_around_constant(double U, double W, double a, const std::array<double, 2>& n) {
    return U * n[0] * n[1] + W / 2.0 * (n[0] * n[0] + n[1] * n[1]) - W * a * (n[0] + n[1]);
}

// With U = 4, W = 3, L = 5 and n = {2, 1} this is 8 + 7.5 - 1.5 = 14.
double energy_around_shell(double U, double W, double L, const std::array<double, 2>& n) {
    const double squares = n[0] * n[0] + n[1] * n[1];
    return U * n[0] * n[1] + W / 2.0 * squares - W / 2.0 * squares / L;
}

}  // namespace

double guz_double_counting(const DcShell& sh, std::span<DcOrbital> orb) {
    const double U = sh.U, J = sh.J, W = U - J, a = sh.a;
    // orb lists both spin halves, so L counts the orbitals of one spin.
    const double ndeg = static_cast<double>(orb.size()), L = ndeg / 2.0;
    const double mean_in = (sh.n_in[0] + sh.n_in[1]) / 2.0, mean_imp = (sh.n_imp[0] + sh.n_imp[1]) / 2.0;
    double mean_D = 0.0, mean_static = 0.0;
    for (const DcOrbital& o : orb) {
        mean_D += o.D;
        mean_static += impsolvers::dc_static_sigma(o.D, o.R, o.eimp, sh.eguz, o.oinv);
    }
    // An empty shell keeps both means at zero instead of dividing by zero.
    if (!orb.empty()) {
        mean_D /= ndeg;
        mean_static /= ndeg;
    }
    bool known = true;
    for (DcOrbital& o : orb) {
        // half must be 0 or 1: s picks the orbital's own spin and t the opposite one.
        const int s = o.half, t = 1 - o.half;
        switch (sh.code) {
            // These codes keep the caller's vdc; for 30 and 40 it also enters the energy below, so
            // it must be set before the call.
            case 0: case 30: case 40: break;
            case 11: o.vdc = impsolvers::dc_around_constant(1.0, U, J, a, sh.n_in[s], sh.n_in[t]); break;
            case 12: o.vdc = impsolvers::dc_around_constant(1.0, U, J, a, mean_in, mean_in); break;
            case 13: o.vdc = impsolvers::dc_around_constant(1.0, U, J, a, sh.n_imp[s], sh.n_imp[t]); break;
            case 14: o.vdc = impsolvers::dc_around_constant(1.0, U, J, a, mean_imp, mean_imp); break;
            case 21: o.vdc = impsolvers::dc_around_shell(1.0, U, J, ndeg, sh.n_in[s], sh.n_in[t]); break;
            case 22: o.vdc = impsolvers::dc_around_shell(1.0, U, J, ndeg, mean_in, mean_in); break;
            case 23: o.vdc = impsolvers::dc_around_shell(1.0, U, J, ndeg, sh.n_imp[s], sh.n_imp[t]); break;
            case 24: o.vdc = impsolvers::dc_around_shell(1.0, U, J, ndeg, mean_imp, mean_imp); break;
            case 50: o.vdc = o.D; break;
            case 51: o.vdc = impsolvers::dc_static_sigma(o.D, o.R, o.eimp, sh.eguz, o.oinv); break;
            case 52: o.vdc = mean_D; break;
            case 53: o.vdc = mean_static; break;
            case 60: o.vdc = o.dhub; break;
            default: known = false; break;
        }
    }
    switch (sh.code) {
        case 11: return energy_around_constant(U, W, a, sh.n_in);
        case 13: return energy_around_constant(U, W, a, sh.n_imp);
        // The same formula as energy_around_constant with both spins at the mean m: U m^2 + W m^2
        // - 2 W a m.
        case 12: case 14: return (U + W) * mean_imp * mean_imp - 2.0 * W * a * mean_imp;
        case 21: return energy_around_shell(U, W, L, sh.n_in);
        case 23: return energy_around_shell(U, W, L, sh.n_imp);
        case 22: case 24: return (U + W) * mean_imp * mean_imp - W * mean_imp * mean_imp / L;
        default: break;
    }
    if (sh.code < 30 || !known) return 0.0;
    double e = 0.0;
    for (const DcOrbital& o : orb) e += o.vdc * o.n;
    return 0.5 * e;
}

void write_energy_summary(const GuzEnergies& e) {
    const std::string stars(53, '*');
    auto line = [](const char* text, double v) {
        // The labels are equally long and each value takes 21 columns, so the figures line up.
        engine::write_line(std::string(" ") + text + kernels::format_F(v, 21, 14) + "     *");
    };
    engine::write_line(" " + stars);
    line("* GUTZWILLER BAND ENERGY  =", e.band);
    line("* SIGMA0-VDBC CORRECTION  =", e.corr);
    line("* GUTZWILLER INT. ENERGY  =", e.interaction);
    line("* DOUBLE COUNTING ENERGY  =", e.double_counting);
    line("* GUTZWILLER TOTAL ENERGY =", e.total());
    engine::write_line(" " + stars);
}

}  // namespace gutzwiller
