/*
 * Computes the admixing factor of an iteration and tests the two measures for convergence. The
 * secant step and the measure history keep their state in structs owned by the caller, and both
 * work on the same kind of bounds: growth of the sphere measure halves them, which narrows later
 * factors if the caller passes them on.
 */
#include "bandmode/admixing.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bandmode {

// Fixed point of the line through the last two input/output pairs. With previous 1, raw 2, mixed
// 1.5 and value 1.8, d is -0.7, the factor 0.714 and the new mixed value 1.714, bounds permitting.
// Iterations 2 and 3 take the fallback.
double secant_admixing(double value, int it, int first_switch, double fallback, const AdmixBounds& bounds,
                       SecantHistory& h, double threshold) {
    double raw = fallback;
    if (it == 1 && first_switch == 1) {
        raw = 1.0;
    } else if ((it == 1 && first_switch != 0) || it >= 4) {
        const double d = (value + h.previous) - h.raw - h.mixed;
        if (std::abs(d) > threshold || std::isnan(d)) {
            const double secant = (h.previous - h.mixed) / (d + 1e-14);
            // A degenerate history would carry NaN into the density.
            if (std::isfinite(secant)) raw = secant;
        }
    }
    const double result = std::min(std::max(raw, bounds.low), bounds.high);
    const double old_mixed = h.mixed;
    h.previous = old_mixed;
    h.raw = value;
    h.mixed = (1.0 - result) * old_mixed + result * value;
    return result;
}

void update_measure_history(double sphere, double interstitial, int it, MeasureHistory& h, AdmixBounds& bounds) {
    if (it == 1) {
        h = MeasureHistory{};
        return;
    }
    h.sphere_older = h.sphere_last;
    h.sphere_last = sphere;
    h.interstitial_older = h.interstitial_last;
    h.interstitial_last = interstitial;
    // Halvings accumulate over iterations; the interstitial measure is recorded but does not steer
    // them.
    if (it >= 4 && h.sphere_older < h.sphere_last) {
        bounds.low *= 0.5;
        bounds.high *= 0.5;
    }
}

void mix_spin_pair(std::complex<double>& x1, std::complex<double>& xn, std::complex<double> y1,
                   std::complex<double> yn, int nspin, double alpha, double beta) {
    if (nspin == 1) {
        x1 = alpha * x1 + (1.0 - alpha) * y1;
        return;
    }
    // Sum and difference of the spins mix separately; alpha and beta are the shares of x that
    // stay.
    const std::complex<double> t = 2.0 * (alpha * (x1 + xn) / 2.0 + (1.0 - alpha) * (y1 + yn) / 2.0);
    const std::complex<double> mz = beta * (x1 - xn) + (1.0 - beta) * (y1 - yn);
    x1 = (t + mz) / 2.0;
    xn = (t - mz) / 2.0;
}

void require_finite(double value, std::string_view step, std::string_view what) {
    if (!std::isfinite(value))
        engine::stop_in("RHO_READMIX", {"Step " + std::string(step) + ": the " + std::string(what) +
                                            " is not a finite number."});
}

bool density_converged(double charge, double magnetisation, double epsrho, double epsmag, std::string_view step) {
    // Checked first, because a NaN compares false below and would pass as mere non-convergence.
    require_finite(charge, step, "charge density measure");
    require_finite(magnetisation, step, "magnetisation measure");
    return std::abs(charge) <= epsrho && std::abs(magnetisation) <= epsmag;
}

}  // namespace bandmode
