#pragma once
// The perturbations of a magnon run at one wave vector q: magnetic fields
// that vary as the plane waves exp(i (q + G).r), each with the polarization
// components -1, 0, 1 and 2 (the last one counted as coupled between all
// plane waves).  PLWPTB picks the plane waves q + G inside a cutoff sphere
// and tabulates how the little group of q permutes them (the same selection
// as the polarizability set of a phonon run, under its own texts);
// MAG_SYMPTB marks which (component, plane wave) pairs the symmetry couples
// and stops a run whose task selection gives coupled pairs different
// iteration limits.  Both do nothing for a local-orbital field (code / 10
// not 0).

#include "kmesh/group_ops.h"
#include "phonon_ptb/polarizability_set.h"
#include "supercond/linear_response_settings.h"

#include <vector>

namespace supercond {

struct MagnonPerturbations {
    std::vector<lattice::Vec3> V;  // perturbation n (from 1) at n - 1: q + G, units 2 pi / a
    std::vector<int> P;            // the plane-wave number of its G
    int nl = 0;                    // operations of the little group of q
    std::vector<int> ROT;          // (k, n), k fastest: the perturbation operation k carries n onto
    int rot(int k, int n) const { return ROT[static_cast<std::size_t>((k - 1) + nl * (n - 1))]; }
};

// PLWPTB: the cutoff is the radius of shell ptbmax - 1 of the point group's
// stars of non-zero G (|q| for ptbmax <= 1, or when there are fewer stars),
// plus 1e-10.  `in` carries q, the plane waves, the crystal's operations
// and the little group of q; its shell and capacity fields are taken from
// `lrt` ("ptbmax", and NPTBMEM = the perturbation count the LRTFILE reader
// sized the tables with).  lrt.nptb becomes the number of plane waves
// found.  Stops: "<PLWPTB>: IPTB.GT.NPTBMEM" for too many, "<PLWPTB>: WRONG
// VECTOR", "<PLWPTB>:: ERROR IN IPLWR" and "<PLWPTB>:: ERROR IN ROTATING
// G-VECTORS" for a rotation leaving the set, and the star search's PLWCRD
// stops.  A run without plane waves (in.pw null) has no perturbation.
void PLWPTB(phonon_ptb::PlaneWaveCoordinatesInput in, LinearResponseSettings& lrt, MagnonPerturbations& t);

// MAG_SYMPTB: lrt.pair_table (the coupling table CP(i, n, j, m) at
// iter.at(i, n) + N iter.at(j, m), N = 4 NPTBMEM) filled for the first nptb
// perturbations.  Spinor orbitals (norbs 2) couple (i, n) and (j, m) when
// an operation of the little group (its l = 1 rotation block in
// `little_group`, one per ROT row) carries n onto m and the (i, j) element
// of its block in the polarization basis (mylabel "mnp": spherical; "xyz":
// Cartesian; "abc": the pols axes) is above 1e-10 in modulus; scalar
// orbitals (norbs 1) couple (i, n) with (i, m) alone.  Lists the Y/N
// pattern of every pair of plane waves; every coupled pair with different
// iteration limits, and every element unequal to its mirror, is reported
// on standard output, then the run stops with "stop in SYMPTB".  Another
// basis with spinor orbitals stops with "<MAG_SYMPTB> :: Wrong POLTASK".
void MAG_SYMPTB(const lattice::Vec3& q, const MagnonPerturbations& t, const kmesh::GroupOps& little_group, int norbs,
                LinearResponseSettings& lrt);

}  // namespace supercond
