#pragma once
// The Fock representation of one correlated shell of orbital moment l: its
// norb2 = 2(2l+1) spin-orbitals, configurations as bit patterns, sectors of
// fixed electron count, the fermion sign, the angular-momentum pair tensors
// and their many-body matrices.
//
// Spin-orbital k (0-based here) = s (2l+1) + (m + l), s = 0 spin up, 1 spin
// down: spin outermost.  Bit k of a pattern is the occupation of k.  Every
// routine that needs a sign takes it from this header, so the shell, the
// cluster and the Green-function code share one ordering convention.

#include <bit>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace clustersolver {

using cplx = std::complex<double>;

// Sign of creating or annihilating spin-orbital k in pattern p: (-1) to the
// number of occupied spin-orbitals below k (k itself not counted).
inline int fermion_sign(std::uint32_t p, int k) {
    return (std::popcount(p & ((std::uint32_t{1} << k) - 1u)) & 1) != 0 ? -1 : 1;
}

// c_k |p>: false when k is empty; otherwise p becomes the result and sign is
// multiplied by the fermion sign.
inline bool annihilate(std::uint32_t& p, int k, int& sign) {
    const std::uint32_t bit = std::uint32_t{1} << k;
    if ((p & bit) == 0) return false;
    sign *= fermion_sign(p, k);
    p &= ~bit;
    return true;
}
inline bool create(std::uint32_t& p, int k, int& sign) {
    const std::uint32_t bit = std::uint32_t{1} << k;
    if ((p & bit) != 0) return false;
    sign *= fermion_sign(p, k);
    p |= bit;
    return true;
}

// All configurations of n electrons in norb spin-orbitals, in increasing
// pattern order; index maps a pattern to its position (0-based) or -1.
// norb at most 24 (the index array has 2^norb entries).
struct FockSector {
    int norb = 0, n = 0;
    std::vector<std::uint32_t> pattern;
    std::vector<int> index;
    int size() const { return static_cast<int>(pattern.size()); }
    // Position of a pattern; -1 when it has another electron count.
    int find(std::uint32_t p) const { return index[p]; }
};

// The sector of n electrons; its size is checked against the binomial
// coefficient ("IFOC.NE.NFOC" through TERMINATE on a mismatch).  n outside
// 0 .. norb gives an empty sector.
FockSector make_fock_sector(int norb, int n);

// Spin-orbital helpers of a shell of moment l.
inline int spin_orbital(int l, int s, int m) { return s * (2 * l + 1) + m + l; }
inline int orbital_m(int l, int k) { return k % (2 * l + 1) - l; }
inline double spin_projection(int l, int k) { return k < 2 * l + 1 ? 0.5 : -0.5; }

// Pair tensors V(k1, k2, k3, k4), norb2^4 reals, first index fastest:
// L.L, S.S and L.S + S.L from the spherical components of l and s.
std::vector<double> RAT_L2TENSOR(int l);
std::vector<double> RAT_S2TENSOR(int l);
std::vector<double> RAT_LSTENSOR(int l);

// Dense sector matrices: complex, NFOC x NFOC, column-major, element (f, i)
// = <f|O|i>.
using SectorMatrix = std::vector<cplx>;

// The matrix of sum V(k1,k2,k3,k4) c_k4 c+_k3 c_k2 c+_k1 on the sector: for
// tensors A(k1,k2) B(k3,k4) of traceless one-body matrices, the product of
// the one-body operators B A.  "IFOC1.EQ.-1" when a string leaves the sector.
SectorMatrix RAT_PAIROPMAT(int l, const FockSector& sector, std::span<const double> v);

// E(i) = Re <z_i|X|z_i> for every column of Z (NFOC x NFOC, column-major).
std::vector<double> RAT_EXPVALS(int nfoc, std::span<const cplx> x, std::span<const cplx> z);

// Z^H X Z.
SectorMatrix RAT_EIGBASIS(int nfoc, std::span<const cplx> x, std::span<const cplx> z);

}  // namespace clustersolver
