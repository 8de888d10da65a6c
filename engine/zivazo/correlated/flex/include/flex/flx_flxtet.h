#pragma once
// FLX_FLXTET: the band-resolved zone weights from which the FLEX self-energy
// of one q-point is summed, for one class of k-points.  The linear
// tetrahedron kernels are integrated on the fine weights mesh and each fine
// tetrahedron hands its corner weights to the corners of the band-mesh
// tetrahedron it lies in by linear (barycentric) interpolation.  Only the
// band-mesh corners of the class receive anything; every other k-point entry
// of the five weight arrays is zero afterwards.

#include "flex/flx_arrays.h"
#include "tetrahedra/band_pass.h"
#include "tetrahedra/fine_in_coarse.h"

#include <array>
#include <span>

namespace flex {

struct FlexTetSettings {
    double efermi = 0.0;
    double temp = 0.0;     // Fermi-function width (Ry); 0: none
    int bzint = 1;         // 0 "sttr", 1 "ttrs", 2 "gaus", other: no Fermi-surface weights
    double gausbr = 0.015;
    int nspin = 1, norbs = 1;
    int nbas = 0;          // bands per spin of the energy tables
    int band_low = 1;      // the bands treated: band_low..band_high
    int band_high = 1;
    std::array<double, 3> q{};  // the q-vector (2 pi / a); zero for q index 0
    int lwave = 0;
    int tbharm = 0;        // Fermi-surface harmonics kind; 4 ("fscub") stops the run
    double harmpar = 0.0;
    int retadv = 2;        // 0 none, 1 retarded, 2 advanced, other: zero FLEX-mesh weights
    std::span<const double> wchi, wflx, wfsh;  // 0..nomgchi, 0..nomgflx, 0..nfsh (Ry)
};

struct FlexTetMesh {
    // coarse.map is the k-point index of every band-mesh point, fine.map the
    // point whose energies each weights-mesh point takes.
    const tetrahedra::BandPassMeshes& meshes;
    // The placement of the fine tetrahedra for these meshes.
    const tetrahedra::FineInCoarse& geometry;
    // The k-point class of every band-mesh point (layout of coarse.map).
    std::span<const int> classes;
    tetrahedra::BandTable fine_energies;   // points 1..fine.points
    tetrahedra::BandTable point_energies;  // points 1..coarse.points
};

// Fills ttrwfsh (sigmaq only), ttrwflx, ttrwchi, ttrwmom and ttrwlw of
// `arrays` for class ik.  Arrays whose sizes do not fit the band window and
// meshes stop the run.
void FLX_FLXTET(int ik, const FlexTetMesh& mesh, const FlexTetSettings& s, FlexArrays& arrays);

}  // namespace flex
