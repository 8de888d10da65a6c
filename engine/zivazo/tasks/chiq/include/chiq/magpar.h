#pragma once
// MAGPAR: the third kind of magnetic one-centre matrices of the exchange
// tasks, (i/2)[sigma_c, V_mag] between the head and tail functions of each
// atom's sphere, V_mag the spin-dependent part of the sphere potential in
// its LM components (the spin-diagonal part (V_up - V_down)/2 sigma_z, the
// off-diagonal parts with spin-orbit coupling), written as the kind-3
// records of the MAGPAR file.  In atomic-sphere runs each radial integral
// also takes the region between the mesh sphere and the atomic sphere with
// the values at the mesh's last point.

#include "chiq/chi_ovrpar.h"
#include "chiq/magpar_file.h"

#include <functional>
#include <span>
#include <vector>

namespace chiq {

struct MagparInput {
    int nspin = 2, norbs = 1, nkap = 1;
    bool atomic_spheres = false;
    std::vector<int> atom_sort;       // per atom
    std::vector<OvrparSort> sorts;    // meshes, l limits and tail scales
    std::vector<int> lmaxv;           // per sort
    std::vector<double> sasa;         // per sort: atomic-sphere radius
    std::function<bool(int l, int atom, int kappa)> in_basis;
    std::function<void(int sort, int spin, int kappa, std::vector<double>& phi, std::vector<double>& phidot)> radsol;
    std::function<radial::HeadTailCoefficients(int l, int sort, int kappa, int spin)> coefficients;
    // Position p (from 1; 1 the spherical part) of component LM of the
    // atom's potential, 0 when absent.
    std::function<int(int LM, int atom)> lm_pos;
    // VLM of the atom's component p for the spin part (s, o): o = 1 the
    // diagonal (s, s), o = 2 the off-diagonal (s, 3 - s); points 0..nrad.
    std::function<std::span<const cplx>(int atom, int p, int s, int o)> vlm;
    engine::MemoryBook* book = nullptr;
};

// Writes every kind-3 record; with one spin channel the run stops (the
// exchange tasks need two).
void MAGPAR(MagparFile& file, const MagparInput& in);

}  // namespace chiq
