/*
 * Finds the energy of a core state by integrating the radial equations outward and inward to a
 * matching point and driving the mismatch of Q there to zero. CORSCH picks the matching point and
 * the outer radius, then alternates between a Search step, which proposes an energy, and match,
 * which returns the node count, the jump and a possibly shorter range for the next round. The
 * search steps until the node count is right, widens to both sides until the jump changes sign,
 * then interpolates. CoreSearchStepper runs the same search one step per call for a caller that
 * does its own matching.
 */
#include "radial/core_search.h"

#include "radial_ode.h"
#include "simpson_weights.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "radial/quadrature.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace radial {
namespace {

constexpr double CINV = 0.0036486761982943896;  // 1/c
constexpr double CEILING = 1e25;

std::string num(double v) { return kernels::format_G(v, 24, 15); }

// Q at the outer point that gives the boundary value dny.
double boundary_q(const detail::Equation& eq, double p, double dny, double rout, double rv_start, double rv_nout) {
    // dny is r φ'/φ with φ = P/r. In mode 0, P' = (l + 1) P/r + Q turns this into Q = (dny - l)
    // P/r: l = 1, dny = -2.5, p = 0.001 and rout = 2 give -0.00175.
    if (eq.mode == 0) return (dny - eq.l) * p / rout;
    if (eq.mode == 1) return dny * p / (rout + (eq.e * rout + rv_start) * C2INV);
    const double mout = 1.0 + (rv_nout / rout + eq.e) * C2INV;
    return (dny + (eq.kappa + 1) * (1.0 - 1.0 / mout)) * p / rout;
}

}  // namespace

