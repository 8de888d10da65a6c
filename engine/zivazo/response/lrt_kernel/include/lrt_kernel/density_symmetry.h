#pragma once
// The closing symmetrisations of a response pass's first-order density.
// The pass sums the density over the irreducible k-points only; the full
// density is the average of the accumulated one over the operations of the
// group of q.  Each operation's term is the record moved by the operation
// (atoms permuted, harmonics and plane waves rotated, spins rotated) as
// responsesums' little-group routines build it, so the band-mode, phonon and
// magnon forms share one rotation.
//
// Band mode (one perturbation): D = renfac / nopq * (sum over operations)
// + T, with T the source term of the response iteration.
//
// Magnon pass: every active perturbation is rebuilt from the perturbations
// symmetry couples to it, each operation weighted by a polarisation
// coefficient and a Bloch phase; all targets are built from the
// unsymmetrised densities.

#include "responsesums/little_group.h"

#include "harmonics/basis_matrices.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include <array>
#include <complex>
#include <span>
#include <string>
#include <vector>

namespace lrt_kernel {

using cplx = std::complex<double>;

// One operation of the group of q.
struct QOperation {
    std::span<const cplx> rot;                      // l-blocked rotation blocks (complex harmonics)
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};  // U(s, s') by columns
    std::vector<int> opatom;                        // per target atom (from 1): the atom carried onto it
    std::array<double, 3> optrans{};                // translation, units of a
};

struct BandModeSymmetry {
    std::vector<QOperation> ops;  // the NOPQ operations listed for q
    std::array<double, 3> q{};    // units of 2 pi / a; named when no operation is listed
    double renfac = 1.0;          // valence renormalisation of the density step
    // The plane-wave images of each operation (responsesums::rotated_waves
    // of its rotation), when the caller keeps them; worked out per call otherwise.
    const std::vector<std::vector<int>>* rotated_waves = nullptr;
};

// LRT_SYMDRO: radial (0..nradmax, L, atom, spin, channel) and local
// (l-blocked, atom, spin, channel) hold the accumulated sphere density on
// entry and the symmetrised density plus the source term (t_radial,
// t_local, same shapes) on return, over l <= lmaxv, r <= nrad and the
// blocks l <= lmaxb of every atom; other entries are left alone.  An empty
// operation list stops the run naming q.
void LRT_SYMDRO(const responsesums::SphereRecordShape& s, const BandModeSymmetry& g, std::vector<cplx>& radial,
                std::vector<cplx>& local, std::span<const cplx> t_radial, std::span<const cplx> t_local);

// LRT_SYMDPS: the same for the interstitial density (0..nplw, spin,
// channel).  A rotated plane wave off the reciprocal lattice stops with
// "<SYMDPS>: WRONG VECTOR", one outside the plane-wave list or its index
// box with "<SYMDPS>:: ERROR IN IPLWR".
void LRT_SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const BandModeSymmetry& g,
                std::vector<cplx>& dps, std::span<const cplx> t);

// The same through the perturbation's files, as the band-mode pass calls
// them: the accumulated density is read from the work file (DROFILE unit
// 33, DPSFILE unit 35, group D), the source term from the main file (32,
// 34, group T), and the result is written as group D of the work file
// (temporary file and rename) and left in the handler's arrays.
void LRT_SYMDRO(lrt_chi::DroFiles& dro, const lrt_chi::SphereSizes& sizes, const BandModeSymmetry& g);
void LRT_SYMDPS(lrt_chi::DpsFiles& dps, const responsesums::PlaneWaveLattice& lat, int nspin, int norbs,
                const BandModeSymmetry& g);

// Group `group` of a handler's arrays in the record layouts above (sphere:
// radial and local as the shape orders them; interstitial: 0..nplw, spin,
// channel), and back; values of another size stop the run.
void sphere_part(lrt_chi::DroLayout& d, char group, const responsesums::SphereRecordShape& s, std::vector<cplx>& radial,
                 std::vector<cplx>& local);
void set_sphere_part(lrt_chi::DroLayout& d, char group, const responsesums::SphereRecordShape& s,
                     std::span<const cplx> radial, std::span<const cplx> local);
