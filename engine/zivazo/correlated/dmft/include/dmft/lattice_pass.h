#pragma once
// The lattice half of an LDA+DMFT iteration: what the band pass leaves for
// it, the band window, the arrays of the pass that live from its first step
// to the end of the run, the window matrices of the current k-point and
// frequency slot and the projection records of the window poles.
//
// Band-spin states are numbered e = s + nspin (n - 1) for band n and spin s
// (from 1); k-points count from 1; frequency slots run 0..NW + 1, where
// 0..NW are the points of the current mesh and NW + 1 is the extra slot of
// the static problem.

#include "impurity/lattice_sums.h"
#include "bands/harmonic_settings.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}
namespace potpar {
class RecordFile;
}
namespace harmonics {
struct RotationData;
}
namespace tetrahedra {
struct FineInCoarse;
}
namespace zivazo::hub {
struct HubState;
struct HubRunInputs;
}

namespace dmft {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr int METHOD_ASA = 1, METHOD_PLW = 2, METHOD_IMP = 3, METHOD_FTB = 4;

// What the band pass of the iteration leaves for the DMFT pass (its
// valence panel).
struct BandPassResults {
    int nbnds = 0;                      // bands per spin
    int nkx = 0, nkf = 0;               // irreducible points of the valence and the weights mesh
    std::vector<double> eblda;          // band energies (state, point) on the valence mesh
    std::vector<double> ebldaf;         // the same on the weights mesh
    std::vector<double> wkpt;           // weights of the valence points, summing to 2
    std::vector<Vec3> kpoints;          // the valence points, units 2 pi / a
    tetrahedra::BandPassMeshes meshes;
    tetrahedra::BandPassSettings integration;
    const tetrahedra::FineInCoarse* geometry = nullptr;  // placement of the fine tetrahedra, when kept
    // The links (from, to) between neighbouring valence points, in an order
    // where every from-point is reached before it is linked from; empty
    // when the mesh has none.
    std::span<const std::array<int, 2>> links;
    // The cell volume (bohr^3) and the point group's entries in the rotation
    // table, for the Fermi-surface velocity sums.
    double cell_volume = 0.0;
    const harmonics::RotationData* rotations = nullptr;
    std::vector<int> irgrp;
    // The Fermi-surface harmonics whose norms the Fermi-surface sums report
    // (the susceptibility task's l-wave and tbharm; s and tbcub without it).
    supercond::HarmonicSettings harmonics{true, 0, 1};
    // The projections PRJ(j, t, c) of the band states c of point k on the
    // correlated orbitals j with orbital spin t, (ncororb, nspin, nbnds nspin)
    // with j fastest.
    std::function<void(int k, std::span<cplx>)> projections;
    // The band eigenvector matrix of point k, order nbnds nspin, by columns
    // (column: band state, row: basis function).
    std::function<void(int k, std::span<cplx>)> eigenvectors;
    // Whether the pass keeps the band shares of its window states for the
    // steps after it (LatticePass::band_shares).
    bool keep_band_shares = false;

    double energy(int e, int k) const {
        return eblda[static_cast<std::size_t>((e - 1) + nbnds * integration.nspin * (k - 1))];
    }
    double fine_energy(int e, int k) const {
        return ebldaf[static_cast<std::size_t>((e - 1) + nbnds * integration.nspin * (k - 1))];
    }
};

// The sizes of the pass, its band window included.
struct PassSizes {
    int nspin = 1, norbs = 1, natom = 0;
    int nbnds = 0;            // bands per spin of the band pass
    int nbxtra = 0;           // extra states per spin (pole states of the rational scheme)
    int iblow = 1, ibtop = 0; // the DMFT window
    int nkx = 0, nkf = 0;
    int nw = 0;               // last point of the current mesh
    int ncororb = 0;
    int lb = 0;               // largest lmaxb over the sorts
    int ntborb = 0;           // tight-binding orbitals per spin (0 for LMTO)

