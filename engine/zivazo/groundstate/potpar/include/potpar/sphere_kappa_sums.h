#pragma once
// Sphere sums per pair of tail energies: for one k-point and spin, the
// expansion coefficients A and B of the band solution combined with the four
// one-centre parameter arrays C0..C3 of the sorts into one number per (l,
// sort, pair of tail energies), averaged over the atoms of the sort and
// summed over m.  It is the band pass's one-centre l-sum of a state
// (band_lsum_pair, LIB_BANDLSUM) with A the one-centre tail coefficients, B
// the heads, the pseudo-Hankel flag the head flag, and overlap tables that
// take the parameter of the right-hand factor's tail energy: C0 tail-tail,
// C1 head-tail, C2 tail-head, C3 head-head.

#include "potpar/parameter_arrays.h"

#include <complex>
#include <span>
#include <vector>

namespace potpar {


// All numbering from 0 (l from 0; the component of (l, m) at l^2 + l + m).
struct SphereSumData {
    // A, B: (component, atom, kappa, spin block, k-point-and-spin), first fastest.
    // nblock: the engine's spin blocks (1, or 2 with spin-orbit coupling).  The
    // spin-block dimension of A, B and C0..C3 has block_extent() entries: with
    // one spin block the spin of the k-point loop selects the entry.
    std::span<const cplx> a, b;
    int ncomp = 0, natom_bound = 0, nkappa_bound = 0, nblock = 1;
    // C0..C3: (l, sort, kappa, panel, spin block); lb the largest basis moment.
    std::span<const cplx> c0, c1, c2, c3;
    int lb = 0, nsort_bound = 0, npanel = 1;
    std::vector<char> hankel;        // the pseudo-Hankel flag (l, sort, kappa, panel)
    std::vector<int> panel_nkappa;   // tail energies per panel
    std::vector<int> sort_lmax;      // largest basis moment per sort (negative: skipped)
    std::vector<int> atom_sort;      // sort of each atom
    int nspin = 1;                   // spins of the k-point loop

    int block_extent() const { return nblock > nspin ? nblock : nspin; }
    std::size_t coef(int comp, int atom, int kappa, int block, int kspin) const {
        return static_cast<std::size_t>(
            comp + ncomp * (atom + natom_bound * (kappa + nkappa_bound * (block + block_extent() * kspin))));
    }
    std::size_t param(int l, int sort, int kappa, int panel, int block) const {
        return static_cast<std::size_t>(
            l + (lb + 1) * (sort + nsort_bound * (kappa + nkappa_bound * (panel + npanel * block))));
    }
    std::size_t flag(int l, int sort, int kappa, int panel) const {
        return static_cast<std::size_t>(l + (lb + 1) * (sort + nsort_bound * (kappa + nkappa_bound * panel)));
    }
};

// Index of SUMS(l, sort, kappa_i, kappa_k).
inline std::size_t sums_index(const SphereSumData& d, int l, int sort, int ki, int kk) {
    return static_cast<std::size_t>(l + (d.lb + 1) * (sort + d.nsort_bound * (ki + d.nkappa_bound * kk)));
}

// ik, is, js, ipan from 1 as the band pass numbers them: k-point, spin of the
// k-point loop, spin block, energy panel.  The spin-block index of A, B and
// the parameters is is with one spin block and js with two.  Elements of
// other (l, sort, kappa) keep their values; a sort without atoms is skipped.
// The sums are those of band_lsum_pair, made for these arrays.
void LIB_SPHKAPSUM(const SphereSumData& d, std::span<cplx> sums, int ik, int is, int js, int ipan);

}  // namespace potpar