void plane_wave_part(lrt_chi::DpsLayout& d, char group, int nplw, int nspin, int norbs, std::vector<cplx>& v);
void set_plane_wave_part(lrt_chi::DpsLayout& d, char group, int nplw, int nspin, int norbs, std::span<const cplx> v);

// One operation listed for the first member of the star of q, as the
// magnon pass reads it.
struct StarOperation {
    std::span<const cplx> rot;                      // l-blocked rotation blocks of its slot
    std::span<const cplx> axial;                    // those of the slot serving axial quantities
    std::array<cplx, 4> uspin{1.0, 0.0, 0.0, 1.0};  // U(s, s') by columns
    std::vector<int> rot_atom;                      // per target atom: the atom carried onto it
    std::vector<std::array<double, 3>> rot_shift;   // per atom: lattice vector of its Bloch phase, units of a
    std::array<double, 3> op_trans{};               // translation, units of a
};

// Perturbation slot of (my, iptb), my = -1..2: (my + 1) + 4 (iptb - 1).
inline std::size_t perturbation_slot(int my, int iptb) { return static_cast<std::size_t>(my + 1 + 4 * (iptb - 1)); }

struct MagnonSymmetry {
    int runtask_state = 1;           // 5: the interaction-matrix mode
    int pfield = -1;                 // LRTFILE "pfield" code, -1 when absent
    std::string poltask = "mnp";     // polarisation basis: "mnp", "xyz" or "abc"
    harmonics::Mat3 pol_axes{};      // the a, b, c axes (for "abc")
    int nptb = 0;
    std::vector<StarOperation> ops;  // NOPS_STAR
    std::vector<int> ptb_task;       // by perturbation slot: > 0 when computed
    std::vector<double> ptb_couple;  // (target slot, source slot), target fastest
    std::vector<int> ptb_opmap;      // (o, iptb), o fastest: the perturbation operation o carries iptb onto
    std::vector<std::array<double, 3>> ptb_qvec;  // per iptb, units of 2 pi / a
    std::array<double, 3> qvec{};    // the pass's q, units of 2 pi / a
    double val_renorm = 1.0;

    int task(int my, int iptb) const { return ptb_task[perturbation_slot(my, iptb)]; }
    double couple(int my, int iptb, int myp, int iptbp) const {
        return ptb_couple[perturbation_slot(my, iptb) +
                          static_cast<std::size_t>(4 * nptb) * perturbation_slot(myp, iptbp)];
    }
    int opmap(int o, int iptb) const {
        return ptb_opmap[static_cast<std::size_t>((o - 1) + static_cast<int>(ops.size()) * (iptb - 1))];
    }
};

// The sphere densities of every perturbation slot (empty when not computed).
struct PerturbationSpheres {
    std::vector<std::vector<cplx>> radial, local;
};

// LRT_SYMDRHO: every computed perturbation's sphere density replaced by
// val_renorm / NOPS_STAR times the sum, over the coupled sources and the
// operations carrying the target onto them, of the source moved by the
// operation with its polarisation coefficient and Bloch phase.  Nothing in
// the interaction-matrix mode or for a local-orbital field.  An empty
// operation list stops naming q, an unknown polarisation basis with
// "<MAG_SYMPTB> :: Wrong POLTASK".
void LRT_SYMDRHO(const responsesums::SphereRecordShape& s, const MagnonSymmetry& g, PerturbationSpheres& rho);

// MAG_SYMDPS: the same for the interstitial densities (0..nplw, spin,
// channel) of every slot.
void MAG_SYMDPS(const responsesums::PlaneWaveLattice& lat, int nspin, int norbs, const MagnonSymmetry& g,
                std::vector<std::vector<cplx>>& dps);

// MAG_SYMKER: in the interaction-matrix mode only, each element of the two
// interaction matrices summed once per listed operation, untransformed, and
// divided by their number: the values stay up to rounding.
void MAG_SYMKER(const MagnonSymmetry& g, std::vector<cplx>& eei_fs, std::vector<cplx>& eei_vel);

}  // namespace lrt_kernel
