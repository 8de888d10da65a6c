#pragma once
// LRT_EXTPOT: the applied field of a magnon perturbation, one plane wave of
// vector K per perturbation, added to the freshly cleared first-order
// potential of the pair so that the DelPot step yields applied plus induced
// potential.  Channel 0 holds the spin-diagonal potential, channel 1 (two
// channels) the spin-off-diagonal one.

#include "lrt_scf/first_order.h"

#include "harmonics/gaunt.h"
#include "scfsetup/plane_waves.h"

#include <array>
#include <functional>
#include <vector>

namespace lrt_scf {

// The "pfield" codes: plane-wave fields 1..3, correlated-state fields 4..6;
// the local-orbital codes 11..13 do not act here.
enum FieldCode : int { kPlwave0 = 1, kPlwave1 = 2, kPlwave2 = 3, kCstate0 = 4, kCstate1 = 5, kCstate2 = 6 };

struct AppliedField {
    int pfield = kPlwave0;
    lattice::Vec3 k{};                 // the perturbation's vector, units of 2π/a
    int k_index = -1;                  // its plane-wave index (the "plwave1" interstitial term)
    std::array<cplx, 3> e{};           // e_m, e_0, e_p of the pair's polarisation
    std::array<double, 4> scale{};     // "scale" of MY = −1, 0, 1, 2
    double scale_of(int my) const { return scale[static_cast<std::size_t>(my + 1)]; }
};

// The ground state the "plwave1" and "plwave2" fields act through: the
// spin-up and spin-down sphere potentials (block 0) under their
// symmetry-allowed components, the interstitial potentials, the plane waves
// with their integer vectors and the Gaunt table.
struct GroundSplitting {
    const density::SphereField* v_mt = nullptr;
    const density::SiteComponents* comps = nullptr;
    const density::PlaneWaveField* v_pw = nullptr;
    const scfsetup::PlaneWaves* pw = nullptr;
    const harmonics::GauntTable* gaunt = nullptr;
};

// The correlated shells and the pair's first-order local potential
// matrices: element (m, m′), m, m′ = −l..l, of the l block of (atom, spin,
// channel); "bmas" and "eloc" are the ground-state local matrices
// (channel 0) of the HUBFILE.
struct CorrelatedField {
    std::vector<int> atoms;                 // 0-based
    std::vector<std::vector<int>> lvalues;  // per listed atom
    std::function<cplx&(int atom, int spin, int channel, int l, int m, int mp)> dv;
    std::function<cplx(int atom, int spin, int l, int m, int mp)> bmas, eloc;
};

void LRT_EXTPOT(int my, int iptb, const lattice::Vec3& q, const ResponseGeometry& geo, const AppliedField& field,
                const GroundSplitting* ground, const CorrelatedField* correlated, FirstOrderFields& f);

}  // namespace lrt_scf
