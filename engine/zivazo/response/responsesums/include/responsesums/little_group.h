#pragma once
// Symmetrisation of response records over the little group of q: one
// operation at a time, the record of the perturbation the operation carries
// onto the target is rotated and added, with its phases and the spin
// rotation, so that the sum over the group divided by its order is the
// symmetrised record.  The same two pieces serve the induced densities of
// the phonon perturbations and the polarizability records of the plane
// waves: the sphere part (radial components per harmonic and l-blocked
// local matrices, atom by image atom) and the interstitial part (plane
// waves by rotated plane wave).
//
// Spin channels: channel 1 pairs spin s with itself, channel 2 with
// nspin + 1 - s; a channel-2 value carries the density-side pair factor
// (+sqrt 2 for (1, 2), -sqrt 2 for (2, 1)), which is divided out of the
// source and put on the target.

#include "lrt_chi/drofile.h"
#include "scfsetup/plane_waves.h"

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace responsesums {

using cplx = std::complex<double>;

// What one group element does.
struct LittleGroupOp {
    std::span<const cplx> rot;       // l-blocked Wigner blocks of its rotation (complex harmonics)
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};  // U(s, s') by columns; the identity without spin-orbit coupling
    std::vector<int> image;          // per target atom (from 1): the source atom it is taken from
    std::vector<cplx> atom_factor;   // per target atom: the phase (and any scalar) of its term
    std::array<double, 3> shift{};   // plane-wave phase exp(-2 pi i G.shift), units of a
    cplx factor{1.0, 0.0};           // scalar of the interstitial term
    cplx spin(int s, int sp) const { return uspin[static_cast<std::size_t>((s - 1) + 2 * (sp - 1))]; }
};

// Sphere record: radial (0..nradmax, L 1..nlmv, atom, spin, channel) and
// local matrices (l-blocked element, atom, spin, channel).
struct SphereRecordShape {
    int natom = 0, nspin = 1, norbs = 1;
    int nradmax = 0, nlmv = 1, nloc = 1;
    std::vector<int> atom_sort;     // per atom
    std::vector<int> lmaxv, lmaxb, nrad;  // per sort; lmax < 0: none

    int sort(int a) const { return atom_sort[static_cast<std::size_t>(a - 1)]; }
    std::size_t radial_size() const {
        return static_cast<std::size_t>(nradmax + 1) * static_cast<std::size_t>(nlmv * natom * nspin * norbs);
    }
    std::size_t local_size() const { return static_cast<std::size_t>(nloc) * static_cast<std::size_t>(natom * nspin * norbs); }
    std::size_t radial(int r, int L, int a, int s, int c) const {
        return static_cast<std::size_t>(r) +
               static_cast<std::size_t>(nradmax + 1) *
                   static_cast<std::size_t>((L - 1) + nlmv * ((a - 1) + natom * ((s - 1) + nspin * (c - 1))));
    }
    std::size_t local(int e, int a, int s, int c) const {
        return static_cast<std::size_t>(e) + static_cast<std::size_t>(nloc) * static_cast<std::size_t>((a - 1) + natom * ((s - 1) + nspin * (c - 1)));
    }
};

// The shape of the sphere records of a response file's sizes.
SphereRecordShape sphere_record_shape(const lrt_chi::SphereSizes& sizes);

// Adds the rotated source record (radial, local) to the sums (radial, local).
// A source atom of another sort than its target stops the run naming
// `routine` ("<routine>:: ERROR IN IP-ARRAY").
void add_rotated_sphere(const SphereRecordShape& s, const LittleGroupOp& op, std::span<const cplx> src_radial,
                        std::span<const cplx> src_local, std::span<cplx> sum_radial, std::span<cplx> sum_local,
                        const std::string& routine);
// The same for every operation of `ops` on the one source, each in turn:
// the sums come out as those of add_rotated_sphere called once per
// operation in that order, to the last bit.
void add_rotated_spheres(const SphereRecordShape& s, std::span<const LittleGroupOp> ops, std::span<const cplx> src_radial,
                         std::span<const cplx> src_local, std::span<cplx> sum_radial, std::span<cplx> sum_local,
                         const std::string& routine);

// The plane waves and the lattice whose integer coordinates index them.
struct PlaneWaveLattice {
    const scfsetup::PlaneWaves* pw = nullptr;
    std::array<std::array<double, 3>, 3> t{};  // primitive translations (Cartesian, units of a)
};

// Adds the rotated source (0..nplw, spin, channel) to sum.  A rotated plane
// wave with non-integer coordinates stops with "<routine>: WRONG VECTOR";
// one outside the plane-wave list (or its index box) with
// "<routine>:: ERROR IN IPLWR", both naming the vector.
// `rotated`, when given, holds the index of the image of every wave
// (rotated_waves of the same lattice and rotation) instead of working it
// out again; an entry of -1 there is a wave whose image lies outside the
// list, and that wave takes nothing.
void add_rotated_interstitial(const PlaneWaveLattice& lat, const LittleGroupOp& op, int nspin, int norbs,
                              std::span<const cplx> src, std::span<cplx> sum, const std::string& routine,
                              std::span<const int> rotated = {});

// The index in the plane-wave list of the rotated wave R G_n of every
// wave n = 0..NPLW, with the stops of add_rotated_interstitial.
std::vector<int> rotated_waves(const PlaneWaveLattice& lat, std::span<const cplx> rot, const std::string& routine);

// The polarizability records of every plane-wave perturbation, averaged over
// the group of q.  element(e) gives operation e's rotation, spin rotation,
// atom map (ip: target atom -> source atom), atom shifts and translation;
// iplwr(e, ipl) the perturbation operation e carries onto ipl (from 1).
struct GroupElement {
    std::span<const cplx> rot;
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};
    std::vector<int> ip;                            // per atom
    std::vector<std::array<double, 3>> atshift;     // per atom, units of a
    std::array<double, 3> trans{};                  // units of a
};
struct PolarizabilityGroup {
    std::vector<GroupElement> elements;  // the group of q, identity included
    std::vector<int> iplwr;              // (e, ipl), e fastest
    std::vector<std::array<double, 3>> plzvec;  // q + G per perturbation, units 2 pi / a
    std::array<double, 3> q{};
    int source(int e, int ipl) const {
        return iplwr[static_cast<std::size_t>((e - 1) + static_cast<int>(elements.size()) * (ipl - 1))];
    }
};

// PLZSYM: radial[ipl - 1], local[ipl - 1] are replaced by their averages.
void PLZSYM(const SphereRecordShape& s, const PolarizabilityGroup& g, std::vector<std::vector<cplx>>& radial,
            std::vector<std::vector<cplx>>& local);
// PLSSYM: records[ipl - 1] (0..nplw, spin, channel) replaced by their averages.
void PLSSYM(const PlaneWaveLattice& lat, int nspin, int norbs, const PolarizabilityGroup& g,
            std::vector<std::vector<cplx>>& records);

}  // namespace responsesums
