#pragma once
// The starting density of a run without SCFFILE: the superposition of the
// free-atom densities (files "den." + element) expanded in harmonics inside
// the muffin-tin spheres, checked and renormalised to the charge of the cell.
// The interstitial part and the writing of the density file belong to the
// density subsystem and are passed in as callbacks.

#include "engine/memory_book.h"
#include <complex>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "atomdata/library_mesh.h"
#include "lattice/vec3.h"

namespace lattice {

using cplx = std::complex<double>;

inline constexpr int NRLIB = atomdata::LIBRARY_POINTS;

// The atomic-library mesh: RLIB(0) = 0, RLIB(j) = 60 exp((j - 421)/32).
double rlib(int j);

struct DensitySort {
    double ZNUC = 0.0;
    double SMT = 0.0, SASA = 0.0;  // atomic units
    int LMAXV = 0;
    std::string label;             // 10 characters
    std::vector<double> R;         // muffin-tin mesh, points 0..NRAD
    double RSTEP = 0.0;            // step of that mesh in its variable x
    // dr/dx at each point; empty for the plain logarithmic mesh x = ln r,
    // where dr/dx = r.
    std::vector<double> DRDX;
};

struct StartingDensityInput {
    double PAR = 1.0;
    Mat3 A{};
    std::vector<Vec3> TAU;
    std::vector<int> IS;           // sort of each atom, from 1
    std::vector<DensitySort> sorts;
    int NSPIN = 1;
    // Harmonics allowed in each atom's sphere density: LMINDEX[a][L] is the
    // position (from 1) of harmonic L = l^2 + l + m in the atom's list, 0
    // when the harmonic is not allowed.
    std::vector<std::vector<int>> LMINDEX;
    std::vector<std::vector<double>> RHOAT;  // per sort, 0..NRLIB
    engine::MemoryBook* memory = nullptr;    // the run's book of large arrays (may be null)
};

// RHOMT[a][k][j]: harmonic k (from 0) of atom a on its muffin-tin mesh, per
// spin channel (the density divided by NSPIN).
struct SphereDensity {
    std::vector<std::vector<std::vector<cplx>>> RHOMT;
};

SphereDensity MAKESCF_MTS(const StartingDensityInput& in);

struct MakeScfInput {
    int METHOD = 1;                          // asa 1, plw 2, imp 3, ftb 4
    std::string inpinfo, project, scs_identifier = "scs";
    std::filesystem::path atomic_prefix;     // atomic-data directory + "den."
    int LRWF = 2;
    StartingDensityInput density;
    // Fills the interstitial part and returns its charge (plane-wave runs).
    std::function<double(const std::vector<std::vector<double>>& rhoat)> interstitial;
    // Scales the interstitial part by t (plane-wave runs).
    std::function<void(double t)> scale_interstitial;
    // Writes the density file at the given path.
    std::function<void(const std::filesystem::path&, const SphereDensity&)> write;
};

struct MakeScfResult {
    bool DENSITY_MADE = false;
    std::filesystem::path SCFFILE_PATH;
    int LRWF = 2;
    double renormalisation = 1.0;
};

MakeScfResult MAKESCF(MakeScfInput in);

}  // namespace lattice
