#pragma once
// BND_BANDS: the "Bands" step of the LMTO loops.  Per energy panel it runs
// the potential-parameter stage and, per k-point, the k-dependent matrices,
// the band solution and the band sums; after the panels the task writers,
// and in a self-consistent run the chemical potential (tetrahedron count
// against the valence electron count), the band-count check that sets the
// band window of the next pass, the re-accumulation of the band sums and
// their symmetrisation.  The pass settles the order and the arguments of
// the calls; the numerical work of each call is handed in.

#include "bandmode/band_storage.h"
#include "bands/band_table.h"
#include "runcontrol/run_state.h"
#include "tetrahedra/band_pass.h"
#include "tetrahedra/fermi_search.h"

#include <array>
#include <functional>
#include <vector>

namespace bandmode {

// Chemical-potential options of INIFILE "kfrm".
inline constexpr int KFRM_FIND = 0;  // "auto", "find"
inline constexpr int KFRM_BAND = 1;  // "band"
inline constexpr int KFRM_KEEP = 2;  // "keep"

// Stored-band source of the task files: 2 reads the bands from ENRFILE.
inline constexpr int BANDS_FROM_ENRFILE = 2;

// Bands of panel 1: the first above the fully filled ones and the last
// below the empty ones.
struct CrossingBands {
    int first = 0;
    int last = 0;
};

// The work of the pass.  k-point numbers and panels count from 1; `mode` is
// 0 for a panel's own k-points and 1 for the tetrahedron-mesh pass and the
// re-accumulation.  An empty entry does nothing.
struct BandPassSteps {
    std::function<void(int p)> open_panel;             // arrays allocated, scratch files emptied, record heads
    std::function<void(int p)> panel_parameters;       // potential parameters of the panel
    std::function<void(int k, int p, int mode)> k_matrices;  // Bloch sums, screening, k-dependent matrices
    std::function<void(int k, int p, int mode)> k_bands;     // eigenproblem (mode 1: bands only)
    // Points solved side by side, in batches of `batch` (one point a batch
    // too, whose work inside goes on the threads) when both steps are
    // given: each point's matrices made in turn (k_matrices),
    // k_stage keeping what they left; k_solve solves the kept eigenproblems
    // at once; then k_bands takes each point's solution in k-point order.
    std::function<void(int k, int p, int mode)> k_stage;
    std::function<void()> k_solve;
    // In a batch, before the matrices of its points: k_prepare takes each
    // point's serial part in k-point order (structure constants from the
    // Bloch sums), k_build then makes the points' matrices side by side;
    // k_matrices still follows for each point in turn and hands them over.
    std::function<void(int k, int p, int mode)> k_prepare;
    std::function<void()> k_build;
    int batch = 1;
    std::function<void(int k, int p)> k_sums;          // variational parts, band sums, force sums, fat bands, FS
    std::function<void()> check_abort;                 // abort-file poll after every k-point
    std::function<void(int p)> close_panel;            // sums closed, scratch files deleted, arrays freed
    std::function<void(bool keep)> close_confile;      // structure-constant file kept or deleted
    std::function<void()> read_stored_bands;           // bands from ENRFILE
    std::function<void()> task_outputs;                // fat-band, DOS and Fermi-surface writers
    // The tetrahedron electron count at a trial level; it leaves the weights
    // of that level behind.
    std::function<tetrahedra::TrialCount(double ef)> count;
    std::function<void(double ef)> velocities;         // DOS and velocity arrays at EF
    // The bands the weights at EF reach: the first whose weight falls short
    // of a filled state's at some point, the last with a weight.  The window
    // of the sums covers them as well as the bands crossing EF.
    std::function<CrossingBands()> weighted_bands;
    std::function<void()> open_reaccumulation;         // panel 1 again, in mode 1
    std::function<void(int k)> reaccumulate_point;     // band sums of one k-point, mode 1
    std::function<void()> close_reaccumulation;
    std::function<void()> close_pass;                  // density arrays allocated empty, sums symmetrised
};

struct BandPassInput {
    int npan = 1;
    std::vector<int> nk;                 // k-points of each panel's band list
    int nk_tetra = 0;                    // k-points of the tetrahedron mesh
    int stored_band_source = 0;          // 0 none, 2 ENRFILE
    int confile_flag = 0;                // 2: CONFILE is kept
    int hub_scheme = 0;
    int lift = 3;                        // run level
    int kfrm = KFRM_FIND;
    double nelec = 0.0;
    double window = 0.5;                 // INIFILE "window", Ry
    int input_first = 1;                 // nfull + 1
    int input_last = 0;                  // nfull + natef
    // Band energies and k-vectors of panel 1, read after the panels.
    std::function<bands::BandTable()> panel1_bands;
    std::vector<std::array<double, 3>> panel1_kpoints;
};

// The count of the Fermi search: the tetrahedron integration at a trial
// level, which leaves that level's weights in `weights` and keeps the run's
// tally of weight checks.  The referenced objects must outlive the function.
std::function<tetrahedra::TrialCount(double ef)> tetrahedron_count(const tetrahedra::BandPassMeshes& meshes,
                                                                   const tetrahedra::BandPassSettings& settings,
                                                                   const tetrahedra::BandPassBands& bands,
                                                                   tetrahedra::BandWeights& weights,
                                                                   tetrahedra::WeightCheckTally& tally);

// The computed crossing bands of panel 1 at `ef`.
CrossingBands crossing_bands(const bands::BandTable& t, double ef);

// BND_BANDCHECK: the band-count check against the input numbers (warnings
// on the engine's output), the two count lines, the band window of the next
// pass and the band energies at Gamma, on the run output.
FermiWindow BND_BANDCHECK(zivazo::RunState& run, const bands::BandTable& t, double ef, int input_first,
                          int input_last, const std::vector<std::array<double, 3>>& kpoints);

// The pass.  `ef` is the chemical potential, read as the start of the
// search and overwritten; `window` receives the band window when the pass
// reaches the band-count check.  A non-finite band energy or chemical
// potential stops the run naming the step.
void BND_BANDS(zivazo::RunState& run, const BandPassInput& in, const BandPassSteps& steps, double& ef,
               FermiWindow& window);

}  // namespace bandmode
