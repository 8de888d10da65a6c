/*
 * Turns sums over phonon modes into the quantities of the superconductivity report and the lattice
 * thermodynamics. CouplingSums gathers frequency moments weighted by the coupling, and
 * coupling_estimates turns them into average frequencies, Tc, its prefactors and mu*, stopping the
 * run on a value that is not finite. The free-energy functions work on lists of weighted modes,
 * with frequency and temperature in the same unit, and count half of each mode's weight.
 */
#include "supercond/spectral_sums.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace supercond {

namespace {

[[noreturn]] void cannot_form(std::string_view quantity, std::string_view step) {
    engine::TERMINATE("<" + std::string(step) + ">:: " + std::string(quantity) +
                      " cannot be formed (a division by zero or a value out of range).");
}

// Every quotient of the report goes through here.
double checked(double value, std::string_view quantity, std::string_view step) {
    // Divisions are made first and tested afterwards: a zero divisor shows up here as an infinity
    // or a NaN.
    if (!std::isfinite(value)) cannot_form(quantity, step);
    return value;
}

}  // namespace

void CouplingSums::add(double weight, double lambda, double omega) {
    const double c = weight / 2;
    Sw += c * lambda * omega;
    Sw2 += c * lambda * omega * omega;
    // The logarithm is taken of the frequency in kelvin, so omega_log comes out in kelvin.
    // Frequencies near zero are left out because their logarithm diverges; negative ones enter by
    // magnitude.
    if (std::abs(omega) >= 1e-10) Sln += c * lambda * std::log(EV_TO_K * std::abs(omega));
}

double allen_dynes_tc(double lam, double omega_log, double mustar) {
    // The exponent's denominator: where the Coulomb term reaches the coupling
    // the formula has no superconducting solution (it would give Tc above
    // omega_log / 1.2 for a negative denominator), so Tc is 0; the limit from
    // above is 0 too.
    const double net = lam - mustar * (1 + 0.62 * lam);
    if (!(net > 0.0)) return 0.0;
    // For lam = 1, mustar = 0.1 and omega_log = 300, net is 0.838 and the exponent -2.48, which
    // gives about 20.9.
    return omega_log / 1.2 * std::exp(-1.04 * (1 + lam) / net);
}

double mustar_from_tc(double lam, double omega_log, double tc) {
    // This is allen_dynes_tc solved for mustar. At tc = omega_log / 1.2 the logarithm is 0 and the
    // result is not finite, which the caller's check catches.
    return (1.04 * (1 + lam) / std::log(1.2 * tc / omega_log) + lam) / (1 + 0.62 * lam);
}

CouplingEstimates coupling_estimates(const CouplingSums& s, double lam, double ns, double mustar, double tcexp,
                                     std::string_view step) {
    if (lam == 0.0 || !std::isfinite(lam)) cannot_form("The total coupling constant lambda", step);
    CouplingEstimates e;
    e.omega_log = checked(std::exp(s.Sln * ns / lam), "The logarithmic average frequency omega_log", step);
    // The exponential can underflow to 0, and the ratio below divides by it.
    if (e.omega_log == 0.0) cannot_form("The logarithmic average frequency omega_log", step);
    e.omega_2 = checked(EV_TO_K * std::sqrt(s.Sw2 * ns / lam), "The square average frequency <omega^2>^1/2", step);
    e.omega_mean = checked(s.Sw * ns / lam, "The mean frequency <omega>", step);
    // This Tc does not include f1 and f2, which are returned beside it.
    e.tc = checked(allen_dynes_tc(lam, e.omega_log, mustar), "The critical temperature Tc", step);
    const double l1 = 2.46 * (1 + 3.8 * mustar);
    // With mustar = 0.1 and lam = 1, l1 is 3.395 and f1 about 1.051.
    e.f1 = checked(std::pow(1 + std::pow(lam / l1, 1.5), 0.3333333333333), "The prefactor f1", step);
    const double ratio = e.omega_2 / e.omega_log;
    const double l2 = 1.82 * (1 + 6.3 * mustar) * ratio;
    // Equal average frequencies make the ratio 1 and f2 exactly 1.
    e.f2 = checked(1 + lam * lam * (ratio - 1) / (lam * lam + l2 * l2), "The prefactor f2", step);
    e.mu_estimate = checked(mustar_from_tc(lam, e.omega_log, tcexp), "The mu* from the measured Tc", step);
    return e;
}

// expm1 keeps the digits that 1 - e^-x would lose near zero. At x = 0 the result is minus
// infinity, so callers screen out that range first.
double log_one_minus_exp(double x) {
    // x > 0: ln(1 - e^-x); x < 0: ln(e^-x - 1) = -x + ln(1 - e^x).
    return x > 0 ? std::log(-std::expm1(-x)) : -x + std::log(-std::expm1(x));
}

FreeEnergyPoint free_energy_at(std::span<const PhononMode> modes, double T, bool grid) {
    FreeEnergyPoint p;
    for (const PhononMode& m : modes) {
        // Off the grid, negative frequencies are skipped; on it they add to F but not to Cv, since
        // em1 is then negative.
        if (!grid && m.omega < 0) continue;
        const double x = m.omega / T;
        const double h = m.weight / 2;
        // |1 - e^-x| <= 1e-10: the mode adds nothing (omega = 0 among them).
        if (std::abs(std::expm1(-x)) <= 1e-10) continue;
        p.F += h * T * log_one_minus_exp(x);
        if (grid && x >= 20) continue;
        const double em1 = std::expm1(x);
        if (em1 > 1e-10 && std::isfinite(em1)) {  // beyond, the term is below any double
            // x^2 e^x / (e^x - 1)^2, written so that it stays finite for large x
            const double r = x / em1;
            // At x = 1, r is 0.582 and the term 0.921 times h; for small x it tends to h.
            p.Cv += h * r * r * (em1 + 1);
        }
    }
    return p;
}

double zero_point_energy(std::span<const PhononMode> modes) {
    double s = 0;
    for (const PhononMode& m : modes) s += m.weight / 2 * m.omega;
    // This energy is not part of free_energy_at's F.
    return 0.5 * s;
}

double mean_frequency(std::span<const PhononMode> modes, int nmodes) {
    double s = 0;
    for (const PhononMode& m : modes) s += m.weight / 2 * m.omega;
    return nmodes > 0 ? s / nmodes : 0.0;
}

double mean_frequency_free_energy(double omega_mean, int nmodes, double T) {
    const double x = omega_mean / T;
    if (std::abs(std::expm1(-x)) <= 1e-10) return 0.0;
    // All modes are placed at the one mean frequency, with the same cut-off near zero as in
    // free_energy_at.
    return nmodes * T * log_one_minus_exp(x);
}

std::vector<double> temperature_grid(int ntmp, double tmin, double tmax, double near_zero) {
    std::vector<double> t;
    if (ntmp < 0) return t;
    // Both ends belong to the grid: 0 to 1000 with ntmp = 100 gives 101 points 10 apart, ntmp = 0
    // gives tmin alone, and a negative count gives none.
    const double dT = ntmp > 0 ? (tmax - tmin) / ntmp : 0.0;
    for (int i = 0; i <= ntmp; ++i) {
        double T = tmin + i * dT;
        // Callers divide by T, so a point at zero is moved to near_zero.
        if (std::abs(T) <= 1e-8) T = near_zero;
        t.push_back(T);
    }
    return t;
}

}  // namespace supercond
