#pragma once
// The little group of a k-point imposed on its Hamiltonian and overlap
// matrices.  The plane-wave parts of the full-potential matrices are cut by
// the length of G (not of k + G), and the Taylor option takes the high plane
// waves at k = 0 with the phases of the atoms' positions: at a k-point on
// the zone boundary neither is invariant under the operations that take k
// to k + K, and degeneracies the space group requires split (the X1 doublet
// of diamond Si by 0.9 mRy).  Averaging both matrices over the little group
// removes the part that breaks the symmetry; the rest is untouched.
//
// The Bloch sums are Σ_T exp(ik·T) φ(r − τ − T), so an operation {R|t}
// that takes atom a to a' with Rτ_a + t = τ_a' + T_a acts on the basis as
// U(a' m', a m) = D_l(R)(m', m) exp(−ik·T_a), and H = U† H U for every
// operation with Rk ≡ k.  The overlap, whose parts are all exact, keeps it
// to rounding; only the Hamiltonian is averaged.

#include "lattice/vec3.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}
namespace potpar {
struct BasisPositions;
}

namespace bands {

class KMatrixSymmetry {
public:
    using cplx = std::complex<double>;

    // lattice: a1, a2, a3, lattice[i] the vector a_(i+1) (as the band
    // symmetrisation reads the run's lattice), in units of the lattice constant; the
    // basis of one panel and nspin spin blocks without spin mixing.  An
    // orbital moment beyond the rotation data's leaves the matrices as they
    // are (active() is false).
    KMatrixSymmetry(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations,
                    const lattice::Mat3& lattice, const potpar::BasisPositions& basis, int nspin);

    bool active() const { return active_; }
    // The operations whose rotation takes k (Cartesian, units of 2π/a) to
    // itself up to a reciprocal lattice vector, from 1; `boundary` tells
    // whether one of them takes it to k + K with K not 0.
    std::vector<int> little_group(const lattice::Vec3& k, bool* boundary = nullptr) const;
    // H (order nspin·nlmto, column-major) averaged over the little group of
    // k.  The overlap O must be kept by every operation: one that moves it
    // by more than 1e-8 of its largest element stops the run.
    void apply(const lattice::Vec3& k, std::vector<cplx>& h, const std::vector<cplx>& o) const;
    // The same with the caller's work space, so that points on different
    // threads each average in their own.
    struct Work;
    void apply(const lattice::Vec3& k, std::vector<cplx>& h, const std::vector<cplx>& o, Work& work) const;
    // The average of m over the little group of k as the plain sum of one
    // conjugation per element (boundary or not): the slow form, for the
    // tests of the factorised one.
    std::vector<cplx> average_over_every_element(const lattice::Vec3& k, const std::vector<cplx>& m) const;
    // The work space apply keeps (two matrices of the k-point's order).
    std::size_t bytes() const;

private:
    struct Orbital {
        int atom, kappa, l, m;
    };
    // One operation's U, column c holding the rows row[i] with the values
    // value[i] for i in [first[c], first[c + 1]).
    struct Operator {
        std::vector<std::size_t> first, row;
        std::vector<cplx> value;
        bool monomial = true;  // one entry in every column
    };

public:
    struct Work {
        std::vector<cplx> sum, x;
        Operator op;
        std::size_t bytes() const;
    };

private:
    // How the little group is averaged: along a chain of subgroups of its
    // translations, then of its rotations, each step averaging over the
    // representatives of the cosets of the subgroup before (the subgroup
    // itself left out: it stands for its own coset); the generators of the
    // group, the element each step adds.
    struct Factors {
        bool valid = false;
        std::vector<std::vector<int>> steps;
        std::vector<int> generators;
    };
    // A chain {1} = S_0 ⊂ S_1 ⊂ ... of the group of elements 0..n-1 with
    // the products times[a + n b] = a·b: per step the representatives of
    // the cosets S_i c of S_(i+1) other than S_i, and the element it adds.
    struct Chain {
        std::vector<std::vector<int>> steps;
        std::vector<int> generators;
    };
    static bool subgroup_chain(std::size_t n, int identity, const std::vector<int>& times, Chain& chain);
    void make_operator(int g, const lattice::Vec3& k, Operator& u) const;
    Factors factors(const std::vector<int>& ops) const;
    static void add_conjugate(const Operator& u, const cplx* m, cplx* sum, std::vector<cplx>& x, std::size_t n);
    const numkernels::SpaceGroup& group_;
    const harmonics::RotationData& rot_;
    lattice::Mat3 lattice_;
    const potpar::BasisPositions& basis_;
    int nspin_;
    bool active_ = true;
    std::vector<Orbital> orbitals_;  // per position of one spin
    // apply's work space, kept from one k-point to the next.
    mutable Work work_;
};

}  // namespace bands