namespace {

// The energy-free parts of the coefficients at the mesh points 1..nout and
// between them, for the last point nout of the match: an energy search
// tries many energies on one potential, and its table changes only with
// nout.
struct StepTable {
    // -1 matches no real nout, so the first match fills the table. nout is the whole key: a table
    // must not be reused with another potential, l, kappa or mode.
    int nout = -1;
    double b = 0.0;
    std::vector<detail::FixedPart> point, half;  // half[lo]: between lo and lo + 1
};

// The energy in eq is not read here, which is why the entries stay valid from one trial energy to
// the next. Point 0 stays zero-filled, because r = 0 would be divided by.
void fill_table(StepTable& t, const detail::Equation& eq, std::span<const double> rv, const MeshView& mesh, int nout) {
    std::vector<double> drv;
    if (eq.mode == 2) {
        drv.resize(static_cast<std::size_t>(nout) + 1);
        LIB_DERIV1(rv.first(static_cast<std::size_t>(nout) + 1), drv, nout, mesh.h, mesh.r, mesh.r[nout]);
    }
    t.nout = nout;
    // Any mesh point with its own index yields the same scale b, so r[nout] and nout serve as well
    // as the sphere radius and nrad.
    t.b = detail::mesh_scale(mesh.r[nout], nout, mesh.h);
    t.point.assign(static_cast<std::size_t>(nout) + 1, {});
    t.half.assign(static_cast<std::size_t>(nout), {});
    for (int i = 1; i <= nout; ++i)
        t.point[static_cast<std::size_t>(i)] = detail::fixed_part(eq, mesh.r[i], mesh.dr[i], rv[i], drv.empty() ? 0.0 : drv[i]);
    for (int lo = 0; lo < nout; ++lo) {
        const double rh = detail::half_radius(t.b, lo, mesh.h);
        const double drvh = drv.empty() ? 0.0 : detail::half_value(drv, lo, nout);
        t.half[static_cast<std::size_t>(lo)] = detail::fixed_part(eq, rh, rh + t.b, detail::half_value(rv, lo, nout), drvh);
    }
}

// Integrates from the origin to itp and from the outer end back to itp, rescales the inward part
// so that P is continuous, and returns the outward minus the inward Q as the jump. A zero jump
// with the wanted node count marks an eigenstate. itp must lie in 1..nout. P and Q come back
// unnormalised, with zeros beyond nout_new.
MatchResult match(double e, std::span<const double> rv, int l, int kappa, double dny, int itp, std::span<double> p,
                  std::span<double> q, int nout, const MeshView& mesh, int mode, StepTable& table) {
    // A tiny rv[0] falls back to mode 0, since the starting Q of modes 1 and 2 divides by it.
    detail::Equation eq{rv[0] > 1e-5 ? mode : 0, l, kappa, e, mesh.h};
    const double rout = mesh.r[nout];
    if (table.nout != nout) fill_table(table, eq, rv, mesh, nout);
    for (int i = 0; i <= mesh.nrad; ++i) p[i] = q[i] = 0.0;
    MatchResult res;
    auto point = [&](int i) { return detail::at(eq, table.point[static_cast<std::size_t>(i)]); };
    auto middle = [&](int lo) { return detail::at(eq, table.half[static_cast<std::size_t>(lo)]); };

    // Outward to the turning point.
    const double gamma = detail::start_gamma(eq, rv[0]);
    // Points where the starting series is below 1e-14 keep zeros. With l = 3 and rv[0] = 0, r =
    // 1e-4 gives P = 1e-16 and is skipped, while r = 1e-3 gives 1e-12 and starts the integration.
    int i0 = 1;
    for (; i0 <= itp; ++i0) {
        const double p0 = detail::start_p(eq, rv[0], gamma, mesh.r[i0]);
        if (std::fabs(p0) > 1e-14) {
            p[i0] = p0;
            q[i0] = detail::start_q(eq, rv[0], gamma, mesh.r[i0], p0);
            break;
        }
    }
    if (i0 > itp)
        engine::stop_in("CORSCH", {"The l = " + std::to_string(l) +
                                   " solution stays below 1e-14 up to the turning point; the mesh is too coarse."});
    // Each step's end point starts the next: its coefficients are formed once.
    detail::Coefficients c_here = point(std::min(i0, nout));
    for (int i = i0; i < itp; ++i) {
        const detail::Coefficients c_next = point(i + 1);
        double pp = p[i], qq = q[i];
        detail::rk4_step(c_here, middle(i), c_next, +1, pp, qq);
        c_here = c_next;
        p[i + 1] = pp;
        q[i + 1] = qq;
        if (p[i] * p[i + 1] < 0.0) ++res.nodes;
    }
    // With the match at the outer end there is no inward part; the jump is the distance of Q from
    // its boundary value.
    if (itp == nout) {
        res.jump = q[nout] - boundary_q(eq, p[nout], dny, rout, rv[nout], rv[nout]);
        res.nout_new = nout;
        return res;
    }

    // The inward passes overwrite point itp, so the outward values are saved first.
    const double p_out = p[itp], q_out = q[itp];
    auto inward = [&](int s, bool count) {
        // The amplitude 0.001 is arbitrary: the equations are linear, and scale sets the size
        // afterwards.
        double pp = 0.001, qq = boundary_q(eq, 0.001, dny, rout, rv[s], rv[nout]);
        p[s] = pp;
        q[s] = qq;
        int nodes = 0;
        detail::Coefficients c_at = point(s);
        for (int i = s; i > itp; --i) {
            const detail::Coefficients c_next = point(i - 1);
            detail::rk4_step(c_at, middle(i - 1), c_next, -1, pp, qq);
            c_at = c_next;
            p[i - 1] = pp;
            q[i - 1] = qq;
            if (count && p[i] * p[i - 1] < 0.0) ++nodes;
        }
        return nodes;
    };
    auto scale = [&](int s) {
        // A P of zero at the match cannot be rescaled; the factor 0 clears the inward part and
        // leaves the jump equal to q_out.
        const double a = p[itp] == 0.0 ? 0.0 : p_out / p[itp];
        for (int i = itp; i <= s; ++i) {
            p[i] *= a;
            q[i] *= a;
        }
        return a;
    };
    // This pass only shows how far out the tail matters, so its nodes are not counted; the pass
    // from s below counts them.
    inward(nout, false);
    scale(nout);
    // Start again where the scaled solution leaves the underflow threshold.
    int s = nout;
    while (s - 1 >= itp && std::fabs(p[s]) <= 1e-14) --s;
    if (s < nout && std::fabs(p[s]) > 1e-14) ++s;
    // An odd s is lowered to keep the number of intervals even, and a cut of fewer than five
    // points is dropped. With nout = 400, s = 397 becomes 396 and then 400 again, while s = 391
    // becomes 390 and stays.
    if (s % 2) --s;
    if (s > nout - 5 || s <= itp) s = nout;
    for (int i = s + 1; i <= nout; ++i) p[i] = q[i] = 0.0;
    res.nodes += inward(s, true);
    // Q must be read before scale multiplies it, or the factor a would enter the jump twice.
    const double q_in = q[itp];
    const double a = scale(s);
    res.jump = q_out - a * q_in;
    res.nout_new = s;
    return res;
}


}  // namespace

