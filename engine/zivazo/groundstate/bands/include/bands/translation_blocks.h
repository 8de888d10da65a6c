#pragma once
// The eigenproblem of a k-point split by the pure translations of the space
// group (a supercell of a smaller cell has them).  A translation t that takes
// atom a to a' with τ_a − t = τ_a' + T_a acts on the Bloch sums
// Σ_T exp(ik·T) φ(r − τ − T) as P(a' L, a L) = exp(−ik·T_a); H and O commute
// with every such P, so in a basis of common eigenvectors of the P (per orbit
// of atoms, the same combination for each orbital of the orbit's atoms) they
// are block-diagonal, one block per character of the translations.  The
// blocks are solved on their own and their eigenpairs merged in ascending
// order: the eigenvalues of the whole problem, a fraction of the work.
//
// Whether H and O do commute is checked at every k-point (to 1e-12 of their
// largest element, on a set of translations that generates them all); when
// they do not, or the common eigenvectors cannot be told apart, nothing is
// solved and the caller solves the whole problem.

#include "lattice/vec3.h"

#include <complex>
#include <span>
#include <vector>

namespace engine {
class MemoryBook;
}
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

// Whether rotation-table entry h is the identity (its l = 1 block to 1e-10):
// the operations with it are the group's pure translations.
bool identity_rotation(const harmonics::RotationData& rot, int h);

class TranslationBlocks {
public:
    using cplx = std::complex<double>;

    // The pure translations of `group` (its elements whose rotation is the
    // identity) on the basis of one panel, one spin block.
    TranslationBlocks(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations,
                      const potpar::BasisPositions& basis);

    // Translations besides the identity, each atom's image under it.
    std::size_t translations() const { return translations_.size(); }
    bool active() const { return !translations_.empty(); }

    // H z = e O z of one spin block (order nlmto, column-major, both whole)
    // at k (Cartesian, units of 2π/a): e ascending, z the O-orthonormal
    // vectors (nlmto × nlmto).  `fallbk` is set when a block's overlap needed
    // the Löwdin fallback.  False, with e and z untouched, when the
    // matrices are not kept by the translations, the characters do not part,
    // or a block has no solution.
    bool solve(const lattice::Vec3& k, std::span<const cplx> h, std::span<const cplx> o, std::span<double> e,
               std::span<cplx> z, engine::MemoryBook* memory, int& fallbk) const;
    // The work storage of one solve.  Points solved at the same time give
    // each its own; the form above uses the object's.
    struct Work {
        std::vector<cplx> h;  // a block's Hamiltonian where the blocks go one by one
        std::size_t bytes() const;
    };
    bool solve(const lattice::Vec3& k, std::span<const cplx> h, std::span<const cplx> o, std::span<double> e,
               std::span<cplx> z, engine::MemoryBook* memory, int& fallbk, Work& work) const;

    // The work storage it keeps between k-points.
    std::size_t bytes() const;

private:
    struct Translation {
        std::vector<int> image;              // per atom, from 0
        std::vector<lattice::Vec3> shift;    // T_a per atom (Cartesian, units of a)
        std::vector<int> moved;              // per position: the position of its image
    };
    std::vector<Translation> translations_;
    std::vector<std::size_t> generators_;  // translations whose products give all of them
    std::vector<int> atom_of_;             // per position
    std::vector<std::vector<int>> orbits_;  // atoms, each orbit's atoms in order
    // Per orbit, the positions of each orbital of its first atom on every
    // atom of the orbit: orbital_rows_[orbit][orbital * size + i].
    std::vector<std::vector<int>> orbital_rows_;
    int n_ = 0;
    mutable Work work_;
};

}  // namespace bands
