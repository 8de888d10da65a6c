/*
 * Computes, for each energy panel, energy and sort, the screening constants alpha and their energy
 * derivatives from a prescribed logarithmic derivative at the radius SASA. ALPCON sizes the
 * tables, zeroes the channels that are not screened, and for the others combines the Bessel and
 * Hankel functions supplied by BESSEL and LIB_HANKEL. Sorts, energies and panels count from 1 in
 * the tables, and l from 0.
 */
#include "lattice/screening.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/run_stop.h"
#include "lattice/envelopes.h"

namespace lattice {

namespace {

// Screening logarithmic derivatives D0 - D1 * r^2 E by LMAXB of the sort (row)
// and l (column).
constexpr double kD0[4][4] = {{0.75, 0, 0, 0}, {1.35, 1.55, 0, 0}, {2.3, 2.4, 2.6, 0}, {3.35, 3.35, 3.45, 3.65}};
// For LMAXB = 2, l = 2 and r^2 E = 0.5 the two tables give 2.6 - 0.1 * 0.5 = 2.55.
constexpr double kD1[4][4] = {{0.1, 0, 0, 0}, {0.1, 0.1, 0, 0}, {0.1, 0.1, 0.1, 0}, {0.1, 0.1, 0.1, 0.1}};

}  // namespace

ScreeningConstants ALPCON(const std::vector<ScreeningSort>& sorts, const std::vector<std::vector<cplx>>& ek, double par,
                          int lmto, const std::function<void()>& check_abort) {
    if (check_abort) check_abort();
    ScreeningConstants c;
    c.nsort = static_cast<int>(sorts.size());
    c.npan = static_cast<int>(ek.size());
    c.nkap = ek.empty() ? 0 : static_cast<int>(ek[0].size());
    for (const auto& s : sorts) c.lmx = std::max({c.lmx, s.LMAXT, s.LMAXV});
    // l runs from 0 to lmx + 1, and sorts count from 1, hence the + 2 and + 1. The lower bounds of
    // 1 keep the size above zero when there are no energies.
    const std::size_t size = static_cast<std::size_t>((c.lmx + 2) * (c.nsort + 1) * std::max(c.nkap, 1) * std::max(c.npan, 1));
    c.ALPHA.assign(size, 0.0);
    c.ALPHADOT.assign(size, 0.0);
    c.LOGDER.assign(size, 0.0);
    for (int ipan = 1; ipan <= c.npan; ++ipan)
        for (int ikap = 1; ikap <= static_cast<int>(ek[static_cast<std::size_t>(ipan - 1)].size()); ++ikap)
            for (int is = 1; is <= c.nsort; ++is) {
                const ScreeningSort& s = sorts[static_cast<std::size_t>(is - 1)];
                const cplx eky = ek[static_cast<std::size_t>(ipan - 1)][static_cast<std::size_t>(ikap - 1)];
                auto zero_up_to = [&](int from) {
                    for (int l = from; l <= s.LMAXT + 1; ++l) {
                        const auto k = c.at(l, is, ikap, ipan);
                        c.ALPHA[k] = c.ALPHADOT[k] = c.LOGDER[k] = 0.0;
                    }
                };
                // The -1.3 Ry limit is a test on the energy in Rydberg.
                if (lmto == kBare || !(eky.real() > -1.3)) {
                    // The negated comparison also brings a NaN energy here. Zero alpha stands for
                    // an unscreened channel.
                    zero_up_to(0);
                    continue;
                }
                // Guards the 4 x 4 tables and the five-element function arrays, whose highest
                // index used is LMAXB + 1 = 4.
                if (s.LMAXB > 3)
                    engine::stop_in("ALPCON", {"Screening parameters ALPHA are not currently",
                                               "avaiable for l=4 (g-electrons) or more.",
                                               "Decrease LmaxB to 3 or less in the INIFILE."});
                const double r = s.SASA / par, w = s.SMT / par;
                const cplx e = eky * par * par;
                const cplx x = r * r * e;
                std::array<Triple, 5> j{}, k{};
                // One l more than the basis is needed, since the energy derivative of j at l is
                // built from j at l + 1. For k it is built from l - 1, so l = 0 needs the separate
                // km1.
                BESSEL(r, e, w, j, s.LMAXB + 1);
                LIB_HANKEL(r, e, w, k, s.LMAXB);
                Triple km1;
                if (e.real() >= 0.0 && std::abs(e) <= 1e-10)
                    km1 = {1.0, 0.0, 0.0};
                else if (e.real() > 0.0)
                    km1 = j[0];
                else {
                    // -i / (w sqrt E) with sqrt E = i kappa: the decaying branch
                    // also below the real axis.
                    const cplx f = -1.0 / (w * std::sqrt(-e));
                    km1 = {f * k[0].f, f * k[0].d1, 0.0};
                }
                for (int l = 0; l <= s.LMAXB; ++l) {
                    // x is r^2 E, so d has energy derivative dd = -D1 r^2, which enters xdot and
                    // ydot below.
                    const cplx d = kD0[s.LMAXB][l] - kD1[s.LMAXB][l] * x;
                    const double dd = -kD1[s.LMAXB][l] * r * r;
                    const double cj = -w / (2.0 * (2.0 * l + 3.0));
                    const cplx jd = cj * r * j[static_cast<std::size_t>(l + 1)].f;
                    // Product rule on r * j(l+1): without the first term the radial derivative
                    // would miss the explicit factor r.
                    const cplx jd1 = cj * (j[static_cast<std::size_t>(l + 1)].f + r * j[static_cast<std::size_t>(l + 1)].d1);
                    const Triple& kl1 = l == 0 ? km1 : k[static_cast<std::size_t>(l - 1)];
                    const double ck = w / (2.0 * (2.0 * l - 1.0));
                    const cplx kd = ck * r * kl1.f;
                    const cplx kd1 = ck * (kl1.f + r * kl1.d1);
                    const Triple& jl = j[static_cast<std::size_t>(l)];
                    const Triple& kl = k[static_cast<std::size_t>(l)];
                    // xx and yy measure how far j and k miss the wanted logarithmic derivative d.
                    // The mixture j - (xx / yy) k then has exactly d at r, because xx - (xx / yy)
                    // yy = 0.
                    const cplx xx = d * jl.f - r * jl.d1;
                    const cplx yy = d * kl.f - r * kl.d1;
                    const cplx xdot = dd * jl.f + d * jd - r * jd1;
                    const cplx ydot = dd * kl.f + d * kd - r * kd1;
                    const double cf = 1.0 / ((2.0 * l + 1.0) * w);
                    const auto idx = c.at(l, is, ikap, ipan);
                    c.LOGDER[idx] = d;
                    c.ALPHA[idx] = cf * xx / yy;
                    // Quotient rule on xx / yy with the same prefactor as alpha; for l = 1 and w =
                    // 2 that is 1 / 6.
                    c.ALPHADOT[idx] = cf * (xdot * yy - ydot * xx) / (yy * yy);
                }
                // Channels above the basis stay unscreened, up to and including LMAXT + 1.
                if (s.LMAXB <= s.LMAXT) zero_up_to(s.LMAXB + 1);
            }
    return c;
}

}  // namespace lattice
