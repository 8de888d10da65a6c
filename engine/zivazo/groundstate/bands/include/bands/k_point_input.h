#pragma once
// What the band problem of a k-point takes over from the parameter stage:
// the basis tables IORB and LBASIS of a panel, the Hamiltonian and overlap
// of the k-point (HMAT, OMAT from the stage's HAMK, OVLK) and the structure
// constants that expand the tails at every site (SKV from SK, SKB from
// SKDOT).

#include "bands/band_arrays.h"
#include "bands/lmto_bands.h"

namespace potpar {
struct OrbitalSetup;
struct BasisPositions;
struct KMatrices;
struct StructureConstants;
}  // namespace potpar

namespace bands {

// IORB and LBASIS of panel ipan (from 1): the rows the stage gave each basis
// orbital, counted from 1, and the basis flags of every atom.
PanelBasis panel_basis(const potpar::OrbitalSetup& setup, const potpar::BasisPositions& positions, int ipan);

// HMAT and OMAT of the panel from the stage's matrices.  Matrices of another
// order than NSPIN·NBAND(ipan) stop the run: the solver would read a
// different basis than the one the coefficients are unpacked with.
void load_k_matrices(const potpar::KMatrices& m, int ipan, BandPassArrays& a);
// The same without copying: m's buffers are swapped with HMAT and OMAT, m
// is left with matrices of the same order and unspecified contents.
void load_k_matrices(potpar::KMatrices&& m, int ipan, BandPassArrays& a);

// SKV(l'm', atom', lm, atom, ikap) of the k-point from the stage's structure
// constants SK, and SKB, their energy derivatives (rows up to the basis
// l + 1), from SKDOT: the sphere force terms take the gradient of the
// energy-derivative tails where the envelopes' overlap enters.  The stage
// holds both with indices from 0.
void load_structure_constants(const potpar::StructureConstants& s, BandPassArrays& a);
// A point's matrices and structure constants into arrays of its own, laid
// out as the two calls above lay them out in the band arrays (skv and skb
// shaped as SKV and SKB); the order is checked against `a`, which is only
// read.  m is left with unspecified contents.
void load_point_arrays(potpar::KMatrices&& m, const potpar::StructureConstants& s, int ipan, const BandPassArrays& a,
                       std::vector<cplx>& hmat, std::vector<cplx>& omat, BandArray<cplx>& skv, BandArray<cplx>& skb);

}  // namespace bands
