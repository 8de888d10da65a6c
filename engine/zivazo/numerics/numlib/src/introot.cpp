/*
 * Finds a root by reverse communication: the caller evaluates its function at the returned x and
 * calls again with that value in f, while the bracket stays in IntRootState. Modes 0 and 1 hand
 * out the two ends, mode 2 checks them for a sign change and takes a secant step, and higher modes
 * refine with a parabola. The code here only ever resets mode to 0, so the caller must advance it
 * between calls.
 */
#include "numlib/roots.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <string>

namespace numlib {

namespace {

void write_two_values(std::ostream& unit, const char* text, double v1, double v2) {
    unit << ' ' << text << kernels::format_E(v1, 12, 5) << ' ' << kernels::format_E(v2, 12, 5)
         << '\n';
    unit.flush();
}

// The parabola root through the bracket ends and the latest point that lies
// inside the bracket, else the latest point itself.
double parabola_step(const IntRootState& s, double xold, double fold) {
    double r1re = 0.0, r1im = 0.0, r2re = 0.0, r2im = 0.0;
    LIB_PARAROOT(s.fa, fold, s.fb, s.xa, xold, s.xb, r1re, r1im, r2re, r2im);
    auto inside = [&](double re, double im) {
        return std::abs(im) <= 1e-10 && s.xa <= re && re <= s.xb;
    };
    if (inside(r1re, r1im)) return r1re;
    if (inside(r2re, r2im)) return r2re;
    return xold;
}

}  // namespace

void LIB_INTROOT(IntRootState& s, double& x, double f, double xmin, double xmax, int& mode,
                 int& conv, std::ostream& unit, double tol, int nmax) {
    conv = kIntRootSearching;
    if (std::abs(xmax - xmin) <= 1e-10) engine::TERMINATE("<LIB_INTROOT> :: Zero interval set");
    // h is half the width, so each failed try moves both ends out by h: for 0 and 2 the next try
    // uses -1 and 3.
    const double h = (xmax - xmin) / 2.0;

    if (mode == 0) {
        x = xmin - s.nstep * h;
        s.xa = x;
        return;
    }
    if (mode == 1) {
        s.fa = f;
        x = xmax + s.nstep * h;
        s.xb = x;
        return;
    }

    double xnew = 0.0;
    double xold = 0.0;
    if (mode == 2) {
        s.fb = f;
        if (s.fa * s.fb >= 0.0) {  // no sign change yet (an exact zero counts as none)
            ++s.nstep;
            mode = 0;
            if (s.nstep > nmax) {
                write_two_values(unit, "Cannot locate root, interval = ", s.xa, s.xb);
                conv = kIntRootNoBracket;
                s.nstep = 0;
                x = std::abs(s.fa) <= std::abs(s.fb) ? s.xa : s.xb;
                return;
            }
            x = xmin - s.nstep * h;
            s.xa = x;
            return;
        }
        xnew = (s.xa * s.fb - s.xb * s.fa) / (s.fb - s.fa);
        xold = s.xb;
    } else {
        xold = x;
        xnew = parabola_step(s, xold, f);
    }

    // The end whose value shares the sign of f moves to xold, which keeps the sign change inside
    // the bracket.
    if (s.fa * f >= 0.0) {
        s.xa = xold;
        s.fa = f;
    } else if (s.fb * f >= 0.0) {
        s.xb = xold;
        s.fb = f;
    }

    // f belongs to xold; xnew is returned without having been evaluated itself.
    if (std::abs(xnew - xold) <= tol && std::abs(f) <= tol) {
        conv = kIntRootConverged;
    } else if (mode >= nmax) {
        write_two_values(unit, "No convergency in Root = ", xnew, xold);
        conv = kIntRootNoConvergence;
    }
    x = xnew;
    s.nstep = 0;
}

}  // namespace numlib
