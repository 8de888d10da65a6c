#pragma once
// CHI_SPFLAM: the spin-fluctuation lambdas of the flex mode.  For every
// q-point of the run's range and every frequency of the chi mesh it reads
// the stored pairing matrices spfl and the interaction wint, projects the
// fluctuation part W - U and the bare Coulomb vertex U of the correlated
// shells on pairs of symmetry harmonics,
//   A1(s1 s2 s3 s4, p) = sum spfl(P2, P1, p) wint(P1, P2),
//   A2(s1 s2 s3 s4, p) = sum spfl(P2, P1, p) G(P1, P2),
// P1 = (m1 m2; s1 s2), P2 = (m3 m4; s3 s4), G the antisymmetrised
// Coulomb vertex of the shell, and prints them in the five spin channels
//   Eff = (a_1 + a_7 + a_10 + a_16) / 2, T = (a_1 + a_16) / 2,
//   S_0 = a_4 + a_13 - (a_1 + a_16) / 2
// (a_n the spin component n = s1 + 2 s2 + 4 s3 + 8 s4 - 14).  The
// projections summed over q (weights of the q mesh) and frequency are
// averaged over the crystal's group, spins by the spin rotation and
// harmonics by their rotation, and printed normalised by the harmonic's
// norm, with the partial-state sums of every sort.
//
// One spin: the lines of a (q, frequency) carry the spin-summed component
// c as Eff = c, T = c/2, S_0 = -c/2; the averaged sums follow the same
// rule (the average turns the orbitals and harmonics only, and the halved
// component stands for the four spin-diagonal ones).

#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_makchi.h"
#include "susceptibility/chi_record_files.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace harmonics {
struct GauntTable;
}

namespace susceptibility {

struct SpflamInput {
    int iqmin = 0, iqmax = 0;
    std::vector<Vec3> qpt;      // Cartesian q-point iq at iq - 1
    std::vector<double> qwgt;   // its weight at iq - 1
    std::vector<double> wmesh;  // the chi frequencies 0..nomgchi (Ry)
    // Harmonic rotation table (0:nlbkw, 48) of the pairing harmonics, as
    // LIB_TBTRANSCUB makes it for the run's harmonics kind.
    std::span<const cplx> harmonics;
    // Norms of the symmetry harmonics 0..(lwave+1)^2; zero (or missing)
    // before the first band pass: the projections print unnormalised.
    std::vector<double> harmnorm;
    std::vector<int> sort_of;             // sort (1..nsort) of each atom
    std::vector<std::string> sort_names;  // per sort
    std::vector<int> sort_natom;          // atoms of each sort
    std::vector<int> sort_lmaxb;          // basis lmax of each sort
    // Slater integrals F^0, F^2, ... of the correlated shell (atom, l).
    std::function<const std::vector<double>&(int atom, int l)> slater;
    const harmonics::GauntTable* gaunt = nullptr;
};

// What the summary lines print, for the callers and the checks.
struct SpflamSums {
    int nlbkw = 0, lmax = 0, nsort = 0;
    // Averaged running sums R(a1, a2, a3, a4, p, k), spins 1..2 (a1 fastest),
    // p = 0..nlbkw, k = 1 (W - U), 2 (U).
    std::vector<cplx> R;
    // Averaged partial states PS(l, s, p), l = 0..lmax fastest.
    std::vector<cplx> PS;
    cplx r(int a1, int a2, int a3, int a4, int p, int k) const;
    cplx ps(int l, int s, int p) const;
};

// The spin channels Eff, T_m, T_z, T_p, S_0 of a 16-component projection.
std::array<cplx, 5> spflam_channels(std::span<const cplx, 16> a);

// Reads the records with CHI_SPFFILES and CHI_INTFILES (mode "R") into
// `arrays`, writes the text to `out`.  An empty group stops the run.
SpflamSums CHI_SPFLAM(const SpflamInput& in, ChiArrays& arrays, const ChiChannels& channels, const ChiGroup& group,
                      const ChiRecordFiles& files, std::ostream& out);

}  // namespace susceptibility
