#pragma once
// The k-point matrices of the older engine's DMFT pass: the k-matrix
//   K = H + i brd S (band basis) + (Sigma - Vdc) (correlated channels)
// and the k-overlap O = S, of order M = nspin (nbas + nextra), and their
// decomposition into poles: K X = O X E with left vectors L, L^T O X = 1, so
// that (z O - K)^-1 = X (z - E)^-1 L^T.
//
// Matrices are complex, column by column, 0-based in memory; rows and
// columns given as numbers count from 1.  Rows of K come in nspin blocks of
// nbas + nextra: the band basis first, the auxiliary (pole) orbitals after
// it, which are left zero here.  Band matrices are nspin nbas square, spin
// blocks of nbas.

#include "impurity/shell_frames.h"

#include <complex>
#include <functional>
#include <vector>

namespace devuzu6 {

using cplx = std::complex<double>;

struct KMatrixShape {
    int nspin = 1;
    int norbs = 1;   // 2: spin-flip blocks (needs nspin 2)
    int nbas = 0;    // band-basis orbitals per spin
    int nextra = 0;  // auxiliary orbitals per spin
    int order() const { return nspin * (nbas + nextra); }
};

// A correlated basis channel: orbital moment l of an atom, and the k-matrix
// row of each of its orbitals m = -l..l for spin 1 and spin 2.
struct CorrelatedChannel {
    int atom = 1;
    int l = 0;
    std::vector<int> rows[2];
};

// The atom's l-blocked slice of the self-energy or of the double counting
// (elements of its l-blocked set, spin 1..nspin, block 1..norbs; spin-flip
// blocks stored times +sqrt 2 for row spin 1, -sqrt 2 for row spin 2).
using AtomTable = std::function<const impurity::AtomSlice&(int atom)>;

struct KPointMatrices {
    std::vector<cplx> k, o;
};

// GRNMAT: K and O of one k-point from the band Hamiltonian hb and overlap sb
// (only the spin blocks the shape has are read), the broadening brd and the
// channels' Sigma - Vdc.
KPointMatrices build_kpoint_matrices(const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                                     double brd, const std::vector<CorrelatedChannel>& channels, const AtomTable& sigma,
                                     const AtomTable& vdc);

struct PencilPoles {
    int m = 0;
    std::vector<cplx> e;  // eigenvalue n = nspin (i - 1) + s: band position i of spin s
    std::vector<cplx> x;  // right eigenvectors, column n
    std::vector<cplx> l;  // left vectors, column n
};

// The decomposition of the pencil (K, O) of k-point `kpoint` at energy index
// `energy`, with the shape's nspin - norbs + 1 blocks solved apart.  A failed
// eigen solution stops the run naming the k-point and the energy index.
PencilPoles decompose_pencil(const KMatrixShape& shape, KPointMatrices kmat, int kpoint, int energy);

// L_n^T A X_n over the band basis for every pole n: A is a band matrix and
// rows[p - 1] the k-matrix row of band-basis index p.  With A the overlap
// this is the pole's weight (1 without auxiliary orbitals).
std::vector<cplx> band_expectations(const PencilPoles& poles, const std::vector<cplx>& a, const std::vector<int>& rows);

// The same sums for several band matrices at once, through BLAS products:
// the poles of one pattern of non-zero elements share the product of the
// stacked matrices with their right vectors.  Equal to band_expectations to
// rounding (the order of the sums differs); a pole whose inputs or sums are
// not finite is summed in complex arithmetic as there.  Element t of the
// result belongs to a[t].
std::vector<std::vector<cplx>> band_expectations_level3(const PencilPoles& poles, const std::vector<const std::vector<cplx>*>& a,
                                                       const std::vector<int>& rows);

}  // namespace devuzu6
