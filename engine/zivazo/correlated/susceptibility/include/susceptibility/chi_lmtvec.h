#pragma once
// CHI_LMTVEC: the coefficients of the band states at a point g k of the
// star of q and at its partner g k + q, carried from the stored irreducible
// points by the group elements: for the target atom a, its image A under
// the element, the orbital rotation R^l and the spin rotation U,
//   C(lm, a, kappa, c, j) = sum_{s', m'} U(c, s') R^l(m, m') e^{i phi(a)} C0(lm', A, kappa, s', j),
// phi(a) = 2 pi RDC(a, g) . k.  Which shells are carried is the caller's
// filter (the correlated shells, or every shell for the exchange tasks);
// the tail (J) coefficients of a carried shell always, the head (H) ones
// where the orbital is in the basis.
//
// The stored records are the band pass's; they are read into the caller's
// buffers and not changed.

#include "susceptibility/chi_arrays.h"

#include <array>
#include <functional>
#include <vector>

namespace susceptibility {

// One stored eigenvector record: the head, auxiliary and tail blocks in the
// layout (lm, atom, kappa, c, j), lm up to (lmaxb + 1)^2 for H and AUX and
// (lmaxt + 2)^2 for J, with the largest of those over the sorts as the
// leading extents nlmh and nlmj.
struct EigenvectorRecord {
    std::vector<cplx> H, AUX, J;
};

struct CoefficientGroup {
    int natom = 0;
    std::vector<int> rotidx;                 // rotation slot of each element
    std::vector<int> atmap;                  // image atom at (atom - 1) + natom (g - 1)
    std::vector<std::array<double, 3>> rdc;  // lattice vector at (atom - 1) + natom (g - 1)
    std::vector<std::array<cplx, 4>> spinrot;  // U(c, s') at (c - 1) + 2 (s' - 1)
    std::vector<cplx> rotl;                  // l-blocked rotations: element e of slot t at (e - 1) + nlbk (t - 1)
    int nlbk = 0;
};

struct LmtvecInput {
    std::vector<int> atom_sort;               // per atom
    std::vector<int> lmaxb, lmaxt;            // per sort
    int nlmh = 1, nlmj = 1;                   // leading extents of the records
    int nbrec = 0;                            // band states per spin in a record
    std::function<bool(int l, int atom, int kappa)> in_basis;
    std::function<bool(int l, int atom)> carried;  // the shell filter
    std::function<void(int k, EigenvectorRecord&)> read;
    std::vector<std::array<double, 3>> kpt;   // irreducible k-points, Cartesian (2 pi / a)
    const CoefficientGroup* group = nullptr;
    // The q set-up: element of each star operation, and per (k, g) the
    // irreducible point and element of the partner (at (k - 1) + nkpt (g - 1)).
    std::vector<int> star_ops, kq_kpt, kq_op;
    int kpntq = 0;
};

// Carries one side: `record` (stored at point k) by element g into the
// head and tail arrays (vecb / vect layouts of `arrays`).
void carry_coefficients(const EigenvectorRecord& record, int k, int g, const LmtvecInput& in, const ChiArrays& arrays,
                        std::vector<cplx>& heads, std::vector<cplx>& tails);
// The same for a basis without tail functions: only the H block of the
// record is read and only the heads are written.
void carry_heads(const EigenvectorRecord& record, int k, int g, const LmtvecInput& in, const ChiArrays& arrays,
                 std::vector<cplx>& heads);

// CHI_LMTVEC(a, i, iq, rdk, mode): mode 1 the partner of the q set-up,
// mode 2 the point q itself (stops when q is not an irreducible point),
// any other mode no partner.  The point side goes to vecb1/vect1, the
// partner to vecb2/vect2.
void CHI_LMTVEC(int a, int i, int rdk, int mode, const LmtvecInput& in, ChiArrays& arrays);

}  // namespace susceptibility
