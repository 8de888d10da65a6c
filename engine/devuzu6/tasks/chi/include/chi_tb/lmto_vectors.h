#pragma once
// LMTVEC: the eigenvector step of the LMTO loop's susceptibility task.  The
// band pass keeps, per irreducible point, the head and tail coefficients of
// every band of the valence panel; inside the sphere of an atom a band's
// channel (l, m) is the radial solution phi and its energy derivative
// phi-dot with the coefficients
//   P(rho) = sum over the tail energies kappa of the basis of
//            head(lm, kappa) A_rho(head) - tail(lm, kappa) A_rho(tail) w(l),
// A_1 the phi and A_2 the phi-dot coefficient of the augmented head or tail
// function and w the tail function's weight.  The channels of the orbital
// basis the sums run over are carried from the stored point and from its
// k+q partner to the points of (ik, class j) as FTBVEC carries the
// tight-binding states.

#include "chi_tb/chi_sums.h"

#include <functional>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

struct LmtoStates {
    int natom = 0, nspin = 1, norbs = 1, nkap = 1, nbnd = 0;
    std::vector<int> lmaxb;  // per atom, its sort's largest basis l (negative: none)
    // The coefficient record of irreducible point k (from 1).
    std::function<void(int k, std::vector<cplx>& record)> read;
    // Head and tail coefficient of (lm, atom, kappa, spinor component c, band
    // b, spin s) in a record; c is the spin s without spin-orbit coupling.
    std::function<cplx(const std::vector<cplx>& record, int lm, int atom, int kappa, int c, int b, int s)> head, tail;
    // The coefficient of radial function rho (1 phi, 2 phi-dot) in the
    // augmented head and tail functions of (l, atom, kappa, spin block), and
    // the weight of the tail function of (l, atom).
    std::function<cplx(int rho, int l, int atom, int kappa, int spin)> head_radial, tail_radial;
    std::function<double(int l, int atom)> tail_weight;
    std::function<bool(int l, int atom, int kappa)> in_basis;  // the LMTO basis orbitals
};

// The projections on phi and phi-dot (nrho 2) of (ik, class j) and of their
// k+q partners on the channels `orbitals` selects; the amount is held on the
// memory book while the step runs.
ChiProjections LMTVEC(const LmtoStates& st, const tbmodel::ModelBasis& orbitals, const std::vector<Vec3>& kpoints,
                      const kmesh::QTables& t, const std::vector<ChiOperation>& ops, int ik, int j,
                      engine::MemoryBook* memory);

}  // namespace devuzu6
