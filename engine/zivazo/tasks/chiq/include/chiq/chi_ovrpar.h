#pragma once
// CHI_OVRPAR: the radial overlaps between the head (H) and tail (J)
// functions of the LMTO basis that the susceptibility steps need, per sort
// for every l, pair of tail energies and pair of spins, and per pair of
// correlated shells.  Side 1 of an overlap is its conjugated factor; every
// tail function carries the sort's tail scale X of its l.
//   Ov(F1, F2) = int_0^S conj(F1) F2 r^2 dr on the sort's radial mesh;
// with the "phis" projection (locpro 1) only the phi parts of the two
// functions count: the product of their phi coefficients.
// Overlaps above the basis l of a sort (HH, HJ, JH there) are zero.

#include "radial/head_tail.h"

#include <complex>
#include <functional>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace chiq {

using cplx = std::complex<double>;

struct OvrparSort {
    int lmaxb = 0, lmaxt = 0;
    double znuc = 0.0, smt = 0.0;
    int nrad = 0;                   // mesh points 0..nrad
    double h = 0.0;                 // step of the equidistant variable
    std::vector<double> r, drdx;    // 0..nrad
    std::vector<bool> basis;        // (l = 0..lmaxt, kappa): l fastest
    std::vector<double> tail_scale; // per l = 0..lmaxt
    bool in_basis(int l, int kappa) const;
};

struct OvrparInput {
    int nspin = 1, norbs = 1, nkap = 1;
    int locpro = 0;  // 0 "phid"/"auto", 1 "phis"
    std::vector<OvrparSort> sorts;
    std::vector<int> atom_sort;                 // per atom, sorts from 1
    std::vector<std::pair<int, int>> shells;    // correlated (atom, l), atom by atom, l rising
    // The radial solutions of a sort, spin and tail energy (once each):
    // phi and phidot of l = 0..lmaxt, columns of nrad + 1 points.
    std::function<void(int sort, int spin, int kappa, std::vector<double>& phi, std::vector<double>& phidot)> radsol;
    std::function<radial::HeadTailCoefficients(int l, int sort, int kappa, int spin)> coefficients;
    engine::MemoryBook* book = nullptr;
};

struct OverlapParameters {
    int nkap = 1, lmax = 0, nsort = 1, nspin = 1, nshell = 0;
    // Per sort: (kappa1, l, kappa2, sort, spin1, spin2), l = 0..lmax.
    std::vector<cplx> HH, HJ, JH, JJ;
    // Per shell pair: (kappa1, kappa2, shell1, shell2, spin1, spin2).
    std::vector<cplx> PHH, PHJ, PJH, PJJ;
    std::size_t sort_at(int k1, int l, int k2, int sort, int s1, int s2) const {
        const std::size_t nk = std::size_t(nkap), nl = std::size_t(lmax + 1), ns = std::size_t(nspin);
        return std::size_t(k1 - 1) + nk * (std::size_t(l) + nl * (std::size_t(k2 - 1) + nk * (std::size_t(sort - 1) + std::size_t(nsort) * (std::size_t(s1 - 1) + ns * std::size_t(s2 - 1)))));
    }
    std::size_t shell_at(int k1, int k2, int sh1, int sh2, int s1, int s2) const {
        const std::size_t nk = std::size_t(nkap), nsh = std::size_t(nshell), ns = std::size_t(nspin);
        return std::size_t(k1 - 1) + nk * (std::size_t(k2 - 1) + nk * (std::size_t(sh1 - 1) + nsh * (std::size_t(sh2 - 1) + nsh * (std::size_t(s1 - 1) + ns * std::size_t(s2 - 1)))));
    }
};

OverlapParameters CHI_OVRPAR(const OvrparInput& in);

}  // namespace chiq
