#pragma once
// The tight-binding model as a list of bonds: every atom with the sites of
// its cluster (neighbour 0 the atom itself), each bond's lattice vector
// T = tau_a - tau_b + R, and every pair of basis orbitals the bond joins
// with its place in the hopping arrays and in the model matrices.  One
// object serves the Bloch sum of the hoppings at a k-point, its derivative
// by k, and the reverse: folding k-space matrices back into real-space
// hoppings over a zone sum.

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace hopping {
struct HoppingArrays;
}
namespace lattice {
struct ClusterTables;
}

namespace tbmodel {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

// What the model is built from.
struct ModelGeometry {
    int natom = 0;
    int nspin = 1;
    int norbs = 1;
    std::vector<int> lmax;     // per atom: the largest l of its sort
    std::vector<Vec3> tau;     // atom positions (units a)
    const lattice::ClusterTables* env = nullptr;
    // The row of the model matrix of orbital lm (l(l+1)+m+1) of an atom in
    // a spin, from 0; -1 when the orbital takes no part in the sums.
    std::function<int(int lm, int atom, int spin)> row;
    // The shells of the model (every one of them has its hopping entries,
    // also when `row` leaves it out of the sums).
    std::function<bool(int l, int atom)> shell;
    int order = 0;  // order of the model matrices
    // The Peierls phase of a bond (atom a, shell l, bond vector R); none
    // when empty.
    std::function<double(int atom, int l, const Vec3& R)> peierls;
};

class TightBindingModel {
public:
    TightBindingModel() = default;
    explicit TightBindingModel(const ModelGeometry& g);

    // H += sum t e^{i(theta + phi)}, O += sum s e^{i theta} with
    // theta = 2 pi k.T (k in units 2 pi / a); G += t when G is not empty.
    // The matrices are column-major of order order().
    void bloch_sum(const Vec3& k, const hopping::HoppingArrays& a, std::span<cplx> H, std::span<cplx> O,
                   std::span<cplx> G = {}) const;
    // H += sum v e^{i theta} for one array of values laid out as the hoppings.
    void bloch_sum(const Vec3& k, std::span<const cplx> values, std::span<cplx> H) const;
    // dH/dk_dir (k in units 2 pi / a) of the Bloch sum of `values`.
    void bloch_derivative(const Vec3& k, int dir, std::span<const cplx> values, std::span<cplx> dH) const;
    // out += sum (c . R) v e^{i theta} with the Peierls factor, R the bond's
    // site vector from the atom (units a) and c a complex weight of its
    // components: the moments of the bonds that the velocity of the model
    // is made of.
    void bloch_moment(const Vec3& k, const std::array<cplx, 3>& c, std::span<const cplx> values, std::span<cplx> out) const;
    // The reverse of the Bloch sum for one k-point of a zone sum of weight
    // w: values += w e^{-i theta} M(row, col) for every entry (set, not added,
    // when `restart`).
    void fold(const Vec3& k, double w, std::span<const cplx> M, std::span<cplx> values, bool restart) const;

    int order() const { return order_; }
    int bonds() const { return static_cast<int>(bond_T_.size()); }
    // Every (pass, spin, atom, neighbour, shell pair) block of the hopping
    // arrays, in the order of the arrays: for the symmetrisation and scaling
    // of the real-space hoppings.
    struct Block {
        int pass, spin, atom, neighbour, b, l, lp;
    };
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    struct Entry {
        std::size_t hop;   // index into the hopping arrays
        int row, col;      // -1: outside the sums
        int bond;
        cplx peierls;      // e^{i phi}
    };
    void phases(const Vec3& k, std::vector<cplx>& out) const;
    int order_ = 0;
    std::vector<Vec3> bond_T_;
    std::vector<Vec3> bond_R_;  // the site vector of the bond
    std::vector<Entry> entries_;
    std::vector<Block> blocks_;
    mutable std::vector<cplx> phase_;
};

}  // namespace tbmodel
