/*
 * Computes the first-order change of a core level's radial function when the potential in its
 * sphere is perturbed. LRT_DELRADSCH does this for one given energy shift: it integrates outward
 * from a series at the origin and inward from the tail, joins both at the turning point, reports
 * the jump left in the second variable as mismatch and removes the part along the level.
 * LRT_DCORSOL supplies the turning point and the tail derivative and solves once. DCORSCH repeats
 * the solve while a root search varies the shift, with the real and the imaginary part as two
 * separate real problems.
 */
#include "lrt_kernel/core_response.h"

#include "engine/run_stop.h"
#include "radial/core_search.h"
#include "radial/mesh.h"
#include "radial/quadrature.h"

#include <array>
#include <cmath>
#include <vector>

namespace lrt_kernel {
namespace {

constexpr double kSqrt4Pi = 3.5449077018110318;
constexpr double kC2Inv = radial::C2INV;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Change of the level at one radius: p is r times the change of the radial function, q its
// companion variable.
struct State {
    cplx p, q;
};

// The second variable Q of the level's own solution (P = r·R0) at one
// radius.  With the spin-orbit term the level's companion is its small
// component G/r, as the core search gives it (G = ((1 + κ)P/(m r) + Q)/c);
// without it the companion is m·Q/r.
double zeroth_q(int code, int kappa, double r, double r0, double g0, double m) {
    if (code == 2) return r * g0 / std::sqrt(kC2Inv) - (1.0 + kappa) * r0 / m;
    return r * g0 / m;
}

// The coefficients of the equations at one radius.
struct Point {
    // jac is dr/di, so the mesh index is the integration variable and one step spans one index. w
    // gives the potential as v = -w/r.
    double r, jac, w, dw, r0, g0;
    cplx sigma;
};

// Right-hand sides of the two coupled first-order equations, with sigma times the level's own
// functions as the source. For code 0, q stands for p' - (l + 1)p/r; otherwise m·q is p' - p/r
// plus a source term. The series, the boundary values and the final conversion to ds rely on these
// definitions and must change with them.
class Equations {
public:
    Equations(int code, int l, int kappa, double e) : code_(code), l_(l), kappa_(kappa), e_(e) {}
    State rhs(const Point& x, const State& y) const {
        const double v = -x.w / x.r;
        const double p0 = x.r * x.r0;
        const double ll = l_ * (l_ + 1.0);
        if (code_ == 0) {
            return {x.jac * ((l_ + 1.0) * y.p / x.r + y.q),
                    x.jac * (-(l_ + 1.0) * y.q / x.r - (e_ - v) * y.p + x.sigma * p0)};
        }
        const double m = 1.0 + (e_ - v) * kC2Inv;
        const double q0 = zeroth_q(code_, kappa_, x.r, x.r0, x.g0, m);
        double coef = (e_ - v) - ll / (m * x.r * x.r);
        // Since v = -w/r, the bracket w/r - dw equals r·dv/dr. The term vanishes for kappa = -1.
        if (code_ == 2) coef += (kappa_ + 1.0) * (x.w / x.r - x.dw) * kC2Inv / (m * m * x.r * x.r);
        return {x.jac * (y.p / x.r + m * y.q - x.sigma * kC2Inv * q0),
                x.jac * (-y.q / x.r - coef * y.p + x.sigma * (1.0 + ll * kC2Inv / (m * m * x.r * x.r)) * p0)};
    }

private:
    int code_, l_, kappa_;
    double e_;
};

}  // namespace

CoreResponse LRT_DELRADSCH(const CoreLevel& lv, cplx de, const CoreSphere& sp, std::span<const cplx> dv, cplx D,
                           cplx dD, int it) {
    const radial::MeshView& m = sp.mesh;
    const int N = m.nrad;
    const double S = m.s(), h = m.h;
    // B makes the mesh formula B(exp(ih) - 1) give 0 at i = 0 and S at i = N.
    const double B = S / (std::exp(N * h) - 1.0);
    CoreResponse out;
    out.ks = N;
    out.dr.assign(at(N + 1), 0.0);
    out.ds.assign(at(N + 1), 0.0);
    const int l = lv.l;
    std::vector<cplx> sigma(at(N + 1));
    // Shift and perturbation enter with opposite signs: a constant dv of kSqrt4Pi times de gives
    // sigma = 0 and thus no response.
    for (int i = 0; i <= N; ++i) sigma[at(i)] = dv[at(i)] / kSqrt4Pi - de;
    // The relativistic series divides by w[0], so a sphere where w[0] is practically zero is
    // treated with the equations of code 0.
    const int code = sp.w[0] > 1e-5 ? sp.code : 0;
    if (code < 0 || code > 2) return out;
    int kappa = 0;
    // For l = 1, j2 = 3 gives kappa = -2 and j2 = 1 gives kappa = 1. A j2 that fits neither case
    // leaves kappa at 0.
    if (std::fabs((lv.j2 - 1) / 2.0 - l) <= 1e-10) kappa = -(l + 1);
    else if (std::fabs((lv.j2 + 1) / 2.0 - l) <= 1e-10) kappa = l;
    std::vector<double> dw(at(N + 1), 0.0);
    if (code == 2) radial::LIB_DERIV1(sp.w, dw, N, h, m.r, S);
    // The level's value at i0 fixes the amplitude of the series, so i0 must be a point where r0 is
    // not zero.
    int i0 = 1;
    while (i0 <= N && lv.r0[at(i0)] == 0.0) ++i0;
    if (i0 > N) engine::TERMINATE("<DELRADSCH>:: I0.GT.NRAD");

    const Equations eq(code, l, kappa, lv.e);
    auto point = [&](int i) {
        return Point{m.r[at(i)], h * m.dr[at(i)], sp.w[at(i)], dw[at(i)], lv.r0[at(i)], lv.g0[at(i)], sigma[at(i)]};
    };
    // Mid-point of [i, i+1]: the radius from the mesh formula, the rest by
    // the four-point rule (the plain mean next to the sphere radius or the
    // origin).
    auto mid = [&](int i) {
        const double r = B * (std::exp(h * (i + 0.5)) - 1.0);
        auto f = [&](auto get) {
            if (i + 1 >= N || i < 1) return 0.5 * (get(i) + get(i + 1));
            return (9.0 * (get(i) + get(i + 1)) - get(i - 1) - get(i + 2)) / 16.0;
        };
        Point x;
        x.r = r;
        // Derivative of the mesh formula with respect to the index, taken at i + 1/2.
        x.jac = h * (B + r);
        x.w = f([&](int k) { return sp.w[at(k)]; });
        x.dw = f([&](int k) { return dw[at(k)]; });
        x.r0 = f([&](int k) { return lv.r0[at(k)]; });
        x.g0 = f([&](int k) { return lv.g0[at(k)]; });
        const double re = f([&](int k) { return sigma[at(k)].real(); });
        const double im = f([&](int k) { return sigma[at(k)].imag(); });
        x.sigma = cplx(re, im);
        return x;
    };
    // Classical fourth-order Runge-Kutta step from a to b, with the mid-point c used by both
    // middle stages. dir is +1 outward and -1 inward and only changes the sign of the step.
    auto step = [&](const Point& a, const Point& c, const Point& b, const State& y, double dir) {
        auto add = [](const State& s, const State& k, double f) { return State{s.p + f * k.p, s.q + f * k.q}; };
        const State k1 = eq.rhs(a, y);
        const State k2 = eq.rhs(c, add(y, k1, 0.5 * dir));
        const State k3 = eq.rhs(c, add(y, k2, 0.5 * dir));
        const State k4 = eq.rhs(b, add(y, k3, dir));
        return State{y.p + dir * (k1.p + 2.0 * k2.p + 2.0 * k3.p + k4.p) / 6.0,
                     y.q + dir * (k1.q + 2.0 * k2.q + 2.0 * k3.q + k4.q) / 6.0};
    };
    auto mass = [&](int i) { return 1.0 + (lv.e + sp.w[at(i)] / m.r[at(i)]) * kC2Inv; };
    std::vector<double> p0(at(N + 1), 0.0);
    for (int i = 1; i <= N; ++i) p0[at(i)] = m.r[at(i)] * lv.r0[at(i)];
    std::vector<cplx> dP(at(N + 1), 0.0), dQ(at(N + 1), 0.0);

    // Series at the origin.
    const double W0 = sp.w[0];
    auto series = [&](int i) -> State {
        const double r = m.r[at(i)];
        if (code == 0) {
            const double Z = W0 / 2.0;
            const double ri = m.r[at(i0)];
            const double a = lv.r0[at(i0)] / (std::pow(ri, l) * (1.0 - Z * ri / (l + 1.0)));
            const double r1 = m.r[1], r2 = m.r[2];
            // Slope of sigma at r = 0 from a parabola through points 0, 1 and 2. With r1 = 1, r2 =
            // 2 and sigma = 3r it gives 3/0.5 + 6/(-2) = 3.
            const cplx sp1 = (sigma[1] - sigma[0]) / (r1 * (1.0 - r1 / r2)) + (sigma[2] - sigma[0]) / (r2 * (1.0 - r2 / r1));
            const cplx c2 = a * sigma[0] / double((l + 2) * (l + 3) - l * (l + 1));
            const cplx c3 = (a * sp1 - W0 * c2 - (a * Z / (l + 1.0)) * sigma[0]) / double((l + 3) * (l + 4) - l * (l + 1));
            // Forming p' - (l + 1)p/r turns the powers l + 3 and l + 4 into the factors 2 and 3.
            return {c2 * std::pow(r, l + 3) + c3 * std::pow(r, l + 4), 2.0 * c2 * std::pow(r, l + 2) + 3.0 * c3 * std::pow(r, l + 3)};
        }
        const double ll = l * (l + 1.0);
        // g is the power with which the level's r·r0 starts. For code 2, ll - kappa is kappa
        // squared: l = 1 gives 2 + 2 = 4 for kappa = -2 and 2 - 1 = 1 for kappa = 1.
        const double g = std::sqrt(code == 1 ? ll + 1.0 - W0 * W0 * kC2Inv : ll - kappa - W0 * W0 * kC2Inv);
        const double a = lv.r0[at(i0)] / std::pow(m.r[at(i0)], g - 1.0);
        const double c2 = 1.0 / kC2Inv;
        const cplx c1 = -((g - 1.0) / W0 - 2.0 * W0 * kC2Inv) * a * sigma[0] / (2.0 * g + 1.0);
        return {c1 * std::pow(r, g + 1.0), (g * c1 - (g - 1.0) * a * sigma[0] * c2 / W0) * std::pow(r, g + 1.0) * c2 / W0};
    };
    int is = 1;
    // High powers of a tiny radius can underflow, so the start moves out to the first point with a
    // nonzero p. If there is none, dP and dQ stay zero and no integration takes place.
    for (; is <= N; ++is) {
        const State s = series(is);
        if (std::abs(s.p) != 0.0) {
            dP[at(is)] = s.p;
            dQ[at(is)] = s.q;
            break;
        }
    }
    if (is <= N) {
        for (int i = is; i < it; ++i) {
            const State y = step(point(i), mid(i), point(i + 1), {dP[at(i)], dQ[at(i)]}, 1.0);
            dP[at(i + 1)] = y.p;
            dQ[at(i + 1)] = y.q;
            // Counts the nodes of the level's p0, not of the response; the inward loop adds the
            // intervals beyond the turning point.
            out.sign_changes += p0[at(i)] * p0[at(i + 1)] < 0.0;
        }
        if (it < N) {
            int ks = N;
            // ks moves in to the start of the tail where p0 is at most 1e-14 in size, then to an
            // even index. With N = 400 and it = 200, a negligible stretch from 351 on gives ks =
            // 350; one from 397 on gives 396, too near the edge, and ks becomes 400.
            for (int k = N; k >= it; --k) {
                if (std::fabs(p0[at(k)]) > 1e-14) break;
                ks = k;
            }
            if (ks % 2) --ks;
            if (ks > N - 5 || ks <= it) ks = N;
            out.ks = ks;
            for (int k = ks + 1; k <= N; ++k) dP[at(k)] = dQ[at(k)] = 0.0;
            const double rn = S;
            const cplx pk = p0[at(ks)];
            // The inward start is a multiple of the decaying tail, which the
            // join removes again with the level's own function; sized like
            // the level there, so that removing it cancels no digits.
            const double a0 = std::abs(pk) > 0.0 ? 0.001 * std::abs(pk) : 0.001;
            cplx qk;
            // First-order change of a product: D acts on the response and dD on the level. Each
            // branch converts the result to its own definition of q.
            if (code == 0) {
                qk = (a0 * (D - double(l)) + dD * pk) / rn;
            } else if (code == 1) {
                const double ms = 1.0 + (lv.e + sp.w[at(ks)] / rn) * kC2Inv;
                qk = (a0 * D + dD * pk) / (rn * ms) + sigma[at(ks)] * pk * D * kC2Inv / (rn * ms * ms);
            } else {
                const double mn = mass(N);
                qk = a0 * (D + (kappa + 1.0) * (1.0 - 1.0 / mn)) / rn +
                     (dD - (kappa + 1.0) * sigma[at(N)] * kC2Inv / (mn * mn)) * pk / rn;
            }
            // The inward run overwrites the values at it, so the outward ones are kept aside for
            // the join.
            const State out_it{dP[at(it)], dQ[at(it)]};
            dP[at(ks)] = a0;
            dQ[at(ks)] = qk;
            for (int p = ks; p > it; --p) {
                const State y = step(point(p), mid(p - 1), point(p - 1), {dP[at(p)], dQ[at(p)]}, -1.0);
                dP[at(p - 1)] = y.p;
                dQ[at(p - 1)] = y.q;
                out.sign_changes += p0[at(p - 1)] * p0[at(p)] < 0.0;
            }
            // The inward solution is joined by adding the multiple of the
            // level's own function (the homogeneous solution that decays
            // outward) that makes dP continuous.  Scaling it instead would
            // scale its source term too, and the function beyond the
            // turning point would lose its inhomogeneous part.
            auto q0 = [&](int k) {
                const double r = m.r[at(k)];
                if (code == 0) return r * lv.g0[at(k)] - l * lv.r0[at(k)];
                return zeroth_q(code, kappa, r, lv.r0[at(k)], lv.g0[at(k)], mass(k));
            };
            // With an outward value of 0.5, an inward one of 0.2 and p0 = 0.3, beta is 1 and the
            // inward value becomes 0.5. Where p0 practically vanishes no multiple of it can close
            // the gap, and beta is set to zero.
            const cplx beta = std::fabs(p0[at(it)]) > 1e-14 ? (out_it.p - dP[at(it)]) / p0[at(it)] : cplx(0.0, 0.0);
            // This jump of q is the number that DCORSCH drives towards zero by varying the shift.
            out.mismatch = out_it.q - (dQ[at(it)] + beta * q0(it));
            for (int k = it; k <= ks; ++k) {
                dP[at(k)] += beta * p0[at(k)];
                dQ[at(k)] += beta * q0(k);
            }
        } else {
            // Without an inward run, the integrated dQ at the sphere radius is compared with the
            // value that D and dD demand there.
            const double mn = mass(N);
            const cplx pn = p0[at(N)];
            if (code == 0) out.mismatch = dQ[at(N)] - dP[at(N)] * (D - double(l)) / S - dD * pn / S;
            else if (code == 1)
                out.mismatch = dQ[at(N)] - (dD * pn + dP[at(N)] * D) / (S * mn) - sigma[at(N)] * pn * D * kC2Inv / (S * mn * mn);
            else
                out.mismatch = dQ[at(N)] - dP[at(N)] * (D + (kappa + 1.0) * (1.0 - 1.0 / mn)) / S -
                               (dD - (kappa + 1.0) * sigma[at(N)] * kC2Inv / (mn * mn)) * pn / S;
        }
    }

    // Normalisation: the part along the level removed.
    if (code == 0 || code == 1) {
        // Subtracting om times the level takes out the whole part along it only if the level is
        // normalised to one.
        const cplx om = radial::RAD_NORMAUX(p0, dP, N, h, m.dr);
        for (int i = 1; i <= N; ++i) {
            const double r = m.r[at(i)];
            out.dr[at(i)] = dP[at(i)] / r - om * lv.r0[at(i)];
            if (code == 0)
                out.ds[at(i)] = (dQ[at(i)] + double(l) * dP[at(i)] / r) / r - om * lv.g0[at(i)];
            else {
                const double mi = mass(i);
                const double q0 = r * lv.g0[at(i)] / mi;
                // By the definition of q, m·dQ less the source term is p' - p/r, so ds is the
                // radial derivative of dr, as for code 0.
                out.ds[at(i)] = (mi * dQ[at(i)] - sigma[at(i)] * q0 * kC2Inv) / r - om * lv.g0[at(i)];
            }
        }
        // dP/r goes to zero at the origin, so only the subtracted multiple of the level remains.
        out.dr[0] = -om * lv.r0[0];
        out.ds[0] = -om * lv.g0[0];
        return out;
    }
    const double cinv = std::sqrt(kC2Inv);
    std::vector<cplx> dF(at(N + 1), 0.0);
    std::vector<double> f0(at(N + 1), 0.0);
    for (int i = 1; i <= N; ++i) {
        const double r = m.r[at(i)];
        const double mp = 1.0 + sp.w[at(i)] / r * kC2Inv;
        dF[at(i)] = (dQ[at(i)] + (kappa + 1.0) * dP[at(i)] / (mp * r) + (kappa + 1.0) * sigma[at(i)] * p0[at(i)] * kC2Inv / (mp * mp * r)) * cinv;
        f0[at(i)] = r * lv.g0[at(i)];
    }
    // The part along the level, of the real and the imaginary part alike.
    const cplx om = radial::RAD_NORMAUX(p0, dP, N, h, m.dr) + radial::RAD_NORMAUX(f0, dF, N, h, m.dr);
    for (int i = 1; i <= N; ++i) {
        out.dr[at(i)] = dP[at(i)] / m.r[at(i)] - om * lv.r0[at(i)];
        out.ds[at(i)] = dF[at(i)] / m.r[at(i)] - om * lv.g0[at(i)];
    }
    // Nothing can be divided by r = 0, so the origin copies point 1 for low l and is zero
    // otherwise.
    out.dr[0] = l == 0 ? out.dr[1] : cplx(0.0, 0.0);
    out.ds[0] = l <= 1 ? out.ds[1] : cplx(0.0, 0.0);
    return out;
}

namespace {

struct TailPoints {
    int it = 0, km = 0;
};

// The turning point and the tail radius index of a level.
TailPoints tail_points(const CoreLevel& lv, const CoreSphere& sp) {
    const radial::MeshView& m = sp.mesh;
    const int N = m.nrad;
    int it = 0;
    // The last match wins: it ends as the outermost point where the level is not below the
    // potential.
    for (int j = 1; j <= N; ++j)
        if (-sp.w[at(j)] / m.r[at(j)] <= lv.e) it = j;
    if (it == 0)
        engine::stop_in("LRT_DCORSOL", {"The core level " + lv.label + " at " + std::to_string(lv.e) +
                                            " Ry has no turning point in the sphere: the potential lies above it everywhere."});
    // Near the edge there is no room for an inward run: with N = 400, it = 391 becomes 400 while
    // 390 stays. LRT_DELRADSCH integrates only outward when it equals N.
    if (it > N - 10) it = N;
    int km = 0;
    for (int k = 0; k <= N; ++k)
        if (m.r[at(k)] < 15.0 * m.r[at(it)]) km = k;
    if (km % 2) --km;
    if (km > N - 5 || km == it) km = N;
    return {it, km};
}

// The logarithmic derivative of the decaying tail at index k and its first
// change for the shift delta = dE - dV(k) / sqrt(4 pi); false when the
// level is not below the potential there.
bool tail_derivative(const CoreLevel& lv, const CoreSphere& sp, int k, cplx delta, cplx& D, cplx& dD) {
    const double R = sp.mesh.r[at(k)];
    const double k2 = -(lv.e + sp.w[at(k)] / R);
    // D and dD are not yet written here, so values preset by the caller survive. The negated test
    // also catches a NaN.
    if (!(k2 > 0.0)) return false;
    const double kt = std::sqrt(k2), x = kt * R;
    D = -1.0 - x;
    dD = R * delta / (2.0 * kt);
    for (int n = 0; n < lv.l; ++n) {
        // Recurrence from the l = 0 tail exp(-x)/x; the intermediate D is the logarithmic
        // derivative less the current angular momentum, and l is added back at the end. For l = 1
        // and x = 1: -2, then 1/(-2) - 3 = -3.5, finally -2.5. dD is the same recurrence
        // differentiated, with x·x changing by -R·R·delta.
        const cplx Dn = D;
        D = x * x / Dn - (2.0 * n + 3.0);
        dD = -R * R * delta / Dn - x * x * dD / (Dn * Dn);
    }
    D += double(lv.l);
    return true;
}

}  // namespace

// Solves once for a shift the caller supplies; the mismatch is handed back, not driven to zero. A
// tail that does not decay stops the run here, whereas DCORSCH falls back to a fixed derivative.
CoreResponse LRT_DCORSOL(const CoreLevel& lv, cplx de, const CoreSphere& sp, std::span<const cplx> dv) {
    const TailPoints t = tail_points(lv, sp);
    cplx D, dD;
    if (!tail_derivative(lv, sp, t.km, de - dv[at(t.km)] / kSqrt4Pi, D, dD))
        engine::stop_in("LRT_DCORSOL", {"The core level " + lv.label + " at " + std::to_string(lv.e) +
                                            " Ry does not decay at the tail radius " + std::to_string(sp.mesh.r[at(t.km)]) +
                                            ": the level lies above the potential there."});
    return LRT_DELRADSCH(lv, de, sp, dv, D, dD, t.it);
}

// de is the starting guess on entry and the shift found on return. The equations are linear with
// real coefficients, so the real parts of dv and de can be solved apart from the imaginary ones.
CoreResponse DCORSCH(const CoreLevel& lv, cplx& de, const CoreSphere& sp, std::span<const cplx> dv, int nodes) {
    const int N = sp.mesh.nrad;
    TailPoints t = tail_points(lv, sp);
    int tail = t.km;
    std::array<CoreResponse, 2> part;
    std::array<double, 2> shift{de.real(), de.imag()};
    std::vector<cplx> w(dv.size());
    int fallback = 0;
    for (int p = 0; p < 2; ++p) {
        double size = 0.0;
        for (std::size_t i = 0; i < dv.size(); ++i) {
            w[i] = cplx(p == 0 ? dv[i].real() : dv[i].imag(), 0.0);
            size += std::abs(w[i]);
        }
        if (size <= 1e-10) {
            // Nothing perturbs this part: no shift and no change.
            shift[at(p)] = 0.0;
            part[at(p)].dr.assign(at(N + 1), 0.0);
            part[at(p)].ds.assign(at(N + 1), 0.0);
            continue;
        }
        radial::CoreSearchStepper search;
        double x = shift[at(p)], f = 0.0;
        int n = 0, stop = 0, fails = 0;
        for (int it = 1; it <= 102; ++it) {
            // The step judges n and f of the previous trial, so it comes before the solve. On the
            // first pass there is no trial yet, hence the test on it.
            search.CORSCH_STEP(x, n, f, it, 1e25, nodes, stop, fails);
            if (it > 1 && (stop == -1 || fails > 1)) break;
            cplx D(-(lv.l + 1.0), 0.0), dD(0.0, 0.0);
            // Five tails in the allowed region: the fallback derivative from then on.
            const bool bound = fallback < 4 && tail_derivative(lv, sp, tail, cplx(x, 0.0) - w[at(tail)] / kSqrt4Pi, D, dD);
            // The counter runs on from the real to the imaginary part. Once it reaches 4 no tail
            // is tried again in this call, and from 5 on the solves run outward over the whole
            // sphere.
            if (!bound && ++fallback == 5) {
                engine::write_line("<CORSCH>: CANNOT FIND BINDING ENERGY, SET DNY=-L-1");
                t.it = N;
                tail = N;
            }
            part[at(p)] = LRT_DELRADSCH(lv, cplx(x, 0.0), sp, w, D, dD, t.it);
            // The next trial takes its derivative at the index where this solve ended its tail.
            tail = part[at(p)].ks;
            f = part[at(p)].mismatch.real();
            n = part[at(p)].sign_changes;
        }
        // After repeated failures the shift keeps its starting value, while part still holds the
        // last trial solved.
        if (fails <= 1) shift[at(p)] = x;
        const int ks = part[at(p)].ks;
        if (ks < N && lv.e > -sp.w[at(ks)] / sp.mesh.r[at(ks)])
            engine::write_line("<DCORSCH>:: LOST OF ACCURACY, ECUT,ROOT== " + std::to_string(-sp.w[at(ks)] / sp.mesh.r[at(ks)]) +
                               " " + std::to_string(x));
    }
    de = cplx(shift[0], shift[1]);
    // Everything but dr and ds, such as ks and mismatch, is taken over from the real part.
    CoreResponse out = part[0];
    for (int i = 0; i <= N; ++i) {
        out.dr[at(i)] = cplx(part[0].dr[at(i)].real(), part[1].dr[at(i)].real());
        out.ds[at(i)] = cplx(part[0].ds[at(i)].real(), part[1].ds[at(i)].real());
    }
    return out;
}

}  // namespace lrt_kernel
