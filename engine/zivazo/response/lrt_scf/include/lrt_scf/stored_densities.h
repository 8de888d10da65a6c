#pragma once
// Starting first-order densities of a phonon matrix-element run taken from
// stored q-points: each corner of the q-point tetrahedron that holds the
// run's q reads the stored records of the perturbations the corner's
// operation couples to the requested one, rotates them with that operation,
// and the corners are summed with their interpolation weights.  The sphere
// part lives on the DROFILEs (INTFILES, LRT_INTDRO), the interstitial part
// on the DPSFILEs (DRO_INSFILES, LRT_INTDPS).
//
// A stored file is named stem + point number (padded to the digits of the
// number of stored points, else plain) + "m", "z" or "p" + the perturbation
// in two digits; the whole stem is used.  A file missing under both names
// stops the run naming the file and the corner: a corner without one of its
// polarisations would give a wrong starting density.

#include "lrt_scf/first_order.h"

#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "responsesums/little_group.h"
#include "scfsetup/plane_waves.h"
#include "tetrahedra/point_location.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lrt_scf {

struct StoredPoints {
    std::vector<lattice::Vec3> q;  // stored q-points 1..NQ at 0..NQ−1, units of 2π/a
    std::filesystem::path folder;  // where their files lie
    std::string dro_stem = "dro", dps_stem = "dps";
    std::array<int, 3> ncdiv{0, 0, 0};  // PNTFILE ncdiv(:): the stored (coarse) mesh
};

// An operation of the q-point mesh tables.
struct MeshOperation {
    std::vector<cplx> rot;                           // l-blocked rotation of the complex harmonics
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};  // U(s, t) by columns
    std::vector<int> image;                          // per atom (from 1): its image atom
    std::vector<lattice::Vec3> shift;                // Y(a, v) per atom, units of a
    lattice::Vec3 trans{};                           // t(v), units of a
};

struct StoredInputs {
    StoredPoints points;
    std::function<const MeshOperation&(int v)> operation;
    std::function<double(int my, int iptb, int my1, int iptb1)> coupling;
    // The corners of the tetrahedron holding a q (TTR_INTPNT on the q-point
    // mesh): c1 the stored point (0 none), c2 the operation, w the weights.
    std::function<tetrahedra::PointInMesh(const lattice::Vec3& q)> locate;
};

// The file name of the stored point `point` (from 1) for (my1, iptb1).
std::string stored_name(const std::string& stem, int point, int nq, int my1, int iptb1, bool padded);
// The existing stored file, or the stop (naming the file and the corner).
std::filesystem::path stored_file(const char* kind, const std::string& stem, const StoredPoints& points, int point,
                                  int my1, int iptb1, int my, int iptb);

// The interstitial record of one corner: parts D, T, G (0..NPLW, spin,
// channel), contiguous.
struct InterstitialRecord {
    std::array<std::vector<cplx>, 3> part;
};

// DRO_INSFILES: the corner (point, operation v) for pair (my, iptb).  With
// `relabel` D (Cartesian, units of 2π/a) the waves are counted from S Q + D:
// target wave G takes the rotated record's wave G + D, and a wave whose
// source lies outside the list takes nothing.
InterstitialRecord DRO_INSFILES(int my, int iptb, int point, int v, const StoredInputs& in,
                                const lrt_chi::PlaneWaveSizes& sizes, const scfsetup::PlaneWaves& pw,
                                const lattice::Mat3& translations, const lattice::Vec3& relabel = {});

// LRT_INTDPS: the sum of the corners of q, each with its weight as the mesh
// gives it (a corner without a point, or with a weight of at most 1e-7, is
// left out and the others are not renormalised).  Each corner's waves are
// counted about the run's q: where the mesh node is the rotated stored
// point plus a reciprocal-lattice vector (or q was folded into the mesh's
// period), the corner is relabelled by that vector.
InterstitialRecord LRT_INTDPS(int my, int iptb, const lattice::Vec3& q, const StoredInputs& in,
                              const lrt_chi::PlaneWaveSizes& sizes, const scfsetup::PlaneWaves& pw,
                              const lattice::Mat3& translations);

// The sphere record of one corner in the DROFILE's layout: parts D, T, G
// of the radial functions and local matrices, and the pair's
// polarizability values.
struct SphereRecord {
    std::array<std::vector<cplx>, 3> radial, local;
    std::vector<cplx> plz;
    // The sum of two or more corners came out below the smallest of them
    // (part D): the corners cancel, so the start lies outside their range.
    bool below_corners = false;
};

// INTFILES: the corner (point, operation v) for pair (my, iptb).  The
// polarizability values take conj(κ) and the phase of the last atom, as the
// stored records of the earlier runs were made.
SphereRecord INTFILES(int my, int iptb, int point, int v, const StoredInputs& in, const lrt_chi::SphereSizes& sizes);

// Why a start interpolated at q may lie far from the point's own: a corner
// at Gamma (its stored response is a rigid shift, zero), a corner with no
// stored point (its share is dropped), or a sum below its corners
// (`below_corners`).  The lines of a warning naming ncdiv and the corners;
// empty when q is a node of the mesh or nothing speaks against the start.
std::vector<std::string> interpolation_doubts(const StoredInputs& in, const lattice::Vec3& q, bool below_corners);

// LRT_INTDRO: the weighted sum of the corners of q, as LRT_INTDPS.
SphereRecord LRT_INTDRO(int my, int iptb, const lattice::Vec3& q, const StoredInputs& in, const lrt_chi::SphereSizes& sizes);

// The records into the handlers' buffers: all three parts over the ranges
// of the sizes (and the pair's polarizability values), so that a write of
// part D puts the interpolated start density on the file.
void put_record(const SphereRecord& r, const lrt_chi::SphereSizes& sizes, lrt_chi::DroLayout& d);
void put_record(const InterstitialRecord& r, const lrt_chi::PlaneWaveSizes& sizes, int nplw, lrt_chi::DpsLayout& d);

}  // namespace lrt_scf
