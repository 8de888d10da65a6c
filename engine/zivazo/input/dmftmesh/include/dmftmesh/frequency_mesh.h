#pragma once
// The frequency meshes on which every frequency-resolved quantity of the
// correlated-electron code lives: the linear Matsubara mesh, the (linear or
// logarithmic) Matsubara mesh with summation weights, the real-axis mesh with
// integration weights, and the current grid chosen from the last two.  All
// frequencies are energies in Rydberg; every array is indexed from 0.

#include <complex>
#include <vector>

namespace dmftmesh {

using cplx = std::complex<double>;

inline constexpr int GRID_REAL = 1;
inline constexpr int GRID_IMAG = 2;
inline constexpr int DIST_LINEAR = 0;
inline constexpr int DIST_LOG = 1;

struct MeshSettings {
    int nmsb = 10;      // upper index of the Matsubara mesh
    int nmsl = 1024;    // upper index of the linear Matsubara mesh
    int nomg = 50;      // upper index of the real-axis mesh
    double temp = 0.0;  // temperature as an energy
    double obnd = 1.0;  // dense part of each logarithmic mesh
    double wmin = -2.0, wmax = 2.0;
    int dist = DIST_LINEAR;
    int grid = GRID_IMAG;
};

struct FrequencyMeshes {
    std::vector<double> wmsl;                 // (2n+1) pi T
    std::vector<double> wmsb, jmsb, smsb;     // Matsubara mesh, dw/dt, sum weights
    std::vector<double> womg, jomg, somg;     // real mesh, dw/dt, integration weights
    std::vector<cplx> zfrq;                   // current grid
    std::vector<double> sfrq, jfrq;
    int nfrq = 0;                             // upper index of the current grid
    int ifrq0 = 0;                            // current-grid point nearest zero
};

// HUB_MSBMESH: builds every mesh from the settings.  Stops the run with
// "<MSBMESH>:: NOMG MUST BE EVEN" and the two "Grid failure" texts; a zero
// temperature with logarithmic meshes only prints a note.
void HUB_MSBMESH(const MeshSettings& settings, FrequencyMeshes& meshes);

// The index of the current-grid point of smallest modulus, as the mesh
// builder finds it (0 for fewer than two points).
int nearest_zero_index(const std::vector<cplx>& zfrq);

// Composite Simpson weights over nodes 0..n with step h (trapezoid on the
// last interval when n is odd); n = 0 gives one zero weight.
std::vector<double> simpson_weights(int n, double h);

}  // namespace dmftmesh
