#pragma once
// PLWCRD: the polarizability set of a perturbation with wave vector q, the
// plane waves q + G in which its long-range part is expanded, and how the
// operations of the group of q permute them.  The set holds every q + G no
// longer than a radius R: |q| for one shell ("plzshl" 1, so at q = 0 only
// G = 0 and on the zone boundary every G with |q + G| = |q|), the length of
// the first vector of the (n - 1)-th star of non-zero G for n shells, and no
// wave at all for 0.  The polarizability, dielectric-matrix and screening
// steps read the set.

#include "kmesh/group_ops.h"
#include "lattice/vec3.h"

#include <array>
#include <string_view>
#include <vector>

namespace scfsetup {
struct PlaneWaves;
}

namespace phonon_ptb {

struct PlaneWaveCoordinatesInput {
    lattice::Vec3 q{};                          // Cartesian, units 2 pi / a
    const scfsetup::PlaneWaves* pw = nullptr;   // nullptr: the run has no plane waves at all
    std::array<lattice::Vec3, 3> t{};           // primitive translations (units of a): G.t_r is G's r-th coordinate
    const kmesh::GroupOps* group = nullptr;     // the space group's operations, NGRP of them
    std::vector<int> igrpq;                     // the group of q: its operations' numbers in the space group (from 1)
    int lplz = 1;                               // "plzshl"
    int nplzmem = 30;                           // "plzmax"
};

struct PolarizabilitySet {
    int nplz = 0;
    std::vector<lattice::Vec3> qgplz;  // member k (from 1) at k - 1: q + G, units 2 pi / a
    std::vector<int> iplz;             // the plane-wave number of member k's G
    int ngrpq = 0;
    std::vector<int> iplwr;            // (s, k), s fastest: the member operation s carries member k onto
    int rotated(int s, int k) const {
        return iplwr[static_cast<std::size_t>((s - 1) + ngrpq * (k - 1))];
    }
};

// Fills `set` and prints the set and the first shells to the run log.  A
// rotated plane wave off the lattice stops with "<PLWCRD>: WRONG VECTOR",
// one outside the plane-wave list with "<PLWCRD>:: ERROR IN IPLWR", a set
// larger than nplzmem with "<PLWCRD>: IPLZ.GT.NPLZMEM" and a member whose
// image is not in the set with "<PLWCRD>:: ERROR IN ROTATING G-VECTORS".
void PLWCRD(const PlaneWaveCoordinatesInput& in, PolarizabilitySet& set);

// What the users of the one plane-wave selection (the polarizability set,
// the magnon perturbations) name differently.  The star search always
// stops naming PLWCRD; the selection and the rotation table name `routine`.
struct PlaneWaveSetTexts {
    std::string_view routine = "PLWCRD";
    std::string_view too_many = "<PLWCRD>: IPLZ.GT.NPLZMEM";
    std::string_view set_name = "polarizability set";
    std::string_view capacity_key = "plzmax", shell_key = "plzshl";
    std::string_view heading = "Reciprocal lattice, # of vectors:";
    bool no_shell_no_wave = true;  // shell setting 0: radius 0 (else |q| as for 1)
};

// The selection, rotation table and listing of PLWCRD for a run with plane
// waves (in.pw set), under the given texts.
void plane_wave_set(const PlaneWaveCoordinatesInput& in, const PlaneWaveSetTexts& texts, PolarizabilitySet& set);

}  // namespace phonon_ptb
