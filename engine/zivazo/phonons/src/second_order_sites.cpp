/*
 * Computes second gradients of a spherical-harmonic expansion in two stages.
 * make_second_gradient_table multiplies pairs of Gaunt coefficients into purely angular factors
 * for two successive gradient steps. second_gradients then joins them with the tail energy, the
 * radius and the expansion coefficients, so one table can serve many energies and radii. Four
 * kinds of path lead to a moment l: kind 1 starts from l - 2, kinds 2 and 3 from l by way of l - 1
 * and l + 1, and kind 4 from l + 2.
 */
#include "phonons/second_order_sites.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace phonons {
namespace {

constexpr double kFourPiThird = 4.1887902047863905;
// One-based combined index: (0, 0) gives 1, (1, -1) gives 2 and (2, 2) gives 9. It needs |m| <= l,
// or it lands on an entry of another l.
int lm_of(int l, int m) { return l * (l + 1) + m + 1; }

}  // namespace

SecondGradientTable make_second_gradient_table(int lt, const harmonics::GauntTable& gaunt) {
    SecondGradientTable tab;
    tab.lt = std::max(lt, 0);
    lt = tab.lt;
    if (gaunt.lg < lt + 2) throw std::invalid_argument("second-gradient table: Gaunt table too short");
    tab.t.assign(static_cast<std::size_t>((lt + 1) * (lt + 1)) * 36u, 0.0);
    auto G = [&](int a, int b) { return gaunt(0, a, b); };
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int l = 0; l <= lt; ++l)
                for (int m = -l; m <= l; ++m) {
                    // nu leads from m to p and mu from p to r: m = 1, nu = 1, mu = -1 give p = 0
                    // and r = 1. Paths whose p or r exceeds its own l keep the zero set above.
                    const int L = lm_of(l, m), p = m - nu, r = m - nu - mu;
                    const double dl = l;
                    if (std::abs(p) <= l + 1 && std::abs(r) <= l)
                        tab.t[tab.index(L, mu, nu, 3)] = kFourPiThird * G(L, lm_of(l + 1, p)) * G(lm_of(l + 1, p), lm_of(l, r));
                    // Leaving out the last l keeps the source moments at or below lt + 1.
                    if (l < lt && std::abs(p) <= l + 1 && std::abs(r) <= l + 2)
                        tab.t[tab.index(L, mu, nu, 4)] = (2 * dl + 1) * (2 * dl + 3) * kFourPiThird *
                                                         G(L, lm_of(l + 1, p)) * G(lm_of(l + 1, p), lm_of(l + 2, r));
                    if (l >= 2 && std::abs(p) <= l - 1 && std::abs(r) <= l - 2)
                        tab.t[tab.index(L, mu, nu, 1)] = kFourPiThird * G(L, lm_of(l - 1, p)) *
                                                         G(lm_of(l - 1, p), lm_of(l - 2, r)) /
                                                         ((2 * dl - 1) * (2 * dl - 3));
                    if (l >= 1 && std::abs(p) <= l - 1 && std::abs(r) <= l)
                        tab.t[tab.index(L, mu, nu, 2)] = kFourPiThird * G(L, lm_of(l - 1, p)) * G(lm_of(l - 1, p), lm_of(l, r));
                }
    return tab;
}

void second_gradients(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs, double alat,
                      bool real_energy, std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
                      std::vector<cplx>& ggd) {
    if (lmaxt > tab.lt) throw std::invalid_argument("second gradients: tail cut-off beyond the table");
    const int nlt = (lmaxt + 1) * (lmaxt + 1), nlb = (lmaxb + 1) * (lmaxb + 1);
    ggt.assign(static_cast<std::size_t>(nlt) * 9u, cplx());
    if (real_energy) ggd.assign(static_cast<std::size_t>(std::max(nlb, 0)) * 9u, cplx());
    const double rs2 = rs * rs;
    for (int mu = -1; mu <= 1; ++mu)
        for (int nu = -1; nu <= 1; ++nu)
            for (int l = 0; l <= lmaxt; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int L = lm_of(l, m), r = m - mu - nu;
                    // L runs fastest, then mu, then nu: with nlt = 9, L = 1, mu = -1, nu = 0 is
                    // entry 27. The head array has the same order but the shorter stride nlb.
                    const std::size_t at = static_cast<std::size_t>((L - 1) + nlt * ((mu + 1) + 3 * (nu + 1)));
                    const std::size_t atd = static_cast<std::size_t>((L - 1) + nlb * ((mu + 1) + 3 * (nu + 1)));
                    const bool head_range = real_energy && l <= lmaxb;
                    for (int kind = 1; kind <= 4; ++kind) {
                        const double T = tab(L, mu, nu, kind);
                        // This also drops paths absent from the table, such as kind 1 for l < 2,
                        // before a negative source moment could form an index.
                        if (std::abs(T) < 1e-12) continue;
                        const int lt = kind == 1 ? l - 2 : kind == 4 ? l + 2 : l;
                        if (std::abs(r) > lt) continue;
                        const std::size_t target = static_cast<std::size_t>(lm_of(lt, r) - 1);
                        const cplx f = kind == 1 ? T * e * e * rs2 : kind == 4 ? cplx(T / rs2) : T * e;
                        // fd is the derivative of f by e; kind 4 has none because its factor holds
                        // no energy.
                        const cplx fd = kind == 1 ? 2.0 * T * e * rs2 : kind == 4 ? cplx() : cplx(T);
                        // The table may reach beyond lmaxt and then holds kind 4 at l = lmaxt too;
                        // using it would read txp at lmaxt + 2.
                        if (kind != 4 || l < lmaxt) ggt[at] -= f * txp[target];
                        // Product rule for alat times the energy derivative of ggt, where txd
                        // stands for the derivative of txp divided by alat squared. The head
                        // cut-off bounds txd at lmaxb + 1 in the same way.
                        if (head_range && (kind != 4 || l < lmaxb))
                            ggd[atd] -= alat * alat * alat * f * txd[target] + alat * fd * txp[target];
                    }
                }
}

}  // namespace phonons
