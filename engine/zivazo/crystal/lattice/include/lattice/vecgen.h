#pragma once
// The lattice lists of the structure-constant sums: distinct connecting
// vectors between the atoms, real-space and reciprocal lattice vectors within
// the Ewald radii, the Ewald parameter and the lowest energy for which the
// Ewald method is used.

#include <complex>
#include <functional>
#include <vector>

#include "lattice/vec3.h"

namespace lattice {

// What VECGEN reads of the structure and the settings.  Lengths in lattice
// units, reciprocal vectors in 2 pi / PAR.
struct LatticeInput {
    double PAR = 1.0;
    Mat3 A{};                    // a1, a2, a3 as columns
    Mat3 B{};                    // b1, b2, b3 as columns
    std::vector<Vec3> TAU;       // atom positions
    std::vector<int> IS;         // sort of each atom, from 1
    std::vector<int> LMAXB, LMAXT, LMAXV;  // per sort, index sort - 1
    int NVECS = 500;             // STRFILE "nvecs"
    double EVALD = 1.0;          // STRFILE "evald"
    std::vector<int> NKAP;       // tail energies per panel
    std::vector<std::vector<Vec3>> XKP;  // k-points per panel
    std::function<void()> check_abort;   // polls the run's abort file (may be empty)

    int natom() const { return static_cast<int>(TAU.size()); }
};

struct LatticeLists {
    int NDVEC = 0;
    std::vector<Vec3> DVEC;
    std::vector<int> IDVEC;           // (NATOM, NATOM), 0-based index into DVEC, i fastest
    std::vector<int> LMXS, LMXD, LMXV, LMXN;
    std::vector<int> NLMS, NLMD, NLMV, NLMN;
    std::vector<Vec3> RVEC, GVEC, SVEC;
    double ETA = 0.0;                 // 1 / PAR
    double EMIN = 0.0;                // Ry
    double Rmax = 0.0, Gmax = 0.0, Smax = 0.0;
    double acc1 = 0.0, acc2 = 0.0, acc3 = 0.0;
    int RECLCON = 0;                  // CONFILE record length, 4-byte units
    int RECLMAD = 0;                  // Madelung record length, 4-byte units
    int natom = 0;

    int idvec(int i, int j) const { return IDVEC[static_cast<std::size_t>(i + natom * j)]; }
};

// Builds the lists and prints the report on the engine's output.  A lost
// accuracy (any acc above 1e-7) is printed as the warning lines; the caller
// decides with `accuracy_lost` whether to go on (see raise_nvecs_until_accurate).
LatticeLists VECGEN(const LatticeInput& in);

bool accuracy_lost(const LatticeLists& lists);

// While the lists lose accuracy NVECS is doubled (up to `max_nvecs`) and
// the lists rebuilt; beyond that the lists are taken as they are, with
// VECGEN's warning.
LatticeLists VECGEN_ACCURATE(LatticeInput in, int max_nvecs = 64000);

}  // namespace lattice
