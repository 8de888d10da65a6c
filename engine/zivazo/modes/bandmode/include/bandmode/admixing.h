#pragma once
// The adaptive linear admixing of the density read-back: a secant estimate
// of the optimal admixing from the history of the sphere charges (or
// moments), kept within bounds that shrink while the density moves away and
// spring back once they fall to the restart threshold.

#include <complex>
#include <string_view>

namespace bandmode {

struct AdmixBounds {
    double low = 0.0;
    double high = 1.0;
};

// The secant history of one quantity: the last two admixed values and the
// last raw value.
struct SecantHistory {
    double previous = 0.0;  // S0 (charge) / S4 (magnetisation)
    double mixed = 0.0;     // S1 / S5
    double raw = 0.0;       // S2 / S3
};

// The admixing for iteration `it` of a quantity whose current value is
// `value`: `fallback` (admix1 or adspin) at iterations 2 and 3 and at
// iteration 1 with switch 0; 1.0 at iteration 1 with switch 1; from
// iteration 4 on (and at iteration 1 with any other switch) the secant
// estimate when its denominator exceeds `threshold` in size, clamped to the
// bounds.  A secant value that is not finite gives the fallback.  The
// history moves on by one step.  `value` must be finite.
double secant_admixing(double value, int it, int first_switch, double fallback, const AdmixBounds& bounds,
                       SecantHistory& history, double threshold);

inline double RHO_ADMIXCHG(double value, int it, int first_switch, double fallback, const AdmixBounds& bounds,
                           SecantHistory& history) {
    return secant_admixing(value, it, first_switch, fallback, bounds, history, 1e-10);
}
inline double RHO_ADMIXMAG(double value, int it, int first_switch, double fallback, const AdmixBounds& bounds,
                           SecantHistory& history) {
    return secant_admixing(value, it, first_switch, fallback, bounds, history, 1e-14);
}

// The measure history of one quantity (sphere and interstitial).
struct MeasureHistory {
    double sphere_last = 0.0, sphere_older = 0.0;
    double interstitial_last = 0.0, interstitial_older = 0.0;
};

// RHO_HISTCHG / RHO_HISTMAG: cleared at iteration 1; afterwards the new
// measures move in, and from iteration 4 on a growing sphere measure halves
// both bounds.
void update_measure_history(double sphere, double interstitial, int it, MeasureHistory& history,
                            AdmixBounds& bounds);

// Linear mixing in place of one entry at spins 1 and nspin (the same entry
// with one spin) with the entry read back: the charge with alpha, the
// magnetisation with beta.
void mix_spin_pair(std::complex<double>& x1, std::complex<double>& xn, std::complex<double> y1,
                   std::complex<double> yn, int nspin, double alpha, double beta);

// The density test: converged when the charge measure is at most epsrho and
// the magnetisation measure at most epsmag in size.  A measure that is not
// finite ends the run naming `step`.
bool density_converged(double charge, double magnetisation, double epsrho, double epsmag, std::string_view step);

// Ends the run naming the step and the quantity when `value` is not finite.
void require_finite(double value, std::string_view step, std::string_view what);

}  // namespace bandmode
