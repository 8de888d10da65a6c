#pragma once
// The exchange-correlation potential (mode 1) or energy per electron (mode 2)
// of the full sphere densities, added to V_MT.  At every radial point the
// density is synthesised on a product mesh of directions (Gauss-Legendre in
// cos θ, equal steps in φ), the spin-density matrix is reduced to two local
// spin densities along the local magnetisation, the functional is evaluated
// and the spin-matrix result is projected back onto i^l Y_lm.

#include "density/representation.h"
#include "engine/memory_book.h"
#include "harmonics/gaunt.h"
#include "scfsetup/radial_meshes.h"

#include <functional>
#include <memory>
#include <vector>

namespace potential {

// The direction meshes of the sites and their harmonics: they depend on the
// l cut and the allowed components alone, so a run keeps them between its
// potentials and energies (made by make_sphere_xc_tables).
class SphereXcTables;
std::shared_ptr<SphereXcTables> make_sphere_xc_tables();

struct SphereXcInputs {
    const density::Layout* layout = nullptr;
    const density::SiteComponents* comps = nullptr;
    const scfsetup::RadialMeshes* meshes = nullptr;
    const harmonics::GauntTable* gaunt = nullptr;  // needed with gradient corrections, l up to LMAXV
    std::vector<double> ZNUC, SMT;                 // per sort
    int ILDA = 4, IGGA = 0, LSD = 1;
    engine::MemoryBook* book = nullptr;
    std::function<void()> check_abort;  // the run's abort poll, once on entry (may be empty)
    std::shared_ptr<SphereXcTables> tables;  // kept between calls; empty: made for each call
};

// The angular product mesh of n cos θ nodes and n φ values: unit vectors and
// weights (summing to 4π).
struct AngularMesh {
    std::vector<std::array<double, 3>> dir;
    std::vector<double> weight;
};
AngularMesh angular_mesh(int n);

void VEXCH(const SphereXcInputs& in, const density::DensityArrays& d, density::PotentialArrays& p, int mode);

}  // namespace potential