// Continues the state beyond r_s as a decaying solution in the constant potential v_s and returns
// the share of the charge out there. u_s is the radial density at r_s for a charge of 1 inside,
// hence q / (1 + q). With l = 0, v_s - e = 1 and u_s = 0.2 the tail holds 0.2 / 2 = 0.1 and the
// result is about 0.091.
double core_fraction_beyond(double e, int l, double r_s, double v_s, double u_s) {
    // Written as a negation so that NaN also ends here. At or above v_s there is no decaying tail,
    // and the state counts as wholly outside.
    if (!(v_s - e > 0.0)) return 1.0;
    if (!(u_s > 0.0)) return 0.0;
    const double kap = std::sqrt(v_s - e);
    // x·k_l(x)·e^x is the polynomial sum_k (l+k)!/(k!(l-k)!)·(2x)^-k.
    const auto poly = [l](double x) {
        double sum = 0.0, term = 1.0;
        for (int k = 0; k <= l; ++k) {
            sum += term;
            // The factor l - k ends the series after k = l: l = 1 gives 1 + 1/x, and l = 2 gives 1
            // + 3/x + 3/x².
            term *= static_cast<double>((l + k + 1) * (l - k)) / static_cast<double>(k + 1) / (2.0 * x);
        }
        return sum;
    };
    const double p_s = poly(kap * r_s);
    // Simpson's rule over 40 decay lengths of the density, e^-2κ(r - r_s).
    constexpr int n = 4000;
    const double h = 20.0 / kap / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double r = r_s + i * h;
        const double ratio = poly(kap * r) / p_s;
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * std::exp(-2.0 * kap * (r - r_s)) * ratio * ratio;
    }
    const double q = u_s * sum * h / 3.0;
    return q / (1.0 + q);
}

MatchResult CORSCH_RAD(double e, std::span<const double> rv, int l, int kappa, double dny, int itp,
                       std::span<double> p, std::span<double> q, int nout, const MeshView& mesh, int mode) {
    // The table lives for one call, so calls may differ freely in potential, l and mode.
    StepTable table;
    return match(e, rv, l, kappa, dny, itp, p, q, nout, mesh, mode, table);
}

namespace {

// The five-state energy search of one core state.
struct Search {
    int n0;
    double d = 0.5;
    // e1 and e2 with jumps f1 and f2 end up as the bracket. eb and ec are the latest upward and
    // downward trials, with nb and nc nodes; e4 and e3 are the points from which those trials are
    // repeated with a halved d4 or d3.
    double e1 = 0, f1 = 0, e2 = 0, f2 = 0, eb = 0, fb = 0, e4 = 0, d4 = 0, ec = 0, fc = 0, e3 = 0, d3 = 0, enew = 0;
    int n1 = 0, nb = 0, nc = 0;
    // 1: first evaluation; 2: search for the node count; 3 and 4: a downward or an upward trial
    // was evaluated; 5: regula falsi.
    int state = 1;
    // Steps cut at the ceiling: kcap in the node search, ncap while bracketing. A kcap above 1
    // ends the loop of CORSCH.
    int ncap = 0, kcap = 0;
    bool stop = false;
    bool converged = false;
    int kept = 0;  // end of the bracket kept by the last regula-falsi step

    double ceiling = CEILING;
    double margin = 0.0;  // distance kept below the ceiling

    double cap(double x, double& y, int& counter) {
        // The step y itself is shortened, so the cut carries over to later steps. With ceiling 10,
        // margin 0, x = 9.8 and y = 0.5, y becomes 0.2 and the result 10; a further call from x =
        // 10 cuts y to 0 and counts again.
        if (x + y >= ceiling) {
            ++counter;
            y = ceiling - margin - x;
        }
        return x + y;
    }

