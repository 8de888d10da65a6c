#pragma once
// RADINT_PHI: radial integrals of the scalar-relativistic spin-orbit
// function between the two partial-wave combinations of the LMTO basis in
// each sphere, P = a phi + b phidot and Q = c phi + d phidot, for every pair
// of spins and of tail energies of one energy panel:
//   SOPP = <P|xi|P'>,  SOQP = F <Q|xi|P'>,  SOPQ = F <P|xi|Q'>,  SOQQ = F^2 <Q|xi|Q'>
// with <X|xi|Y> = int_0^S conj(X) xi Y r^2 dr and
//   xi r^2 = (2/c^2) r dV/dr / M^2,  M = 1 + (V + E')/c^2   (Rydberg units),
// V the spin-averaged spherical potential and E' the mean of the two spins'
// linearisation energies of the right-hand tail.  In terms of U = -r V,
// r dV/dr = U/r - dU/dr.  Only runs with spin-orbit coupling (norbs 2) do
// anything; a sort without coupling or without nucleus gets zeros; l = 0
// is always zero.

#include "runcontrol/run_state.h"

#include <complex>
#include <span>
#include <vector>

namespace devuzu6 {

using cplx = std::complex<double>;

inline constexpr double INV_C2 = 1.3312838e-05;      // 1/c^2 in Rydberg units
inline constexpr double TWO_INV_C2 = 2.6625676e-05;  // 2/c^2

struct SpinOrbitSort {
    double z = 0.0;
    bool lsco = false;  // spin-orbit coupling in this sort
    int lmaxt = 0, lmaxb = 0;
    int mode = 1;  // radial equation: 0 non-, 1 scalar-relativistic
    int nr = 0;
    double h = 0.0;
    std::vector<double> r, w;  // mesh 0..nr and dr/dx = r + B
    // e(l, k, s), a..d(l, k, s) as (lmaxt+1, nk, nspin) and F(l), of this panel
    std::vector<double> e;
    std::vector<cplx> a, b, c, d;
    std::vector<double> f;
};

struct SpinOrbitAtom {
    int sort = 1;                   // 1-based
    std::vector<cplx> v1, v2;       // spherical (Y00) potential components of spin 1 and spin nspin, 0..nr
    std::vector<char> basis;        // in the panel's basis: (lmaxt+1, nk) of its sort
};

struct SpinOrbitPanel {
    int norbs = 1, nspin = 1, nk = 0;
    std::vector<SpinOrbitSort> sorts;
    std::vector<SpinOrbitAtom> atoms;
    // table sizes, fixed when the tables are first made
    int nk1 = 0, lmax_b = 0, lmax_tv = 0;
};

// Kept for the rest of the run once made: (k, k', l, sort, s1, s2) in
// column order, 1-based k, sort and spins; l 0..lmax_b (SOPP, SOQP, SOPQ)
// or 0..lmax_tv (SOQQ).
struct SpinOrbitTables {
    bool to_allocate = true;
    int nk1 = 0, lmax_b = 0, lmax_tv = 0, nsort = 0, norbs = 0;
    std::vector<cplx> SOPP, SOQP, SOPQ, SOQQ;

    std::size_t at(int k, int k2, int l, int sort, int s1, int s2, int lmax) const;
    cplx pp(int k, int k2, int l, int sort, int s1, int s2) const { return SOPP[at(k, k2, l, sort, s1, s2, lmax_b)]; }
    cplx qp(int k, int k2, int l, int sort, int s1, int s2) const { return SOQP[at(k, k2, l, sort, s1, s2, lmax_b)]; }
    cplx pq(int k, int k2, int l, int sort, int s1, int s2) const { return SOPQ[at(k, k2, l, sort, s1, s2, lmax_b)]; }
    cplx qq(int k, int k2, int l, int sort, int s1, int s2) const { return SOQQ[at(k, k2, l, sort, s1, s2, lmax_tv)]; }
};

void RADINT_PHI(const zivazo::RunState& run, const SpinOrbitPanel& panel, SpinOrbitTables& tables);

// The integrals of one atom from its combinations p and q, each
// (0..nr, 0..lmaxt, nk, nspin) in column order, and u = -r V on 0..nr
// (zero for a sort without coupling).
void spin_orbit_atom_integrals(const SpinOrbitPanel& panel, const SpinOrbitAtom& atom, std::span<const cplx> p,
                               std::span<const cplx> q, std::span<const double> u, SpinOrbitTables& tables);

}  // namespace devuzu6
