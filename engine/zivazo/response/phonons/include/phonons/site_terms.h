#pragma once
// First-order site terms of the band states for a displaced atom: how the
// tail coefficients change when the atom moves -- its heads' expansions
// about every atom move with it, and the expansion about the atom itself
// moves -- for the three spherical components of the displacement.

#include "responsesums/band_states.h"
#include "responsesums/sphere_second_order.h"

#include "harmonics/gaunt.h"

#include <vector>

namespace phonons {

using responsesums::cplx;

// Structure constants S(L, t, L', a, kappa): L expanded about atom t, L' a
// head of atom a; first index fastest.
struct StructureConstants {
    int nl = 0, nb = 0, natom = 0, nkap = 1;
    std::vector<cplx> v;
    void resize(int l_rows, int heads, int atoms, int kap) {
        nl = l_rows;
        nb = heads;
        natom = atoms;
        nkap = kap;
        v.assign(static_cast<std::size_t>(l_rows) * static_cast<std::size_t>(atoms) * static_cast<std::size_t>(heads) *
                     static_cast<std::size_t>(atoms) * static_cast<std::size_t>(kap),
                 cplx());
    }
    cplx operator()(int L, int t, int Lp, int a, int kappa) const {
        return v[static_cast<std::size_t>(L - 1) +
                 static_cast<std::size_t>(nl) *
                     static_cast<std::size_t>((t - 1) + natom * ((Lp - 1) + nb * ((a - 1) + natom * (kappa - 1))))];
    }
    // The rows L = 1, 2, ... of column (t, L', a, kappa), contiguous.
    const cplx* rows(int t, int Lp, int a, int kappa) const {
        return v.data() + static_cast<std::size_t>(nl) *
                              static_cast<std::size_t>((t - 1) + natom * ((Lp - 1) + nb * ((a - 1) + natom * (kappa - 1))));
    }
    cplx& operator()(int L, int t, int Lp, int a, int kappa) {
        return v[static_cast<std::size_t>(L - 1) +
                 static_cast<std::size_t>(nl) *
                     static_cast<std::size_t>((t - 1) + natom * ((Lp - 1) + nb * ((a - 1) + natom * (kappa - 1))))];
    }
};

struct SiteTermInput {
    int mode = 1, ipan = 1;
    int nbfirst = 1, nblast = 0, nbas = 0, nbh = 0;
    const responsesums::SphereShape* shape = nullptr;
    std::vector<cplx> ekap;    // tail energies of the panel
    std::vector<double> srad;  // sphere radius per sort
    double alat = 1.0;
    const harmonics::GauntTable* gaunt = nullptr;
    // Set 1 and set 2 of the pair (heads up to (lmaxb + 1)^2, tails up to
    // (lmaxt + 2)^2).
    const responsesums::CoefficientTable *head1 = nullptr, *head2 = nullptr, *tail1 = nullptr, *tail2 = nullptr;
    const StructureConstants *skk = nullptr, *skkq = nullptr, *sdkk = nullptr, *sdkkq = nullptr;
};

// D1TERM1 (heads' range), D1TERM2, D1TERM3 (tails' range), indexed
// (L, atom, kappa, spin component, state, mu + 2).
struct SiteTerms {
    int nlb = 0, nlt = 0, natom = 0, nkap = 1, ncomp = 1, nstates = 0;
    std::vector<cplx> t1, t2, t3;
    void resize(int heads, int tails, int atoms, int kap, int comps, int states);
    std::size_t index(int nl, int L, int atom, int kappa, int x, int n, int mu) const {
        return static_cast<std::size_t>(L - 1) +
               static_cast<std::size_t>(nl) *
                   static_cast<std::size_t>((atom - 1) +
                                            natom * ((kappa - 1) + nkap * ((x - 1) + ncomp * ((n - 1) + static_cast<long long>(nstates) * (mu + 1)))));
    }
};

// PHN_D1SITE: the terms of displaced atom inuc for the panel's band range
// (the window bands in the epimat mode).  Nothing in the rstart mode.
void PHN_D1SITE(int inuc, const SiteTermInput& in, SiteTerms& out);

// PHN_D1ALL: the tail terms (D1TERM2, D1TERM3) with every atom in turn as
// the displaced atom, for the bands 1..NBLAST + NBH; only in the dynmat
// mode.  all2[a - 1], all3[a - 1] hold them in the SiteTerms layout.
void PHN_D1ALL(const SiteTermInput& in, std::vector<SiteTerms>& all);

// The first-order coefficient tables the sphere second-order terms read,
// from PHN_D1ALL's terms: dc1 the change of the states at k + q (D1TERM2,
// set 1), dc2 the change of the states at k (D1TERM3, set 2), at
// (lm, atom, kappa, mu, displaced atom, spin component, state).
void displaced_coefficients(const std::vector<SiteTerms>& all, responsesums::DisplacedCoefficients& dc1,
                            responsesums::DisplacedCoefficients& dc2);

}  // namespace phonons
