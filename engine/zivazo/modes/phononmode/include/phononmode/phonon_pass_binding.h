#pragma once
// The per-pair steps of the phonon band pass (PHN_DELBND) on a band pass
// kept at the ground state: per panel the pass's parameter stage made anew
// with its one-centre records; per visited pair (k, k + q) the band
// coefficients at both points (LRT_GETCOEF) and the structure constants at
// the same points (PHN_STRKQ, from the pass's own Bloch sums of the two
// irreducible points behind the pair); per selected perturbation (mu, atom)
// the first-order site terms of the displaced atom (PHN_D1SITE) and the
// band-pair matrices of the moving basis (PHN_D1BAND), which start the
// kernel's first-order matrices; with a first-order potential the band
// mode's response sums add its sphere and interstitial terms (LRT_DELVEC,
// LRT_DELMAT, LRT_WFPROD), the change of the density of states of the pair
// (DELTOS, DTOSINT) and, at the panel's end, the panel's first-order
// density.
//
// Orientation.  PHN_D1BAND leaves its matrices with the state at k as row
// and the state at k + q as column: the bra side takes the set-1 terms at
// -mu, conjugated and signed (-1)^mu, the ket side the set-2 terms at +mu,
// so that A_mu(i, j) = <psi_k,i| dH(-q, mu) |psi_k+q,j>.  The kernel's
// matrices are those of the perturbation at +q, row k + q and column k;
// with dH(q, mu)^+ = (-1)^mu dH(-q, -mu) they are
//   DVMAT_PH_mu(j, i) = (-1)^mu conj(A_-mu(i, j)),
// and the same for the overlap side.  At q = 0 this is A_mu(j, i) itself.

#include "phonon_ptb/phonon_band_pass.h"

#include "engine/memory_book.h"

#include "lrt_kernel/band_coefficients.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_kernel/sphere_matrices.h"
#include "phonons/band_matrices.h"
#include "phonons/site_terms.h"
#include "phonons/structure_constants_kq.h"
#include "potpar/panel_stage.h"
#include "responsesums/band_states.h"
#include "responsesums/scratch_records.h"
#include "lrt_chi/wgtfile.h"
#include "lrt_kernel/plane_wave_images.h"
#include "responsesums/phonon_sums.h"
#include "responsesums/sphere_second_order.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace bandmode {
class BandPassWork;
class ResponsePassSums;
}
namespace harmonics {
struct GauntTable;
}
namespace scfsetup {
struct GroupSetup;
}

namespace phononmode {

using cplx = std::complex<double>;

struct PhononPassBinding {
    bandmode::BandPassWork* pass = nullptr;                 // the kept band pass
    const lrt_kernel::CoefficientTables* tables = nullptr;  // LRT_GETCOEF's tables over it at q
    const scfsetup::GroupSetup* group = nullptr;            // the space group and its rotation data
    const harmonics::GauntTable* gaunt = nullptr;
    int mode = 1;  // 1 fstart, 2 rstart, 3 update, 4 dynmat, 5 epimat or rmtmat
    // The first-order potential's part of the kernel of perturbation (mu,
    // atom) on panel p, made by the set-up step (empty, or null returned:
    // the moving basis alone, no density).
    std::function<std::unique_ptr<bandmode::ResponsePassSums>(int mu, int iptb, int p)> potential_sums;
    // Where a panel's first-order density of a perturbation goes: the sphere
    // part (radial, local) and the interstitial part.
    std::function<void(int mu, int iptb, std::span<const cplx> radial, std::span<const cplx> local,
                       std::span<const cplx> dps)>
        add_density;
    std::function<void()> symmetrise;
    std::shared_ptr<std::unique_ptr<responsesums::ScratchRecords>> fourier;  // where the pairs' Fourier sums go
    int ng = -1;  // min(NFOUHAN, NFOUTEI); < 0: none
    std::vector<std::array<double, 3>> positions;  // atoms, lattice units
    std::filesystem::path fourier_path;
    engine::MemoryBook* memory = nullptr;  // the panel's kept structure constants are held on it
};

// What the bound steps leave for the later pieces of a pair (the dynmat and
// electron-phonon sums) and for their checks.
struct PhononPairWork {
    explicit PhononPairWork(PhononPassBinding b);
    PhononPassBinding in;

    // The panel.
    int panel = 0;
    potpar::PanelFiles files;
    responsesums::SphereShape shape;
    std::map<int, potpar::StructureConstants> sums;  // by irreducible point of the panel
    engine::MemoryHold sums_held;                     // what `sums` holds, on the run's book
    engine::MemoryHold files_held;                    // the one-centre records `files` keeps in memory

    // The pair (after `coefficients`).
    int ik = 0, icls = 0;
    lrt_kernel::CoefficientPair pair;
    responsesums::CoefficientTable head1, head2, tail1, tail2;  // at k and at k + q
    phonons::PairStructureConstants constants;
    phonons::StructureConstants skk, skkq, sdkk, sdkkq;
    phonons::SiteTermInput site;
    phonons::BandMatrixInput band;
    // Dynmat mode: the first-order coefficient tables of every displacement
    // (PHN_D1ALL): dc1 of the states at k + q, dc2 of those at k.
    std::vector<phonons::SiteTerms> all_sites;
    responsesums::DisplacedCoefficients dc1, dc2;
    // What the pair's coefficients, structure constants and site tables
    // above hold, on the run's book (set again after each pair's
    // coefficients).
    void hold_pair_tables();
    engine::MemoryHold pair_held;

