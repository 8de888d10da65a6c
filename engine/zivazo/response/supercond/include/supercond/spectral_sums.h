#pragma once
// Closed-form sums of the supra run over the phonon modes of the q-mesh: the
// coupling moments and the Allen-Dynes estimates, and the harmonic free
// energy and specific heat.  Energies and temperatures are in eV; weights
// are the k-point weights w(q), of which every sum takes w(q)/2.  A quantity
// that would come out as a division by zero or not finite stops the run
// naming it, so no Inf or NaN reaches a report or a file.

#include <span>
#include <vector>
#include <string_view>

namespace supercond {

inline constexpr double EV_TO_K = 11605.0;

// The sums over modes of the s-channel coupling lambda(nu,q) (x below),
// weighted by c_q = w(q)/2: Sw = sum c x omega, Sw2 = sum c x omega^2,
// Sln = sum c x ln(11605 |omega|) over |omega| >= 1e-10.
struct CouplingSums {
    double Sw = 0, Sw2 = 0, Sln = 0;
    void add(double weight, double lambda, double omega);
};

struct CouplingEstimates {
    double omega_log = 0;   // K
    double omega_2 = 0;     // K
    double omega_mean = 0;  // eV
    double tc = 0;          // K
    double f1 = 0, f2 = 0;  // strong-coupling prefactors (reported only)
    double mu_estimate = 0; // mu* that reproduces the measured Tc
};

// The Allen-Dynes (McMillan) form used by the report:
// Tc = omega_log/1.2 exp(-1.04(1+lam)/(lam - mu*(1+0.62 lam))).
double allen_dynes_tc(double lam, double omega_log, double mustar);
// The mu* that gives `tc` with that formula.
double mustar_from_tc(double lam, double omega_log, double tc);

// `lam` the total coupling, `ns` the normaliser of channel 1.  `step` names
// the stopping step in its message.
CouplingEstimates coupling_estimates(const CouplingSums& s, double lam, double ns, double mustar, double tcexp,
                                     std::string_view step = "SUP_WIDTH");

// One phonon mode of the q-mesh.
struct PhononMode {
    double weight;  // w(q)
    double omega;   // eV; negative for an unstable mode
};

// ln|1 - exp(-x)| without cancellation or overflow, for x != 0.
double log_one_minus_exp(double x);

struct FreeEnergyPoint {
    double F = 0;   // thermal term, sum of h T ln|1 - exp(-omega/T)| (not above zero for stable modes)
    double Cv = 0;  // specific heat per k_B, sum of h x^2 e^x/(e^x - 1)^2
};

// The thermal sums at temperature T.  `grid` selects the grid's rules (unstable
// modes taken, no specific heat for x >= 20); otherwise unstable modes are
// skipped and no cut applies.
FreeEnergyPoint free_energy_at(std::span<const PhononMode> modes, double T, bool grid);

// Zero-point term 0.5 sum h omega and the mean frequency sum h omega / nmodes.
double zero_point_energy(std::span<const PhononMode> modes);
double mean_frequency(std::span<const PhononMode> modes, int nmodes);
// The estimate of the thermal term from the mean frequency alone.
double mean_frequency_free_energy(double omega_mean, int nmodes, double T);

// The temperatures of a result grid: ntmp + 1 rows from tmin to tmax, one
// row at tmin when ntmp is 0, none when it is negative; a temperature within
// 1e-8 of zero is taken as `near_zero` (1e-4 eV for the free energy).
std::vector<double> temperature_grid(int ntmp, double tmin, double tmax, double near_zero = 0.0001);

}  // namespace supercond
