#pragma once
// The real-space density matrix of a tight-binding model: for every atom,
// every site of its cluster (site 0 the atom itself) and every pair of
// orbitals, the zone sum of the band-weighted products of eigenvector
// components with their Bloch phase.  The sum runs over the irreducible
// k-points and is completed by the space group: the states of a point,
// rotated onto the image atoms with the orbital and spin rotation of an
// operation, are the states of the point's image under that operation, so
// each operation adds them to every pair of the clusters with the image
// point's Bloch phase, divided by the number of operations.  A whole mesh
// gives the same sum.

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace lattice {
struct ClusterTables;
}
namespace numkernels {
struct SpaceGroup;
}

namespace dmftmesh {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

// The model's pairs and orbitals, and the group that completes the sums.
struct TbPairs {
    int natom = 0, nspin = 1, norbs = 1;
    int lmax = 0;                               // largest l of the basis
    std::vector<int> atom_lmax;                 // per atom
    std::vector<Vec3> tau;                      // atom positions, units a
    const lattice::ClusterTables* env = nullptr;
    // The matrix row (from 1) of orbital lm (l(l+1) + m + 1) of an atom in
    // a spin, 0 outside the basis.
    std::function<int(int lm, int atom, int spin)> row;
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
    Vec3 kshift{};
};

// TBDMAT(lm, lm', atom, site 0..last site of the atom, spin, part): part 1
// the spin-diagonal elements rho(s, s), part 2 (spin-orbit coupling) the
// spin-off-diagonal ones scaled by sqrt 2: (s = 1) sqrt 2 rho(2, 1), (s = 2)
// -sqrt 2 rho(1, 2).
class TbDensityMatrix {
public:
    TbDensityMatrix() = default;
    explicit TbDensityMatrix(const TbPairs& pairs);
    cplx& operator()(int lm1, int lm2, int atom, int site, int s, int part) { return v_[index(lm1, lm2, atom, site, s, part)]; }
    cplx operator()(int lm1, int lm2, int atom, int site, int s, int part) const {
        return v_[index(lm1, lm2, atom, site, s, part)];
    }
    bool empty() const { return v_.empty(); }
    // VUR_FTBCLR / VUR_CORIDX: every element to zero.
    void clear();

private:
    std::size_t index(int lm1, int lm2, int atom, int site, int s, int part) const {
        return static_cast<std::size_t>(lm1 - 1) +
               nlm_ * (static_cast<std::size_t>(lm2 - 1) +
                       nlm_ * (static_cast<std::size_t>(atom - 1) +
                               natom_ * (static_cast<std::size_t>(site) +
                                         nsite_ * (static_cast<std::size_t>(s - 1) + nspin_ * static_cast<std::size_t>(part - 1)))));
    }
    std::size_t nlm_ = 0, natom_ = 0, nsite_ = 0, nspin_ = 1;
    std::vector<cplx> v_;
};

// VUR_FTBEXP: the contribution of the states of k-point k (units 2 pi / a):
// right(row, e) and left(row, e) the right and conjugate-left components of
// state e on matrix row `row` (both from 1), w(e) its weight (states whose
// weight is at most 1e-14 in modulus are left out).  Every pair of the
// clusters is accumulated: with the phase of the irreducible point alone
// the pairs other than the on-site ones would hold one point of each star.
void VUR_FTBEXP(TbDensityMatrix& d, const TbPairs& pairs, const Vec3& k, std::span<const cplx> w,
                const std::function<cplx(int row, int e)>& right, const std::function<cplx(int row, int e)>& left);

}  // namespace dmftmesh
