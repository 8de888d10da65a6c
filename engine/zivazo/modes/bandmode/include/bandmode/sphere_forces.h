#pragma once
// The Hellmann-Feynman and sphere-gradient terms of the atomic forces: the
// field of the dipole part of the charge at each nucleus, and the sphere
// integrals of the valence and core densities times the potential gradient.

#include <algorithm>
#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace bandmode {

using cplx = std::complex<double>;

// The per-atom force contributions: (3 Cartesian components, atom, 4
// slices), first index fastest.
class DerivativeArray {
public:
    explicit DerivativeArray(int natom = 0) : natom_(natom), v_(static_cast<std::size_t>(12 * natom)) {}
    cplx& at(int xyz, int atom, int slice) { return v_[index(xyz, atom, slice)]; }
    cplx at(int xyz, int atom, int slice) const { return v_[index(xyz, atom, slice)]; }
    int natom() const { return natom_; }
    void clear() { std::fill(v_.begin(), v_.end(), cplx{}); }

private:
    std::size_t index(int xyz, int atom, int slice) const {
        return static_cast<std::size_t>(xyz + 3 * (atom + natom_ * slice));
    }
    int natom_;
    std::vector<cplx> v_;
};

// The l = 1 components (m = -1, 0, 1) of a vector as x, y, z.
std::array<cplx, 3> spherical_to_cartesian(const std::array<cplx, 3>& a);

struct SphereSort {
    double znuc = 0.0;
    int lmaxv = 0;
    double h = 0.0;              // step of the mesh variable
    std::vector<double> r;       // points 0..NR, r[0] = 0, r[NR] the sphere radius
};

// Everything indexed from 0 except harmonics (L = l(l+1) + m + 1) and
// components (from 1, component 1 the spherical harmonic).
struct SphereForceInputs {
    int nspin = 1;
    std::vector<int> sort_of_atom;
    std::vector<SphereSort> sorts;
    std::function<int(int L, int atom)> component;                    // 0 when the harmonic is not allowed
    std::function<cplx(int i, int comp, int atom, int spin)> rho;      // sphere density components
    std::function<cplx(int i, int comp, int atom, int spin)> pot;      // potential, comp 1 with -2Z/r
    std::function<double(int i, int sort, int spin)> core;             // core density
    std::function<cplx(int which, int comp, int atom, int spin)> multipole;  // Q(1..2, ...)
    const harmonics::GauntTable* gaunt = nullptr;                      // covers lmaxv + 1
};

// FRC_HFCORE: slice 1 the Hellmann-Feynman term, slice 2 the valence and
// slice 3 the core density times the potential gradient; slice 4 zero.
void FRC_HFCORE(const SphereForceInputs& in, DerivativeArray& F);

}  // namespace bandmode
