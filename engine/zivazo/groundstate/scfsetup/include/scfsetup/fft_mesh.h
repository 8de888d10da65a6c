#pragma once
// The real-space mesh of the interstitial density and potential: its
// divisions along a1, a2, a3, the step vectors, the Miller box the mesh and
// plane-wave arrays are dimensioned on, and the atom whose sphere holds each
// mesh point.

#include "lattice/vec3.h"

#include <array>
#include <span>
#include <vector>

namespace scfsetup {

inline constexpr int METHOD_ASA = 1, METHOD_PLW = 2, METHOD_IMP = 3, METHOD_FTB = 4;

struct FftMesh {
    std::array<int, 3> NFFTG{0, 0, 0};
    lattice::Mat3 FFTSTEP{};     // step vectors s_d = a_d / NFFTG(d), units of PAR
    int NFFTBOX = -1;
    std::vector<int> FFTATOM;    // per point, atom from 1 or 0; point index 1 + j1 + N1 (j2 + N2 j3)
    int points_in_spheres = 0, points_in_interstitial = 0;

    int point(int j1, int j2, int j3) const { return j1 + NFFTG[0] * (j2 + NFFTG[1] * j3); }  // 0-based
};

// Everything MAKEFFT reads.  smt: radius (a.u.) per atom; tran: a1, a2, a3
// (units of par); tau: positions (units of par).
struct FftMeshInput {
    int method = METHOD_PLW;
    int igga = 0;
    double par = 1.0, vcell = 1.0;
    lattice::Mat3 tran{};
    std::vector<lattice::Vec3> tau;
    std::vector<double> smt_of_atom;
    std::array<int, 3> nfft_setting{0, 0, 0};
};

// The divisions chosen from the sphere volume: every one even, at least 2.
std::array<int, 3> optimal_fft_divisions(const FftMeshInput& in);

// MAKEFFT.  Divisions given in the settings (non-zero sum) are kept; ones
// below 4 or odd are refused, since the plane-wave set needs an inner box
// around G = 0 and the Miller box assumes an even mesh.
FftMesh MAKEFFT(const FftMeshInput& in);

// LIB_VECPROD: w = u x v.
lattice::Vec3 LIB_VECPROD(const lattice::Vec3& u, const lattice::Vec3& v);

}  // namespace scfsetup
