#pragma once
// The density matrix of every atom with each of its neighbours, which the
// tight-binding loop builds its next charge density from:
//   DMAT(L, L', a, nu, sigma, iso) = sum over k, states and group
//   operations of Phi [X_r(q) f L_r(p) + conj(L_r(q) f X_r(p))] c_iso
// with X_r, L_r the state's right and left vectors rotated by the
// operation, p the row of orbital L of atom a, q that of orbital L' of the
// neighbour b, Phi = exp(2 pi i k.(tau_a - tau_b + R)) the Bloch phase of
// the pair, f the state's weight and c_iso 1 on the spin-diagonal slice,
// +sqrt 2 (sigma 1) or -sqrt 2 (sigma 2) on the spin-flip slice.  The
// frequency sum of the DMFT Green function enters pole by pole; a state of
// a Hermitian band problem (L = conj X) with f = occupation / 2 adds
// occupation * Phi * X_r(q) conj(X_r(p)), the band pass's density matrix.
//
// The pair phase is kept whole: its cosine alone would drop the imaginary
// part of every pair that is not its own inversion image, so that a
// self-energy of zero would not give the band pass's matrix back.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/kpoint_matrices.h"

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace dmftmesh {
struct FrequencyMeshes;
}

namespace devuzu6 {

using Vec3 = std::array<double, 3>;

struct PairNeighbour {
    int atom = 1;         // b(nu, a)
    Vec3 translation{};   // R(nu, a), in the units of the k-point coordinates' dual
    int flag = 1;         // only pairs with flag 1 take part
};

struct PairDensityGeometry {
    int natom = 1, nspin = 1, norbs = 1;
    int lmax = 0;                         // largest lmaxb: DMAT holds (lmax + 1)^2 orbitals
    std::vector<int> atom_lmax;           // lmaxb of each atom's sort; < 0: no orbitals
    std::function<bool(int l, int atom)> shell;   // the channel (l, atom) takes part
    // The 1-based row of orbital L = l^2 + l + m + 1 of the atom with spin
    // (spinor component) s in the state vectors.
    std::function<int(int L, int atom, int s)> row;
    std::vector<Vec3> tau;                // atom positions
    std::vector<std::vector<PairNeighbour>> neighbours;  // per atom: nu = 0 (itself), 1, 2, ...
    // The space group: number of operations, image atom and shift of every
    // atom, the 2 x 2 spin rotation U_{IP} and the orbital rotation
    // D^l_{m m'} of each operation.
    int nop = 1;
    std::function<int(int atom, int op)> image;
    std::function<Vec3(int atom, int op)> shift;
    std::function<cplx(int i, int p, int op)> spin_rotation;
    std::function<cplx(int l, int m, int mp, int op)> orbital_rotation;
};

// DMAT: complex (L, L', atom, nu = 0..maxnb, sigma, iso), first index fastest.
class PairDensity {
public:
    PairDensity() = default;
    PairDensity(int lmax2, int natom, int maxnb, int nspin, int norbs);
    cplx& operator()(int L, int Lp, int atom, int nu, int sigma, int iso) { return a_[index(L, Lp, atom, nu, sigma, iso)]; }
    cplx operator()(int L, int Lp, int atom, int nu, int sigma, int iso) const { return a_[index(L, Lp, atom, nu, sigma, iso)]; }
    void zero();

private:
    std::size_t index(int L, int Lp, int atom, int nu, int sigma, int iso) const;
    int lmax2_ = 0, natom_ = 0, nnu_ = 0, nspin_ = 1;
    std::vector<cplx> a_;
};

// The contribution of one state of spin s (eigenvalue spin; with spin-orbit
// coupling both spinor components are read) at k-point k: right vector x,
// left vector l (rows as the geometry's), weight f already divided by the
// number of operations.
void add_pair_density(const PairDensityGeometry& g, const Vec3& k, std::span<const cplx> x, std::span<const cplx> l,
                      cplx f, int s, PairDensity& dmat);

struct PairDensityPass {
    const PairDensityGeometry* geometry = nullptr;
    const GreenWeights* weights = nullptr;
    const dmftmesh::FrequencyMeshes* mesh = nullptr;  // smsb: c_e
    double temp = 0.0;
    int scheme = 3;  // 3 "lda+ima", 4 "lda+rat"
    int nmsb = 0;
};

// The frequency-sum weight of pole n of k-point kp at energy index ie, as
// VUR_DMATSUM takes it (0 where the index adds nothing).
cplx dmatsum_weight(const PairDensityPass& in, int n, int kp, int ie);
// The same pole's share of the density of states at the chemical potential
// (the derivative of that weight with the chemical potential), from the
// k-sum's derivative weights.
cplx fermi_level_weight(const PairDensityPass& in, int n, int kp, int ie);

// VUR_DMATSUM: with flag 0 (the final pass) adds the poles of k-point `kp`
// (coordinates k) at energy index ie to dmat, each with its frequency-sum
// weight: T c_ie WGRF (ie <= nmsb) or WOCC0/2 - T WGRF0 (ie = nmsb + 1)
// under lda+ima, WOCC0/2 under lda+rat (ie = 0); any other flag adds
// nothing.  Releasing the k-point matrices is the caller's.
void VUR_DMATSUM(const PairDensityPass& in, const PencilPoles& poles, int kp, const Vec3& k, int ie, int flag,
                 PairDensity& dmat);

}  // namespace devuzu6
