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

#include <array>
#include <functional>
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
// the energy derivative alat^3 f txd + alat f' txp from txd (l <= lmaxb + 1,
// or lmaxb + 2: kind 4 at l = lmaxb takes txd two l above it, where txd
// holds it, and is left out otherwise).
// Layout (L - 1) + nl ((mu + 1) + 3 (nu + 1)), nl = (lmaxt + 1)^2 or
// (lmaxb + 1)^2; txp and txd are indexed by L - 1.  Couplings below 1e-12
// are skipped.
void second_gradients(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs, double alat,
                      bool real_energy, std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
                      std::vector<cplx>& ggd);

// The same sums as a fixed list of couplings, made once for an expansion
// centre and energy and applied to every band's expansion (the table's
// look-ups and the coupling factors are the band loop's largest cost
// otherwise).  ntxd is the length of the txd the map will be applied to.
// apply gives the same ggt and ggd, to the bit, as second_gradients.
class SecondGradientMap {
  public:
    SecondGradientMap(const SecondGradientTable& tab, int lmaxt, int lmaxb, cplx e, double rs, double alat,
                      bool real_energy, std::size_t ntxd);
    void apply(std::span<const cplx> txp, std::span<const cplx> txd, std::vector<cplx>& ggt,
               std::vector<cplx>& ggd) const;

  private:
    struct Tail {
        std::size_t out, source;
        cplx f;
    };
    struct Head {
        std::size_t out, source;
        cplx f3, fd;  // alat^3 f against txd, alat f' against txp
    };
    bool real_energy_ = false;
    std::size_t ntail_ = 0, nhead_ = 0;
    std::vector<Tail> tails_;
    std::vector<Head> heads_;
};

}  // namespace phonons

namespace potpar {
class OneCentreRecords;
}

namespace phonons {

// DYNOCP1, DYNNMT1, DYNOCP2, DYNNMT2 at (mu, atom 1, nu, atom 2, state, c),
// mu fastest, mu and nu -1..1, c = 1..3.
struct SecondOrderTerms {
    int natom = 0, nstates = 0;
    std::vector<cplx> ocp1, nmt1, ocp2, nmt2;
    void resize(int atoms, int states);
    std::size_t index(int mu, int a1, int nu, int a2, int n, int c) const {
        return static_cast<std::size_t>(
            (mu + 1) + 3 * ((a1 - 1) + static_cast<long long>(natom) *
                                          ((nu + 1) + 3 * ((a2 - 1) + static_cast<long long>(natom) *
                                                                          ((n - 1) + static_cast<long long>(nstates) * (c - 1))))));
    }
};

struct SecondOrderInput {
    int mode = 1;    // only 4 (dynamical matrix) does anything
    int nblast = 0;  // bands of the panel's sums
    const responsesums::SphereShape* shape = nullptr;
    std::vector<cplx> ekap;    // tail energies of the panel
    std::vector<double> srad;  // radius per sort
    double alat = 1.0;
    const SecondGradientTable* table = nullptr;  // reaching the largest tail cut-off
    // Heads (up to (lmaxb + 1)^2) and tails (up to (lmaxt + 1)^2 at least) of
    // coefficient sets 1 and 2; the pair's constants at k and k + q and their
    // energy derivatives (rows up to (lmaxt + 2)^2 and (lmaxb + 2)^2, or
    // (lmaxb + 3)^2 for the second gradients at the basis l).
    const responsesums::CoefficientTable *head1 = nullptr, *head2 = nullptr, *tail1 = nullptr, *tail2 = nullptr;
    const StructureConstants *skk = nullptr, *skkq = nullptr, *sdkk = nullptr, *sdkkq = nullptr;
    // The one-centre overlaps of (kappa, kappa', l, sort, spin), all from 1
    // but l: head-head, tail-head, head-tail, tail-tail.
    std::function<std::array<cplx, 4>(int k1, int k2, int l, int sort, int spin)> one_centre;
    potpar::OneCentreRecords* non_muffin_tin = nullptr;  // the panel's NMTPAR records
};

// PHN_D2SITE: clears c = 1..3 of the four arrays for the states of bands
// 1..nblast and fills c = 1.  Outside mode 4 nothing is touched.  The
// energy derivatives of the heads' expansions take the rows of sdkk and
// sdkkq up to lmaxb + 2 of the expansion centre where they hold them: the
// second derivative of the heads' interstitial overlap at the basis l needs
// them (without, it misses the l -> l + 2 coupling there).
void PHN_D2SITE(const SecondOrderInput& in, SecondOrderTerms& out);

}  // namespace phonons
