#pragma once
// Symmetry analysis of one hopping block: the hoppings from the orbitals of
// moment l1 on one atom to those of moment l on a neighbour, rows m1, columns
// m.  Under the operations that keep the connection in place (the block's
// little group, each given by its rotation D1 on the l1 orbitals and D2 on
// the l orbitals) a symmetric block satisfies h = D1^H h D2.  The analysis
// finds the elements that must vanish, the independent linear conditions on
// the others, and which elements are irreducible parameters; it can then
// complete a block from its irreducible values.
//
// Elements are numbered in scan order, m1 outer and m inner:
// e = (m1 + l1) (2l + 1) + (m + l).  Rotation blocks are (2l+1)-square,
// element (m', m) at (m' + l) + (m + l)(2l + 1).
//
// With spin-orbit coupling a spin-dependent block holds both spins of both
// shells: row r = (m1 + l1) + (2l1 + 1)(s1 - 1), column
// c = (m + l) + (2l + 1)(s - 1), element e = r (2(2l + 1)) + c, spin 1 up.
// Each operation then turns it with W = D (x) U, U its 2 x 2 spin rotation,
// and a symmetric block satisfies h = W1^H h W2.

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace hopping {

using cplx = std::complex<double>;

struct LittleGroup {
    std::vector<std::vector<cplx>> d1;  // per operation, the l1 block
    std::vector<std::vector<cplx>> d2;  // per operation, the l block
    // Per operation the spin rotation of each side (by columns, spin 1 up),
    // for blocks of both spins; empty for orbital blocks.
    std::vector<std::array<cplx, 4>> u1, u2;
    bool spinor() const { return !u1.empty(); }
};

// Element pointers after the analysis: 0 vanishes by symmetry, r >= 1 the
// r-th irreducible element, -1 follows from the irreducible ones.
struct BlockAnalysis {
    int l1 = 0, l = 0;
    int nsp = 1;                             // 2 for a block of both spins
    std::vector<int> pointer;                // per element
    std::vector<int> position;               // 1..Nv for non-vanishing elements, 0 otherwise
    int nv = 0, nc = 0;
    std::vector<std::vector<cplx>> rows;     // conditions 1..nc, then completion vectors
    std::vector<cplx> xinv;                  // inverse basis matrix, nv x nv, leading dimension nv
    int irreducible() const { return nv - nc; }
    int nrows() const { return nsp * (2 * l1 + 1); }
    int ncols() const { return nsp * (2 * l + 1); }
    int elements() const { return nrows() * ncols(); }
    // The orbital indices m1, m and the spins of element e (spins 1 for an
    // orbital block).
    int m1_of(int e) const { return e / ncols() % (2 * l1 + 1) - l1; }
    int m_of(int e) const { return e % ncols() % (2 * l + 1) - l; }
    int s1_of(int e) const { return e / ncols() / (2 * l1 + 1) + 1; }
    int s_of(int e) const { return e % ncols() / (2 * l + 1) + 1; }
};

// The internal-error stop of the analysis: four lines and "Terminated".
[[noreturn]] void FINDIRR_STOP(int number);

// Vanishing elements, numbering, conditions, completion vectors and the
// inverted basis matrix.  Prints the summary line when `print`.
BlockAnalysis analyse_block(int l1, int l, const LittleGroup& g, bool print);

// Chooses the irreducible elements, `given` ones (per element) first, and
// sets the pointers.  Given elements that must vanish are reported (with the
// atom, l1, l, m1, m of `where`) and returned in `zeroed`.
struct BlockPlace {
    int atom = 0;
};
void choose_irreducible(BlockAnalysis& b, std::vector<bool> given, const BlockPlace& where, std::vector<int>* zeroed = nullptr);

// Completes `values` (per element): vanishing and dependent elements follow
// from the irreducible ones.
void complete_block(const BlockAnalysis& b, std::vector<cplx>& values);

// The pointer table as printed: header, separator and one row per m1.
std::vector<std::string> pointer_table(const BlockAnalysis& b, int harmonics);

}  // namespace hopping