    // One step on the evaluation (e, n, f); returns the next energy.
    double step(double e, int n, double f) {
        switch (state) {
            case 2: return state2(e, n, f);
            case 3: return downward(e, n, f);
            case 4: return upward(e, n, f);
            case 5: return regula_falsi(e, f);
            default: return state1(e, n, f);
        }
    }
    double state1(double e, int n, double f) {
        e1 = e, n1 = n, f1 = f;
        // The node count rises with the energy: too many nodes step down, too few step up.
        if (n > n0) {
            state = 2;
            return e - d;
        }
        if (n < n0) {
            state = 2;
            return cap(e, d, kcap);
        }
        return enter_bracketing(e, n, f);
    }
    double state2(double e, int n, double f) {
        // Two evaluations on the same side of n0 move on by the full d. On opposite sides the
        // wanted state was stepped over, so d is halved and the step repeated from e1. With n0 =
        // 2, 3 nodes at e1 = -3 and 1 node at -4, d drops from 1 to 0.5 and the next energy is
        // -3.5.
        e2 = e, f2 = f;
        if (n > n0) {
            if (n1 > n0) {
                e1 = e, n1 = n, f1 = f;
                return e - d;
            }
            if (n1 < n0) {
                d /= 2;
                return cap(e1, d, kcap);
            }
            return e;
        }
        if (n < n0) {
            if (n1 < n0) {
                const double next = cap(e, d, kcap);
                e1 = e, n1 = n, f1 = f;
                return next;
            }
            if (n1 > n0) {
                d /= 2;
                return e1 - d;
            }
            return e;
        }
        e1 = e, n1 = n, f1 = f;
        return enter_bracketing(e, n, f);
    }
    double enter_bracketing(double e, int n, double f) {
        // Both sides start from the first energy with the right node count. The trials then
        // alternate, for e = -5 and d = 0.5 as -4.5, -5.5, -4, -6, until the jump changes sign. A
        // jump of exactly zero goes straight on to regula falsi.
        d3 = d4 = d;
        e3 = e4 = eb = e;
        nb = n;
        fb = f;
        kcap = 0;
        return downward(e, n, f);
    }
    // The evaluation is the new downward point; decide on the upward side.
    double downward(double e, int n, double f) {
        fc = f, ec = e, nc = n;
        // The point tested is the upward one stored a step earlier, as the two sides take turns. A
        // jump opposite to f1 at the same node count gives the bracket e1..eb.
        if (f1 * fb <= 0 && nb == n0) {
            e2 = eb, f2 = fb;
            return regula_falsi(eb, fb);
        }
        state = 4;
        if (f1 * fb > 0 && nb == n0) {
            const double next = cap(eb, d4, ncap);
            e4 = eb;
            return next;
        }
        // The upward trial ran into a higher state: repeat it from e4 with half the step. A cut at
        // the ceiling is not counted here.
        if (nb > n0) {
            d4 /= 2;
            int unused = 0;
            return cap(e4, d4, unused);
        }
        return e;
    }
    // The evaluation is the new upward point; decide on the downward side.
    double upward(double e, int n, double f) {
        fb = f, nb = n, eb = e;
        if (f1 * fc <= 0 && nc == n0) {
            e2 = ec, f2 = fc;
            return regula_falsi(ec, fc);
        }
        state = 3;
        if (f1 * fc > 0 && nc == n0) {
            e3 = ec;
            return ec - d3;
        }
        if (nc < n0) {
            d3 /= 2;
            return e3 - d3;
        }
        return e;
    }
    // Regula falsi with the Illinois rule: an end kept twice in a row has its
    // jump halved, so a strongly curved jump (the tail grows exponentially
    // with the binding energy) cannot pin one end for the whole search.
    double regula_falsi(double e, double f) {
        // f replaces the end whose jump has its sign, so the zero stays between e1 and e2.
        if (f * f2 >= 0) {
            e2 = e, f2 = f;
            if (kept == 1) f1 /= 2;
            kept = 1;
        } else if (f * f1 >= 0) {
            e1 = e, f1 = f;
            if (kept == 2) f2 /= 2;
            kept = 2;
        }
        // e1 = -2, f1 = 1, e2 = -1 and f2 = -3 give -1.75; with f1 halved to 0.5 the result moves
        // to about -1.857, towards the kept end. Equal jumps have no crossing: e is returned and
        // the search ends.
        enew = f1 == f2 ? e : (e2 * f1 - e1 * f2) / (f1 - f2);
        state = 5;
        if (std::fabs(e - enew) <= 1e-10) stop = converged = true;
        return enew;
    }
    // Iteration limit: the best point by state, evaluated once more.
    double limit(double e) {
        engine::write_line(" NUMBER OF ITERATIONS EXCEEDED IN <CORSCH>");
        if (ncap > 1) kcap = 2;
        stop = true;
        switch (state) {
            case 1:
            case 2: return std::isnan(f1) ? e : e1;
            case 3:
            // Of the two latest trials, the one with the smaller jump wins.
            case 4: return std::fabs(fb) >= std::fabs(fc) ? ec : eb;
            case 5:
                engine::write_line(" ACCURACY REACHED " + num(std::min(std::fabs(e - e1), std::fabs(e - e2))));
                return e;
            default: return e;
        }
    }
};

}  // namespace