    int nbwin() const { return ibtop - iblow + 1; }
    int nb() const { return nbwin() + nbxtra; }      // states per spin in the window problem
    int order() const { return nspin * nb(); }       // order of HMAT and OMAT
    int nt() const { return nbnds + nbxtra; }        // states per spin of the assembled spectrum
    int nbd() const { return nt() * nspin; }
    int nslot() const { return nw + 2; }
    // Whether state i (band counting from 1) of the spectrum is a window state.
    bool in_window(int i) const { return i >= iblow && i <= ibtop + nbxtra; }
    // The band-pass state behind spectrum state i outside the window.
    int band_of(int i) const { return i < iblow ? i : i - nbxtra; }
};

// The arrays of the pass.  The k-sum quantities the impurity side reads
// live in `sums`:
//   zbnd   complex band energies on the valence mesh (EBNDW),
//   zttr   resolvent weights of the k-sum (WGTW1),
//   eband  band-energy expectation of each state (ZBNDW),
//   zttrs  band-part resolvent weights (WGT01),
//   wocc   static occupation weights (BND_WTKB),
//   zbndwt band weights (BNDNRM),
//   ebndv  the real band energies of the last slot computed (BND_EBAND).
//
// The resolvent weights of the last k-sum are kept with the bits of every
// input they were integrated from (energies, chemical potential, mesh,
// integration settings): a k-sum on the same inputs takes them instead of
// integrating again.  The band part of the Matsubara sum repeats in every
// DMFT iteration of one band pass, and the count after a chemical potential
// that was kept repeats the whole sum.
struct ResolventMemo {
    struct Part {
        bool valid = false;
        tetrahedra::BandPassMeshes meshes;
        std::vector<std::uint64_t> key;
        std::vector<cplx> w, dw;  // the weights and their derivatives as integrated
    };
    Part dynamic;    // zttr and wgtw2 of the slots
    Part band_part;  // zttrs and wgt02
};

// The static band weights (wocc, doskb) of the levels integrated on the
// band energies of the last key: the search for the window weights' cut and
// the k-sum integrate the same levels again in every k-sum of a DMFT
// iteration.  Kept only for integrations that printed nothing.
struct StaticWeightsMemo {
    static constexpr std::size_t kMaxLevels = 64;
    struct Level {
        std::uint64_t ef = 0;  // the bits of the level
        std::vector<double> wocc, doskb;
    };
    std::vector<std::uint64_t> key;  // sizes, settings and the bits of both energy tables
    tetrahedra::BandPassMeshes meshes;
    std::vector<Level> levels;
};

struct LatticePass {
    PassSizes z;
    impurity::LatticeSums sums;
    impurity::BandSlots ebndf;            // complex band energies on the weights mesh (EBNDF)
    impurity::BandSlots wgtw2;            // derivative of the resolvent weights (WGTW2)
    impurity::BandTable<cplx> wgt02;      // derivative of the band-part weights (WGT02)
    impurity::BandTable<double> ebandf;   // real band energies on the weights mesh (BND_EBANDF)
    impurity::BandTable<double> doskb;    // static DOS weights (BND_DOSKB, component 1)
    std::vector<double> prjwgt;           // projector window weights (state, k, l 0..lb, atom)
    std::vector<int> bndidx;              // band order (state, k, slot)
    // The window problem of the current k-point and slot: after the band
    // step column p of omat holds the right and column p of hmat the
    // complex conjugate of the left eigenvector of pole p.
    std::vector<cplx> hmat, omat;
    // Tight binding: the right and (conjugate) left orbital components of
    // every state of the spectrum of the current k-point and slot, rows
    // (spin - 1) ntborb + orbital, column the state e.  The states outside
    // the window carry the band-pass vectors.
    std::vector<cplx> tbcof_r, tbcof_l;
    // The k-resolved self-energy of the last point and slot read.
    std::vector<cplx> sigk;
    // When the band side asks for them: the band shares of the window
    // states whose real energies ebndv holds, Re(conj(L_x(j)) R_x(j)), the
    // part of window state x = (i - iblow) nspin + spin that is window band
    // state j = (band - iblow) nspin + spin, per point.  Over the states of
    // the window they sum to 1 for every band state (the left and right
    // vectors are biorthonormal); the pole states' own parts are left out.
    std::vector<double> band_shares;
    std::size_t share_index(int j, int x, int k) const {
        const std::size_t n = static_cast<std::size_t>(z.nspin) * z.nbwin(), m = static_cast<std::size_t>(z.order());
        return static_cast<std::size_t>(j - 1) + n * (static_cast<std::size_t>(x - 1) + m * static_cast<std::size_t>(k - 1));
    }
    std::size_t share_count() const {
        return static_cast<std::size_t>(z.nspin) * z.nbwin() * static_cast<std::size_t>(z.order()) * z.nkx;
    }
    // The projection records of the window poles: record NKPT slot + k.
    std::unique_ptr<potpar::RecordFile> projections;
    std::string projection_path;
    bool arrays_made = false;
    ResolventMemo resolvent_memo;
    StaticWeightsMemo static_memo;

    LatticePass();
    ~LatticePass();
    LatticePass(const LatticePass&) = delete;
    LatticePass& operator=(const LatticePass&) = delete;

    cplx& h(int r, int c) { return hmat[static_cast<std::size_t>((r - 1) + z.order() * (c - 1))]; }
    cplx& o(int r, int c) { return omat[static_cast<std::size_t>((r - 1) + z.order() * (c - 1))]; }
    double& weight(int e, int k, int l, int atom) {
        return prjwgt[static_cast<std::size_t>(
            (e - 1) + static_cast<std::size_t>(z.nbd()) *
                          ((k - 1) + static_cast<std::size_t>(z.nkx) * (l + static_cast<std::size_t>(z.lb + 1) * (atom - 1))))];
    }
    // The elements of one projection record: right then left projections,
    // each (ncororb, orbital spin or spinor component, pole column).
    std::size_t projection_size() const {
        return static_cast<std::size_t>(z.ncororb) * z.nspin * static_cast<std::size_t>(z.order());
    }
};

// What every routine of the pass reads besides the pass itself.
struct PassContext {
    zivazo::hub::HubState& hub;
    const zivazo::hub::HubRunInputs& run;
    const BandPassResults& bands;
    LatticePass& pass;
    int method = METHOD_FTB;
    std::function<void()> check_abort;
    engine::MemoryBook* memory = nullptr;
    std::string scratch_prefix;    // scratch folder and project: the pass's record files

    void poll() const {
        if (check_abort) check_abort();
    }
};

// The band window of a step: the bands of the valence panel inside
// [chem + bndlow, chem + bndtop] at some point, or numlow..numtop when both
// are above 0.  A window that holds no band or reaches past the bands stops
// the run naming the keys.
void set_band_window(PassContext& c);

// VUR_ALLOCATE: "A" makes the arrays of the pass for the current window
// (the arrays that live to the end of the run the first time, the window
// matrices every time); "D" frees the window matrices.  Any other code does
// nothing but the first-time arrays.
void VUR_ALLOCATE(PassContext& c, char mode);

// VUR_SCRFIL / VUR_SCRFTB: the projection records start empty.
void VUR_SCRFTB(PassContext& c);
// The projection records are deleted (after the occupation matrix of each
// iteration and at the end of the step).
void close_projections(PassContext& c);

// The impurity side's view of the pass.
void bind_lattice_sums(PassContext& c);

}  // namespace dmft
