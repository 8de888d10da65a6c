#pragma once
// PLZ_DIELEC: the polarizability matrix over the polarizability set.  Column
// i is the density that the plane-wave perturbation of member i induces,
// row j its component along q + G_j, taken from a smooth pseudo-density: the
// interstitial plane-wave coefficients plus, inside each sphere, Gaussian
// pseudo-charges that carry the difference between the true multipole
// moments of the sphere density and those of the plane-wave density
// continued into the sphere.  The matrix thus gives the right Coulomb
// response outside the spheres.  A second matrix, the direct projection of
// the density on the plane waves (the interstitial part through the step
// function, the sphere part through its moments), is only checked for
// hermiticity and its faulty elements are reported.  A positive static
// polarizability of a lone member (a negative Debye constant), or a zero q
// in the band-mode scheme, turns the screening off.

#include "phonon_ptb/polarizability_set.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "scfsetup/step_function.h"

#include <filesystem>

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace phonon_ptb {

using cplx = std::complex<double>;

struct PolarizabilitySort {
    double smt = 0.0;            // sphere radius S
    int lmaxv = 0;               // highest l of the density
    int nrad = 0;                // radial points 0..nrad
    double hmesh = 0.0;          // step of the logarithmic mesh
    std::vector<double> r;       // radius at each point
    std::vector<double> rwgt;    // 4 pi r^2 dr/dx at each point
    std::vector<double> eta;     // Gaussian width of the pseudo-charge of each l (0..lmaxv)
};

// One member's induced density, as the polarizability files hold it:
// sphere(n, lm, atom, spin, o), n = 0..nradmax and lm = l^2 + l + m + 1
// up to nlmv, and plane waves(g, spin, o), g = 0..nplw, first index fastest.
struct InducedDensity {
    std::vector<cplx> sphere, plane;
};

struct PolarizabilityMatrixInput {
    int lplz = 1;
    int lrtscheme = 0;              // 2: the band-mode response (a zero q turns screening off)
    const PolarizabilitySet* set = nullptr;
    int nplzmem = 30;
    lattice::Vec3 q{};              // units 2 pi / a
    int nspin = 1, norbs = 1;
    std::vector<int> atom_sort;     // per atom (from 1): its sort (from 1)
    std::vector<lattice::Vec3> tau; // per atom, units of a
    std::vector<PolarizabilitySort> sorts;
    int nradmax = 0, nlmv = 1;
    const scfsetup::PlaneWaves* pw = nullptr;  // nullptr: no plane waves
    const scfsetup::SphereSet* step = nullptr; // the spheres' step function (needed with plane waves)
    double volume = 0.0, alat = 1.0;
    std::function<void(int member, InducedDensity&)> read;  // PLZFILES and PLSFILES, "R"
};

// Fills plzmat (nplzmem, nplzmem, nspin) column by column; may set lplz to 0.
void PLZ_DIELEC(const PolarizabilityMatrixInput& in, int& lplz, std::vector<cplx>& plzmat);

// The members as the polarizability step left them: member i's PLZFILE
// plzfile[i - 1] (written for the vector qgplz[i - 1]) and PLSFILE
// plsfile[i - 1], read with their handlers into the layout above (nlmv
// harmonics).  A missing or foreign file stops in the handler, naming it.
std::function<void(int, InducedDensity&)> polarizability_file_reader(
    lrt_chi::SphereSizes spheres, lrt_chi::PlaneWaveSizes waves, std::vector<std::filesystem::path> plzfile,
    std::vector<std::filesystem::path> plsfile, std::vector<lattice::Vec3> qgplz, int nlmv);

}  // namespace phonon_ptb
