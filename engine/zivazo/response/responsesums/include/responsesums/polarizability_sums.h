#pragma once
// Band sums of the static band polarizability, one plane-wave perturbation
// at a time: every k-point pair adds its weighted products of band states
// at k and k+q, with the band-pair matrix of the perturbation, to the
// sphere accumulator (per atom, pair of tail energies and spin slot: four
// blocks over pairs of harmonics) and to the interstitial accumulation (the
// plane-wave density products), and with the Taylor key on to the
// Fourier-sum records of the basis heads.
//
// The weights are the tetrahedron weights of the k-point pair's WGTFILE
// record, combined by the band-pair weight rules of the first-order density
// sums (one routine for every response band sum), equal for the states of
// a degenerate group as there.

#include "responsesums/band_states.h"
#include "responsesums/scratch_records.h"

#include "lrt_chi/wgtfile.h"
#include "numkernels/plane_wave_convolution.h"

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace responsesums {

// The data of one k-point pair that both halves read.
struct PolarizabilityPair {
    int mode = 1;        // phonon run mode; 5 makes the sums do nothing
    int ipan = 1;
    double omega = 0.0;  // Ry; below zero is refused
    double broad = 0.0;  // Ry
    BandCounts bands;
    std::span<const double> e_k, e_kq;  // band energies by band-spin state
    bool same_states = false;           // k + q is k itself (the same states on both sides)
    // The pair's WGTFILE record (every item on panel 1, the first alone
    // after it) and the layout of its window states.
    std::span<const double> weights;
    const lrt_chi::WeightRecordLayout* layout = nullptr;
    // Band-pair matrix: first index a state at k+q, second one at k.
    const PairMatrix* bpair = nullptr;
};

// Sphere accumulator: record (kappa1, kappa2, atom, IS, ISB) numbered
// kappa1 + nkap (kappa2 - 1 + nkap (atom - 1 + natom (IS - 1 + nspin (ISB - 1)))),
// holding the blocks HH (nlb x nlb), TH (nlt x nlb), HT (nlb x nlt) and
// TT (nlt x nlt) of the atom, each by columns; the row harmonic belongs to
// the state at k (kappa1), the column harmonic to the state at k+q (kappa2).
std::int64_t sphere_record(const SphereShape& s, int kappa1, int kappa2, int atom, int is, int isb);
std::int64_t sphere_record_values(const SphereShape& s);

// PLZ_MTSFILE: the zero accumulator of one plane-wave pass.
std::unique_ptr<ScratchRecords> PLZ_MTSFILE(const SphereShape& s, const std::filesystem::path& path,
                                            engine::MemoryBook* book);

// The band states of the pair, sphere side: set 1 at k+q, set 2 at k.
struct SphereStates {
    const CoefficientTable *head1 = nullptr, *tail1 = nullptr;  // k+q
    const CoefficientTable *head2 = nullptr, *tail2 = nullptr;  // k
};

// PLZBND: adds one k-point pair to the sphere accumulator.  Returns the
// number of "ERROR IN WEIGHTS" warnings the pair gave.
int PLZBND(const SphereShape& s, const PolarizabilityPair& pair, const SphereStates& states, ScratchRecords& mts);

// The Fourier-sum records of the basis heads (Taylor key on): record
// (ISB - 1) nspin + IS holds M(nb, nb), then A(nb, t) and B(nb, t) for
// t = 0..L, each by columns.
struct FourierSumShape {
    int nb = 0;     // basis functions of the panel
    int last = -1;  // L = min(NFOUHAN, NFOUTEI)
    bool taylor = false;
    // Row of the basis head (lm, atom, kappa): ibas[((kappa - 1) natom + atom - 1) nlmb + lm - 1].
    int nlmb = 0;
    std::vector<int> ibas;
    std::vector<std::array<double, 3>> pos;  // atom positions, units of a
    std::array<double, 3> kpvec{};           // k of the pair, units of 2 pi / a
    int row(int lm, int atom, int kappa, int natom) const {
        return ibas[static_cast<std::size_t>(((kappa - 1) * natom + atom - 1) * nlmb + lm - 1)];
    }
};
std::int64_t fourier_record_values(const FourierSumShape& f);

// PLZ_SUMFILE: the zero Fourier-sum records of one plane-wave pass (one per
// spin slot; with the Taylor key off the set is made and never used).
std::unique_ptr<ScratchRecords> PLZ_SUMFILE(const SphereShape& s, const FourierSumShape& f,
                                            const std::filesystem::path& path, engine::MemoryBook* book);

// The band states of the pair, interstitial side.
struct InterstitialStates {
    const PlaneWaveTable *fou1 = nullptr, *fou2 = nullptr;      // k+q, k; terms 0..L at least
    const CoefficientTable *head1 = nullptr, *head2 = nullptr;  // for the Fourier sums
};

// PLSBND: adds one k-point pair to the interstitial accumulation plspw
// (0..nplw, spin, spin block; the caller loads and stores the plane wave's
// PLSFILE record around the call) and, with the Taylor key on, to the
// Fourier-sum records.  Returns the number of weight warnings.
int PLSBND(const SphereShape& s, const PolarizabilityPair& pair, const InterstitialStates& states,
           const numkernels::PlaneWaveBox& box, int nplw, std::span<cplx> plspw, const FourierSumShape& f,
           ScratchRecords& sums);

}  // namespace responsesums
