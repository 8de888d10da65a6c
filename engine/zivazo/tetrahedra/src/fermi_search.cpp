#include "tetrahedra/fermi_search.h"

#include <cmath>

namespace tetrahedra {
namespace {

// Root in [0, 1] of the quadratic in the scaled distance from the chosen end
// that has the end's count offset v (in units of the bracket) and DOS d and
// passes through the other end's count (secant slope t); two forms of one
// root, avoiding division by a small d or a small v.
double quadratic_step(double v, double d, double t) {
    if (d >= v) return 2.0 * (v / d) / (1.0 + std::sqrt(1.0 + 4.0 * (t / d - 1.0) * (v / d)));
    const double w = d / v;
    return 2.0 / (w + std::sqrt(w * w + 4.0 * (t / v - w)));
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

}  // namespace tetrahedra