struct CoreSearchStepper::State {
    Search search{0};
};

// The stepper owns its State, which the destructor deletes.
CoreSearchStepper::CoreSearchStepper() : state_(new State) {}
CoreSearchStepper::~CoreSearchStepper() { delete state_; }

void CoreSearchStepper::CORSCH_STEP(double& e, int& n, double& f, int iter, double emax, int nnode, int& stop,
                                    int& kcap) {
    Search& s = state_->search;
    // The first call only resets the search and leaves e alone, so that the caller evaluates it.
    // Later calls take n and f of the energy last returned and replace e by the next one. stop =
    // -1 tells that e is final.
    if (iter == 1) {
        s = Search{nnode};
        // The first step is a tenth of |e| but at least 0.5: e = -20 gives 2, e = -3 gives 0.5.
        s.d = e <= 0 ? -0.1 * e : 0.1 * e;
        if (std::fabs(s.d) < 0.5) s.d = 0.5;
        kcap = 0;
        stop = 0;
        return;
    }
    s.n0 = nnode;
    s.ceiling = emax;
    s.margin = 1e-10;
    s.kcap = kcap;
    if (iter > 100) {
        e = s.limit(e);
        stop = -1;
        kcap = s.kcap;
        return;
    }
    const int before = s.state;
    s.stop = false;
    e = s.step(e, n, f);
    kcap = s.kcap;
    if (s.state == 5) {
        stop = s.stop ? -1 : 0;
        if (before != 5) {
            // The bracket was found on this step: report its end.
            n = s.n0;
            f = s.f2;
        }
    }
}

