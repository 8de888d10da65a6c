#pragma once
// BND_FORCES: the forces on the atoms assembled from the derivative terms of
// the Energy step, in their three formulations and the Hellmann-Feynman
// variant, with their sum rules and, with Pulay terms, the breakdown.

#include "bandmode/sphere_forces.h"

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace bandmode {

inline constexpr int FORCES_NONE = 0;
inline constexpr int FORCES_FULL = 1;
inline constexpr int FORCES_FAST = 2;

struct ForceInputs {
    int method = 2;      // 1 ASA: no forces
    int frcpul = FORCES_NONE;
    // The Energy step's terms and this step's multipole and muffin-tin-zero
    // terms, all (3, atom, 4).
    DerivativeArray ptn, cou, exc, hf, mlt, mtz;
    // The band pass's Pulay derivatives per panel and atom: the l = 1
    // components (m = -1, 0, 1) of the sphere part and of the interstitial
    // part, each summed over the spins.
    std::vector<std::vector<std::array<std::array<cplx, 3>, 2>>> pulay;
    std::vector<std::vector<double>> rhodot;  // per panel and atom, spin total
    std::vector<std::array<double, 3>> positions;
    std::vector<std::string> labels;  // per atom, the sort's 10-character label
    // The HUBFILE scheme word of a run whose DMFT step makes the density
    // (ima-, rat-, rea-, guz-dmft), empty otherwise.  The band pass's Pulay
    // terms weigh the window bands with the band pass's own occupations and
    // no term carries the self-energy on the moving shells, so such forces
    // are not the derivatives of the run's total energy: the block says so.
    std::string dmft_scheme;
};

// The warning lines of the force block of a run under `scheme` (a DMFT
// scheme word); what the block prints below its header.
std::string dmft_force_warning(const std::string& scheme);

// The four assembled derivative sums of every atom (slices 0..3 of the
// result are the formulations 1..4), after entries of modulus <= 1e-10 are
// set to zero in every term.
DerivativeArray assemble_forces(ForceInputs& in);

// Prints the force block (and the breakdown when the mode is not none) on
// `log`.  Nothing is printed for ASA.  Without Pulay terms (mode none) the
// core-relaxation term was not computed, so only the Hellmann-Feynman force
// is shown.
void BND_FORCES(ForceInputs& in, std::ostream& log);

}  // namespace bandmode
