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

private:
    struct Orbital {
        int atom, kappa, l, m;
    };
    const numkernels::SpaceGroup& group_;
    const harmonics::RotationData& rot_;
    lattice::Mat3 lattice_;
    const potpar::BasisPositions& basis_;
    int nspin_;
    bool active_ = true;
    std::vector<Orbital> orbitals_;  // per position of one spin
};

}  // namespace bands