CoreResult CORSCH(double e_start, int nnode, int l, int j2, std::span<const double> rv, std::span<double> phi,
                  std::span<double> dphi, const MeshView& mesh, int mode) {
    const int nrad = mesh.nrad;
    detail::require_even_mesh("CORSCH", nrad);
    const detail::Equation eq0 = detail::make_equation("CORSCH", e_start, rv[0], l, j2, mode, mesh.h);
    const int emode = eq0.mode, kappa = eq0.kappa;
    auto v = [&](int i) { return -rv[i] / mesh.r[i]; };

    // The match sits at the outermost point where e_start reaches the potential, and stays there
    // while the energy changes.
    int itp = 0;
    for (int i = 1; i <= nrad; ++i)
        if (e_start >= v(i)) itp = i;
    // An energy below the whole potential has no turning point: match at the sphere.
    if (itp == 0 || itp > nrad - 10) itp = nrad;
    int nout = nrad;
    for (int i = nrad; i >= 0; --i)
        if (mesh.r[i] < 15.0 * mesh.r[itp]) {
            nout = i;
            break;
        }
    if (nout % 2) --nout;
    if (nout > nrad - 5 || nout == itp) nout = nrad;

    std::vector<double> P(static_cast<std::size_t>(nrad) + 1), Q(P.size());
    StepTable table;  // the energy-free coefficients, kept while nout stays
    Search s{nnode};
    double e = e_start, f = 0.0, dny = 0.0;
    int n = 0, nfb = 0;
    bool fell_back = false, limited = false;
    for (int k = 1;; ++k) {
        if (k == 1) {
            s = Search{nnode};
            s.d = e <= 0 ? -0.1 * e : 0.1 * e;
            if (std::fabs(s.d) < 0.5) s.d = 0.5;
        } else if (k > 100) {
            e = s.limit(e);
            limited = true;
        } else {
            e = s.step(e, n, f);
        }
        const double rout = mesh.r[nout];
        const double vout = -rv[nout] / rout;
        // Below the potential at the outer point the boundary value is that of a decaying tail.
        // Otherwise the zero-energy tail r^(-l-1) is used; once that has happened four times, the
        // next round restarts the search.
        if (e - vout < 0 && nfb < 4) {
            const double x = rout * std::sqrt(vout - e);
            double dk = -1.0 - x;
            // After pass j, dk is the logarithmic derivative for j, less j. For l = 1 and x = 1 it
            // goes from -2 to -1/2 - 3 = -3.5, so dny = -2.5.
            for (int j = 1; j <= l; ++j) dk = x * x / dk - (2 * j + 1);
            dny = l + dk;
        } else {
            ++nfb;
            dny = -l - 1.0;
            if (nfb == 5) {
                engine::write_line("<CORSCH>: CANNOT FIND BINDING ENERGY, SET DNY=-L-1");
                nout = nrad;
                itp = nrad;
                fell_back = true;
                // The loop increment turns this into k = 1, which resets the search at the current
                // e. nfb stays above 4, so dny keeps its fallback value from here on.
                k = 0;
                continue;
            }
        }
        const MatchResult m = match(e, rv, l, kappa, dny, itp, P, Q, nout, mesh, emode, table);
        n = m.nodes;
        f = m.jump;
        nout = m.nout_new;
        // The test follows match, so P, Q and nout belong to the energy that is returned.
        if (s.stop || s.kcap > 1) break;
    }

    CoreResult res;
    res.e = e;
    res.dny = dny;
    res.nout = nout;
    if (s.kcap > 1) res.status = CoreStatus::ceiling;
    else if (limited) res.status = CoreStatus::iteration_limit;
    else if (fell_back) res.status = CoreStatus::no_binding_energy;
    const double rout = mesh.r[nout];
    const double vout = -rv[nout] / rout;
    if (e > vout && nout < nrad) engine::write_line("<CORSCH>:: LOST OF ACCURACY, ECUT,ROOT==" + num(vout) + num(e));

    // Normalisation over 0..nout.
    auto mass = [&](int i) { return 1.0 + (rv[i] / mesh.r[i] + e) * C2INV; };
    std::vector<double> G;
    double norm2 = CORSCH_AUX(P, P, nout, mesh.h, mesh.dr);
    if (emode == 2) {
        G.assign(P.size(), 0.0);
        // In mode 2 this second component enters the norm and is what dphi returns, in place of
        // φ'.
        for (int i = 1; i <= nout; ++i) G[i] = ((1 + kappa) * P[i] / (mass(i) * mesh.r[i]) + Q[i]) * CINV;
        norm2 += CORSCH_AUX(G, G, nout, mesh.h, mesh.dr);
    }
    const double nn = std::sqrt(norm2);
    for (int i = 1; i <= nout; ++i) {
        const double r = mesh.r[i];
        phi[i] = P[i] / (nn * r);
        // From φ = P/r: mode 0 has φ' = Q/r + l P/r², mode 1 has φ' = M Q/r.
        if (emode == 0) dphi[i] = Q[i] / (nn * r) + l * P[i] / (nn * r * r);
        else if (emode == 1) dphi[i] = mass(i) * Q[i] / (nn * r);
        else dphi[i] = G[i] / (nn * r);
    }
    for (int i = nout + 1; i <= nrad; ++i) phi[i] = dphi[i] = 0.0;
    if (emode == 0) {
        // P starts as r^(l+1) (1 - rv[0] r / (2 (l + 1))), so φ at the origin is known exactly up
        // to the norm.
        phi[0] = l == 0 ? 1.0 / nn : 0.0;
        dphi[0] = l == 0 ? -rv[0] / (2.0 * nn) : (l == 1 ? 1.0 / nn : 0.0);
    } else if (emode == 1) {
        phi[0] = l == 0 ? phi[1] - mesh.r[1] * dphi[1] : 0.0;
        dphi[0] = l <= 1 ? dphi[1] : 0.0;
    } else {
        phi[0] = l == 0 ? phi[1] : 0.0;
        dphi[0] = l <= 1 ? dphi[1] : 0.0;
    }
    if (emode == 2 && phi[nout] != 0.0) {
        const double x = mesh.r[nout] * dphi[nout] / phi[nout] / CINV - 1.0 - kappa;
        if (std::fabs(x - dny) > 1e-5)
            engine::write_line("<CORSCH>:: LOGARITHMIC DERIVATIVES MISMATCH" + num(dny) + num(x));
    }
    return res;
}

}  // namespace radial
