#include "numkernels/energy_search.h"

#include <cmath>

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

namespace numkernels {

namespace {

struct Bracket {
    double e = 0.0, f = 0.0, slope = 0.0;
    bool set = false;
};

// Fraction t of the bracket width from the near end: the root of the
// quadratic through the near end's value (|r| in units of the width) and
// slope e and the far end's value, in the form that avoids cancellation.
// The near end is the one with the smaller residual, so the secant slope m
// is at least 2r and both square roots have positive arguments.
double quadratic_step(double r, double e, double m) {
    if (e >= r) return (2.0 * r / e) / (1.0 + std::sqrt(1.0 + 4.0 * (m / e - 1.0) * (r / e)));
    const double q = e / r;
    return 2.0 / (q + std::sqrt(q * q + 4.0 * (m / r - q)));
}

}  // namespace

bool ENSEARCH(double estart, double phtarg, double& eout, const PhaseFunction& phase) {
    Bracket lower, upper;
    double e = estart;
    double width = 0.0;
    for (int n = 1;; ++n) {
        double phi = 0.0, slope = 0.0;
        phase(e, phi, slope);
        const double f = phi - phtarg;
        (f <= 0.0 ? lower : upper) = Bracket{e, f, slope, true};

        double next;
        if (lower.set && upper.set) {
            width = upper.e - lower.e;
            if (std::abs(width) <= 1e-10) {
                eout = e;
                return true;
            }
            const double m = (upper.f - lower.f) / width;
            if (upper.f >= std::abs(lower.f)) {  // root nearer the lower end
                next = lower.e + quadratic_step(std::abs(lower.f / width), lower.slope, m) * width;
            } else {
                next = upper.e - quadratic_step(upper.f / width, upper.slope, m) * width;
            }
        } else if (slope <= std::abs(2.0 * f)) {
            next = f < 0.0 ? e + 0.5 : e - 0.5;
        } else {
            next = e - f / slope;
        }

        if (n >= 100) {
            engine::write_line(" THE EXCEEDING OF ITMAX IN ENSEARCH");
            engine::write_line(" DELTA_ENY=" + kernels::list_directed_real(width));
            eout = next;
            return false;
        }
        if (std::abs(f) <= 1e-10) {
            eout = n == 1 ? estart : next;
            return true;
        }
        e = next;
    }
}

}  // namespace numkernels
