#pragma once
// LMTBND_LPROJ: the l-resolved form of one band state's sphere coefficients
// with the four overlap-parameter tables, averaged over the atoms of a sort.
//
// The band pass keeps the coefficients in two direct-access scratch files
// without record markers, one record per band state, spin channel and tail
// energy: for every atom in turn X(1..(lmaxb+1)^2), then a second vector of
// the same lengths (not used here), then for every atom Y(1..(lmaxt+1)^2),
// each value two native doubles.  The first file holds the bands of the
// panel below its first kept band, the second the bands from panel 1's
// first kept band up, for every k-point, laid out for panel 1.
//
// For every tail pair (k, k'), sort and l = 0..lmaxt of the sort:
//   W(l, sort, k, k') = (1/N_sort) sum over its atoms and m of
//       [g g']  conj X_k T4 X_k'  -  [g'] conj Y_k T3 X_k'
//     - [g] conj X_k T2 Y_k'      +  conj Y_k T1 Y_k'
// with g, g' the basis flags of (l, sort, k) and (l, sort, k').  A record
// that cannot be read, a selector other than 0 and 1 or a basis flag set
// above the sort's lmaxb stops the run.

#include <complex>
#include <filesystem>
#include <span>
#include <vector>

namespace devuzu6 {

using cplx = std::complex<double>;

struct BandProjectionSetup {
    int nspin = 1;
    int norbs = 1;
    std::vector<int> sort_of_atom;  // the sort (1-based) of every atom
    std::vector<int> lmaxb, lmaxt;  // per sort
    int lmax_w = 0;                 // the l bound of W and of the tables
    int nk1 = 0;                    // tail energies of panel 1, the largest count
    int nb1 = 0, first1 = 1;        // bands of panel 1 and its first kept band
    int nk = 0, nb = 0;             // tail energies and bands of this panel
    // basis(l, sort, k) as flags (lmax_w+1, nsort, nk1) in column order
    std::vector<char> basis;
    // t[i](k, k', l, sort, channel) in column order, (nk1, nk1, lmax_w+1, nsort, nspin)
    std::span<const cplx> t1, t2, t3, t4;
    std::filesystem::path below_file, kept_file;

    int nsort() const { return static_cast<int>(lmaxb.size()); }
};

// Complex values in one record of either file.
long band_record_values(const BandProjectionSetup& s);

// w is (lmax_w+1, nsort, nk1, nk1) in column order; only the entries of
// l <= lmaxt(sort) and k, k' <= nk are written.  p band, q spin, r spinor
// component, kpt k-point, all 1-based.
void LMTBND_LPROJ(std::span<cplx> w, int p, int q, int r, int kpt, const BandProjectionSetup& s, int selector);

}  // namespace devuzu6
