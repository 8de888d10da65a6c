#pragma once
// FLX_SYMQ "sigr": the FLEX self-energy of one q-point averaged, frequency by
// frequency, over the operations of the group of q (all operations for q
// index 0), each record handed to the writer of the self-energy file.

#include "flex/flx_arrays.h"

#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace flex {

using Vec3 = std::array<double, 3>;

// One space-group operation as the average uses it.
struct SymOperation {
    std::vector<std::complex<double>> D;  // l-blocked rotation blocks, row index fastest
    std::array<std::complex<double>, 4> U{1.0, 0.0, 0.0, 1.0};  // spin rotation by columns
    std::vector<int> atom_map;            // image g(a) of atom a (from 1), at a - 1
    std::vector<Vec3> t;                  // the vector given with each image atom
    Vec3 tau{};                           // fractional translation (Cartesian)
    // The pairing harmonics of the run turned by the point operation,
    // l-blocked up to l-wave like the harmonic index (LIB_TBTRANSCUB).
    std::vector<std::complex<double>> R;
};

// The correlated shells (atom, l), atoms in order and l rising; orbital
// (a, l, m) is numbered 1..ncorb in that order with m rising.
struct CorrelatedOrbitals {
    std::vector<std::pair<int, int>> shells;
    int pos(int atom, int l, int m) const;
    int ncorb() const;
};

// For n = 0..nomgflx: sigqmat := (1/nop) sum_g of the rotated sigflx(n),
//   L(I(a l1 m1), I(b l2 m2), s1, o) += e^{i phi_a} e^{-i phi_b} U(s1, s1') conj(U(s2, s2'))
//     sum D^l1(m1, m1') sigflx(I(g a, l1, m1'), I(g b, l2, m2'), s1', o') conj(D^l2(m2, m2')),
// phi_x = 2 pi q.(t_{x,g} + tau_g), the spin pair of block o being (s, s) for
// o = 1 and (s, nspin + 1 - s) for o = 2; then write(n, sigqmat).
void FLX_SYMQ_sigr(FlexArrays& arrays, const CorrelatedOrbitals& orbitals, const std::vector<SymOperation>& ops,
                   const Vec3& q, const std::function<void(int n, const std::vector<std::complex<double>>&)>& write);

// FLX_SYMQ "pair": the pairing data averaged over the same operations, for
// every chi frequency: paimat through the spin rotations of its four spins
// and (harmonic channels) the harmonics rotation R, paivec as
// (1/nop) sum_g R_g P R_g^T with the Cartesian rotation R_g = S conj(D^1) T
// (T, S: the l = 1 blocks between cubic and spherical harmonics); paiflx
// stays as it is.
void FLX_SYMQ_pair(PairingData& pairing, const std::vector<SymOperation>& ops);

}  // namespace flex
