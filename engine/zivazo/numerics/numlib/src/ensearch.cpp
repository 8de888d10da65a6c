#include "numlib/ensearch.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace numlib {

namespace {
constexpr double kTolerance = 1e-10;
constexpr double kMaxNewtonStep = 0.5;
constexpr int kMaxTrials = 100;
}  // namespace

PhaseSearchResult ENSEARCH(double e0, double target, int l, std::span<const double> rv, const radial::MeshView& mesh,
                           int mode) {
    PhaseSearchResult out;
    double e = e0;
    // Bracket ends: lo has phase below the target, hi above.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    double flo = 0.0, fhi = 0.0, dlo = 0.0, dhi = 0.0;
    double last_trial = e;
    for (int trial = 1; trial <= kMaxTrials; ++trial) {
        out.trials = trial;
        last_trial = e;
        const radial::Phase p = radial::RAD_PHASE(e, l, rv, mesh, mode);
        const double f = p.phase - target;
        if (std::fabs(f) <= kTolerance) {
            out.e = e;
            out.bracket = std::isfinite(hi - lo) ? hi - lo : 0.0;
            return out;
        }
        if (f < 0.0) {
            lo = e, flo = f, dlo = p.dphase;
        } else {
            hi = e, fhi = f, dhi = p.dphase;
        }
        const bool bracketed = std::isfinite(lo) && std::isfinite(hi);
        if (bracketed && hi - lo <= kTolerance) {
            out.e = e;
            out.bracket = hi - lo;
            return out;
        }
        double next;
        if (!bracketed) {
            // The phase grows with the energy; a non-positive slope would send
            // Newton the wrong way, so step the capped distance instead.
            double step = p.dphase > 0.0 ? -f / p.dphase : (f < 0.0 ? kMaxNewtonStep : -kMaxNewtonStep);
            step = std::clamp(step, -kMaxNewtonStep, kMaxNewtonStep);
            next = e + step;
        } else {
            // Interpolate from the end nearer the root (smaller |f|) with its
            // slope; fall back to the secant and then to bisection when the
            // step leaves the bracket.
            const bool from_lo = std::fabs(flo) <= std::fabs(fhi);
            const double x0 = from_lo ? lo : hi, f0 = from_lo ? flo : fhi, d0 = from_lo ? dlo : dhi;
            next = d0 > 0.0 ? x0 - f0 / d0 : std::numeric_limits<double>::quiet_NaN();
            if (!(next > lo && next < hi)) next = lo - flo * (hi - lo) / (fhi - flo);
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        }
        out.bracket = bracketed ? hi - lo : 0.0;
        e = next;
    }
    engine::write_line(" THE EXCEEDING OF ITMAX IN ENSEARCH");
    engine::write_line(" DELTA_ENY=" + kernels::list_directed_real(out.bracket));
    out.e = last_trial;
    out.converged = false;
    return out;
}

}  // namespace numlib
