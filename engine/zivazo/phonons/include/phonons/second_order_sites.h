#pragma once
// Second-order site terms of the band states: the heads of every atom
// expanded about every other atom (with the structure constants at k and at
// k + q) are differentiated twice with respect to the displacement, for the
// spherical components mu, nu = -1, 0, +1, and combined with the panel's
// non-muffin-tin and one-centre parameters into band-resolved blocks of the
// dynamical matrix.
//
// The second gradient of an expansion sum_L c(L) J_L(e, r) about a sphere of
// radius rs is again such an expansion; its coefficient at L = (l, m) takes
// c at l - 2, l and l + 2 (m - mu - nu), through two l = 1 couplings:
//   kind 1 (from l - 2): (4 pi / 3) G(L, l-1 p) G(l-1 p, l-2 r) / ((2l-1)(2l-3)), times e^2 rs^2
//   kind 2 (from l, via l - 1): (4 pi / 3) G(L, l-1 p) G(l-1 p, l r), times e
//   kind 3 (from l, via l + 1): (4 pi / 3) G(L, l+1 p) G(l+1 p, l r), times e
//   kind 4 (from l + 2): (2l+1)(2l+3)(4 pi / 3) G(L, l+1 p) G(l+1 p, l+2 r), times 1 / rs^2
// with p = m - nu, r = m - nu - mu and G the Gaunt coefficient through Y_1.
// The gradient's two factors of i make the expansion's second gradient
// minus these sums.

#include "phonons/site_terms.h"

#include "harmonics/gaunt.h"

#include <span>
#include <vector>

namespace phonons {

// D2TAB(L, mu, nu, kind) for l = 0..lt; the Gaunt table must reach lt + 2.
struct SecondGradientTable {
    int lt = -1;
    std::vector<double> t;
    std::size_t index(int L, int mu, int nu, int kind) const {
        const int nl = (lt + 1) * (lt + 1);
        return static_cast<std::size_t>((L - 1) + nl * ((mu + 1) + 3 * ((nu + 1) + 3 * (kind - 1))));
    }
    double operator()(int L, int mu, int nu, int kind) const { return t[index(L, mu, nu, kind)]; }
};
SecondGradientTable make_second_gradient_table(int lt, const harmonics::GauntTable& gaunt);

// The second gradients of one expansion about a sphere with tail cut-off
// lmaxt and head cut-off lmaxb: ggt(L, mu, nu) for l <= lmaxt from txp
// (l <= lmaxt + 1), and, when `real_energy`, ggd(L, mu, nu) for l <= lmaxb,
// the energy derivative alat^3 f txd + alat f' txp from txd (l <= lmaxb + 1).
// Layout (L - 1) + nl ((mu + 1) + 3 (nu + 1)), nl = (lmaxt + 1)^2 or
// (lmaxb + 1)^2; txp and txd are indexed by L - 1.  Couplings below 1e-12
// are skipped.
void second_gradients(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs, double alat,
                      bool real_energy, std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
                      std::vector<cplx>& ggd);

}  // namespace phonons
