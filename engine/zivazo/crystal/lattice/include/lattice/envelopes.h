#pragma once
// Envelope functions of the LMTO method in the engine's own normalisation,
// with w a scaling radius:
//   J_l(E, r) = (2l+1)!! j_l(r sqrt E) / (w sqrt E)^l,  J_l(0, r) = (r/w)^l;
//   K_l(0, r) = (w/r)^(l+1); K_0 = (w/r) cos(r sqrt E) for Re E > 0 and
//   (w/r) exp(-kappa r), kappa = sqrt(-E), otherwise; higher orders by
//   K_(l+1) = (w/r) K_l - w^2 E / ((2l-1)(2l+1)) K_(l-1).
// They satisfy r^2 (J_l K_l' - J_l' K_l) = -(2l+1) w at every energy.
//
// Results are radial triples (value, d/dr, d2/dr2) per order.  No routine
// changes its caller's arguments.  Orders above 26 stop the run with the
// routine's "LMAX>26" line.

#include <complex>
#include <span>
#include <vector>

#include "numkernels/spherical_bessel.h"

namespace lattice {

using cplx = std::complex<double>;

struct Triple {
    cplx f, d1, d2;
};

// Plain spherical Bessel functions j_l and j_l' for l = 0..lmax.
using numkernels::LIB_BESSC;
using numkernels::LIB_BESSR;

// J_l triples for l = 0..lmax (f.size() > lmax).
void BESSEL(double r, cplx e, double w, std::span<Triple> f, int lmax);
// K_l triples for Re E > 0 or E = 0; any other E prints "<LIB_NEUMAN> : E.LT.0"
// and writes nothing.
void LIB_NEUMAN(double r, cplx e, double w, std::span<Triple> f, int lmax);
// K_l triples for every E (r > 0).
void LIB_HANKEL(double r, cplx e, double w, std::span<Triple> f, int lmax);
// K_l values only.
void LIB_HANVAL(double r, cplx e, double w, std::span<cplx> h, int lmax);

// J_l and their energy derivatives (at fixed r and w) for l = 0..lmax.
void LIB_BESDOT1(double r, cplx e, double w, std::span<Triple> j, std::span<Triple> jd, int lmax);
void LIB_HANDOT1(double r, cplx e, double w, std::span<Triple> k, std::span<Triple> kd, int lmax);
// d(k, l) for derivative order k = 0..n and l = 0..lmax, stored at
// k + (ld + 1) * l.
void LIB_BESDOT2(double r, cplx e, double w, std::span<Triple> d, int n, int lmax, int ld);

// Radial overlap integrals of the pairs (energy k conjugated, energy p):
// element k + ne * (p + ne * l).
struct PairIntegrals {
    int ne = 0, lmax = -1;
    std::vector<cplx> KK, KJ, JK, JJ;
    cplx& at(std::vector<cplx>& v, int k, int p, int l) {
        return v[static_cast<std::size_t>(k + ne * (p + ne * l))];
    }
    cplx at(const std::vector<cplx>& v, int k, int p, int l) const {
        return v[static_cast<std::size_t>(k + ne * (p + ne * l))];
    }
};
PairIntegrals BESHANINT(double r, double w, std::span<const cplx> e, int lmax);
// With the screened Bessel function J - alpha K; alp and alpdot at
// l + (lmax + 1) * n.  KJ holds KJA, JK holds JAK and JJ holds JAJA.
PairIntegrals BESDOTINT(double r, double w, std::span<const cplx> e, int lmax, std::span<const cplx> alp,
                        std::span<const cplx> alpdot);

// Smoothed Hankel functions with smoothing a(l) at radius x (R the scaling
// radius), l = 0..lmax <= 30.
void LIB_REGHAN(double x, cplx e, double rr, std::span<const double> a, std::span<cplx> h, int lmax);

// (2l+1)!! with (-1)!! = 1.
using numkernels::double_factorial;

}  // namespace lattice