    // The perturbations of the pair (after `kernel`), by (mu + 1) + 3 (atom - 1).
    int site_atom = 0;  // the atom the site terms hold
    phonons::SiteTerms d1;
    // The band states' one-centre projections of the pair, the same for
    // every perturbation: made at the pair's first kernel.
    phonons::BandProjections projections;
    bool projections_made = false;
    std::vector<responsesums::PairMatrix> ptbmata, ptbmatb;  // as PHN_D1BAND leaves them
    std::vector<lrt_kernel::PairMatrix> dvmat_ph, dovmat_ph;  // the kernel's start
    std::vector<lrt_kernel::PairMatrix> dvmat, dovmat;        // the kernel's matrices
    // The moving basis's Hamiltonian matrices alone, at the potential the
    // atoms carry along: the kernel's start with the moving basis's
    // interstitial terms, without the first-order potential's.
    std::vector<lrt_kernel::PairMatrix> dvmat_basis;
    std::vector<std::unique_ptr<bandmode::ResponsePassSums>> potential;
    // The slot whose sums made the plane-wave images of the pair for the
    // displaced atom images_atom (0: none yet): the other components of that
    // atom take them from there.
    int images_atom = 0;
    std::size_t images_slot = 0;
    // LRT_DELMAT's products of the ground-state potential with those
    // images, made with them and taken by the other components with them.
    std::vector<std::vector<cplx>> ground_products;
    const lrt_kernel::PlaneWaveImages* known_images(int iptb) const;
    // The panel's Fourier sums of the pairs (PHN_SUMKQ), once per pair.
    std::shared_ptr<std::unique_ptr<responsesums::ScratchRecords>> fourier;
    long long fourier_pair = -1;
    void add_fourier_sums(const lrt_kernel::PlaneWaveImages& im, std::span<const double> record,
                          const lrt_chi::WeightRecordLayout& layout);

    static std::size_t slot(int mu, int iptb) { return static_cast<std::size_t>((mu + 1) + 3 * (iptb - 1)); }

    void panel_parameters(int p);
    void coefficients(int j, int s, int p);
    // The kernel of component mu of atom iptb at the pair.  The first call
    // for an atom at a pair makes the matrices of all its components that
    // were set up on the panel at once (their interstitial terms side by
    // side); the calls for the others find theirs made.
    void kernel(int mu, int iptb, int j, int s, int p);
    // The panel each perturbation slot was last set up on (0: none), and the
    // pair whose kernel each slot holds (by `pair_serial`, counted by
    // `coefficients`).
    std::vector<int> set_up;
    std::vector<long long> kernel_pair;
    long long pair_serial = 0;
    // The band-pair sums of component mu of atom iptb at the pair (the
    // change of the density of states and its sums).  The first call for an
    // atom at a pair adds those of all its components whose kernels the
    // pair made, side by side; the calls for the others find theirs added
    // (dos_pair: the pair whose sums each slot holds).
    void dos_change(int mu, int iptb, int j, int s, int p);
    std::vector<long long> dos_pair;
    // The first-order matrices of the pair that the band sums of the
    // dynamical matrix read, at (state at k + q, state at k, mu, atom) for
    // the perturbations of `task` ((mu + 1) + 3 (atom - 1), > 0 selected),
    // the others zero.  `complete`: the kernel's complete matrices, the
    // moving basis's start with the first-order potential's terms, which
    // the band sums read for the second perturbation as DELH2 + DELV2 and
    // DELO2; otherwise DELH and DELO of the first perturbation, the moving
    // basis's Hamiltonian alone (the derivative of the band force, whose
    // matrices are those of the moving basis at the potential carried
    // along; the first-order potential's share belongs to the real-space
    // pieces) and the overlap, which no potential changes.
    void first_order_matrices(std::span<const int> task, responsesums::FirstOrderMatrices& out,
                              bool complete = true) const;
    ~PhononPairWork();
};

// Records 2n - 1 and 2n of a panel's Fourier sums (PHN_SUMFILE) as
// LRT_DPSBND's moving basis reads them: the nb x nb block of the basis
// pairs, then nb x `columns` of the basis and the plane waves 0..L.  No
// sums, or records of another length, stop the run.
lrt_kernel::MovingBasisRecord moving_basis_record(responsesums::ScratchRecords* fourier, std::size_t nb,
                                                  std::size_t columns, int n);

// Sets the per-panel, per-pair and closing steps of `steps` on the kept
// pass: panel_parameters, setup, coefficients, kernel, dos_change,
// accumulate_density, delete_records, close_panel_files, symmetrise and
// free.  The steps share the returned work, which lives while a step does.
std::shared_ptr<PhononPairWork> bind_phonon_pass(PhononPassBinding in, phonon_ptb::PhononPassSteps& steps);

}  // namespace phononmode
