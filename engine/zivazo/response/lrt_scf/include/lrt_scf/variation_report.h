#pragma once
// LRT_PRTVAR: the report that closes the DelPot step of one pair: the
// first-order potential and density at every sphere boundary from the
// sphere and from the plane-wave side (soft, and total with the moving
// sphere of a phonon), the sphere charges, and the totals (induced dipole
// and magnetic moments, charges of the spheres, the interstitial and the
// cell).  It keeps each pair's low-l sphere moments and polarizability-set
// charges for the screened-charge check and the density update.

#include "lrt_scf/first_order.h"
#include "lrt_scf/spherical_potential.h"

#include "scfsetup/step_function.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lrt_scf {

struct VariationInputs {
    const ResponseGeometry* geo = nullptr;
    const CoulombState* coulomb = nullptr;        // the pair's moments (LRT_PLWSPH)
    const SphericalResponse* spherical = nullptr; // the pair's boundary values (DELVZERO)
    std::vector<std::string> sort_name;           // per sort
    std::vector<int> iplz;                        // plane waves of the polarizability set
    char letter = 'v';                            // the polarisation's letter
    // The phonon scheme's ground state: plane-wave density and potential,
    // sphere density and potential under their allowed components, the spheres.
    const density::PlaneWaveField* rho0_pw = nullptr;
    const density::PlaneWaveField* v0_pw = nullptr;
    const density::SphereField* rho0_mt = nullptr;
    const density::SphereField* v0_mt = nullptr;
    const density::SiteComponents* comps = nullptr;
    const scfsetup::SphereSet* spheres = nullptr;
};

// PTBSPH (lm, atom, spin, channel) and PTBPLZ (j, spin, channel) of every pair.
struct VariationStores {
    std::map<std::pair<int, int>, std::vector<cplx>> sphere, plz;
};

// The first line of a pair's report by scheme (without the leading blank):
// iptb is the displaced atom (from 1) of a phonon or the perturbation of a
// magnon; the letter is the polarisation's.
std::string pair_header(int iptb, const ResponseGeometry& geo, const std::vector<std::string>& sort_name, char letter);

// ipol, iatom: the pair (iatom from 1: the displaced atom, or the magnon
// perturbation).
void LRT_PRTVAR(int ipol, int iatom, const lattice::Vec3& q, const VariationInputs& in, const FirstOrderFields& f,
                VariationStores& stores);

}  // namespace lrt_scf
