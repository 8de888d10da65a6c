#include "tetrahedra/fermi_search.h"

#include "kernels/fortran_format.h"
#include "numlib/roots.h"

#include <algorithm>
#include <cmath>

namespace tetrahedra {
namespace {

// Root in [0, 1] of the quadratic in the scaled distance from the chosen end
// that has the end's count offset v (in units of the bracket) and DOS d and
// passes through the other end's count (secant slope t); two forms of one
// root, avoiding division by a small d or a small v.  When the quadratic has
// no root in the bracket (a count that is not monotone, or an end DOS far
// above the secant slope, where the square root's argument turns negative)
// the secant step v / t takes its place.
double quadratic_step(double v, double d, double t) {
    double x = -1.0;
    if (d >= v) {
        const double arg = 1.0 + 4.0 * (t / d - 1.0) * (v / d);
        if (arg >= 0.0) x = 2.0 * (v / d) / (1.0 + std::sqrt(arg));
    } else {
        const double w = d / v;
        const double arg = w * w + 4.0 * (t / v - w);
        if (arg >= 0.0) x = 2.0 / (w + std::sqrt(arg));
    }
    if (std::isfinite(x) && x >= 0.0 && x <= 1.0) return x;
    return std::clamp(v / t, 0.0, 1.0);
}

}  // namespace

FermiSearchResult TTR_EFERMI(double e0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count) {
    struct End {
        bool set = false;
        double e = 0.0, dn = 0.0, d = 0.0;
    } lo, hi;
    FermiSearchResult r;
    double e = e0;
    for (int i = 1;; ++i) {
        const TrialCount c = count(e);
        r.ef = e;
        r.evaluations = i;
        r.tos = c.tos;
        r.dos = c.dos;
        const double dn = c.tos - target;
        if (std::fabs(dn) <= tol) {
            r.status = FermiSearchStatus::converged;
            return r;
        }
        End& side = dn > 0.0 ? hi : lo;
        side = {true, e, dn, c.dos};
        double next;
        if (lo.set && hi.set) {
            const double h = hi.e - lo.e;
            if (h <= 1e-10) {
                r.status = FermiSearchStatus::bracket_closed;
                return r;
            }
            const double t = (hi.dn - lo.dn) / h;
            if (hi.dn >= std::fabs(lo.dn)) {
                next = lo.e + h * quadratic_step(std::fabs(lo.dn / h), lo.d, t);
            } else {
                next = hi.e - h * quadratic_step(hi.dn / h, hi.d, t);
            }
        } else if (std::fabs(dn) / std::fabs(step) >= c.dos) {
            next = dn < 0.0 ? e + std::fabs(step) : e - std::fabs(step);
        } else {
            next = e - dn / c.dos;
        }
        if (i >= maxit) {
            // The proposal is never returned unevaluated: the level and the
            // weights the caller holds must belong together.
            r.status = FermiSearchStatus::limit_reached;
            return r;
        }
        e = next;
    }
}

FermiSearchResult TTR_NEWTMU(double mu0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count, std::ostream& log) {
    const FermiSearchResult r = TTR_EFERMI(mu0, target, maxit, tol, step, count);
    if (r.status == FermiSearchStatus::limit_reached && maxit > 1)
        log << " <TTR_NEWTMU>:: No convergence after " << r.evaluations << " steps; the chemical potential"
            << kernels::format_F(r.ef, 14, 7) << " holds" << kernels::format_F(r.tos, 14, 7)
            << " electrons of" << kernels::format_F(target, 14, 7) << "\n";
    return r;
}

FermiSearchResult TTR_FINDMU(double mu0, double target, int maxit, double tol, double step,
                             const std::function<TrialCount(double)>& count, std::ostream& log) {
    FermiSearchResult r;
    numlib::IntRootState state;
    double mu = mu0;
    int phase = 0, conv = numlib::kIntRootSearching;
    numlib::LIB_INTROOT(state, mu, 0.0, mu0, mu0 + step, phase, conv, log, tol, maxit);
    // The root finder bounds the widenings by maxit and the steps inside a
    // bracket by its phase count; the evaluations are bounded here as well,
    // so that no limit a caller passes can leave the search running.
    const int budget = (std::max(maxit, 100) + 2) * 4;
    while (true) {
        ++phase;
        const TrialCount c = count(mu);
        r.ef = mu;
        r.tos = c.tos;
        r.dos = c.dos;
        ++r.evaluations;
        const double f = target - c.tos;
        if (std::fabs(f) <= tol) {
            r.status = FermiSearchStatus::converged;
            return r;
        }
        if (r.evaluations >= budget) {
            log << " <TTR_FINDMU>:: No convergence after " << r.evaluations << " steps\n";
            r.status = FermiSearchStatus::limit_reached;
            return r;
        }
        double next = mu;
        numlib::LIB_INTROOT(state, next, f, mu0, mu0 + step, phase, conv, log, tol, maxit);
        if (conv != numlib::kIntRootSearching) {
            // The root finder's final point is evaluated too, so that the
            // weights the caller holds belong to the level returned.
            if (next != mu) {
                const TrialCount e = count(next);
                ++r.evaluations;
                r.ef = next;
                r.tos = e.tos;
                r.dos = e.dos;
            }
            r.status = std::fabs(target - r.tos) <= tol ? FermiSearchStatus::converged
                       : conv == numlib::kIntRootNoBracket ? FermiSearchStatus::bracket_closed
                                                            : FermiSearchStatus::limit_reached;
            return r;
        }
        mu = next;
    }
}

}  // namespace tetrahedra
