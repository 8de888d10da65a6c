#pragma once
// The numerical work of the band pass for the LMTO methods: per panel the
// potential-parameter stage on the iteration's spherical potentials, per
// k-point the Bloch sums, the structure constants and the k-point matrices,
// then the band problem; after the panels the tetrahedron count at a trial
// level on the run's k-mesh.  BND_BANDS settles the order; this object
// holds what lives across the calls (the panel's arrays and records).

#include "bandmode/band_pass.h"
#include "bands/band_arrays.h"
#include "bands/band_scratch.h"
#include "bands/band_symmetrisation.h"
#include "bands/dependent_orbitals.h"
#include "bands/dos_velocities.h"
#include "bands/k_matrix_symmetry.h"
#include "bands/one_centre_sums.h"
#include "bands/lmto_bands.h"
#include "bands/plane_wave_sums.h"
#include "bands/translation_blocks.h"
#include "density/representation.h"
#include "dmft/state_files.h"
#include "kmesh/makettr.h"
#include "lattice/ewald.h"
#include "lattice/strmsh.h"
#include "lattice/vecgen.h"
#include "potpar/bloch_sums.h"
#include "potpar/panel_stage.h"
#include "potpar/real_space_screening.h"
#include "potpar/search_report.h"
#include "potpar/stage_input.h"
#include "scfsetup/radial_meshes.h"
#include "tetrahedra/band_pass.h"
#include "tetrahedra/fine_in_coarse.h"

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace scfsetup {
struct GroupSetup;
struct PlaneWaves;
}

namespace bandmode {

struct PlaneWaveSetup;
class PulaySums;

// The band sums of the last pass: the density-matrix records (and the run-wide
// arrays they are read into) with the basis of every panel.  The loop keeps
// them from one band pass to the density step after it, which builds the new
// sphere density from them; the pass that sums them only borrows them.
struct BandSums {
    bands::ScratchLayout layout;
    std::unique_ptr<bands::BandPassArrays> arrays;
    std::unique_ptr<bands::BandScratchFiles> files;
    std::vector<bands::PanelBasis> panels;
    std::string density_path;  // the file of the density-matrix records
    // Where the group takes each plane wave, for the symmetrisation of every
    // pass of the run (remade when the plane waves or the group differ).
    std::unique_ptr<bands::PlaneWaveImages> plane_wave_images;
    // The window bands' coefficients of every point of panel 1.  The file
    // is started over by each pass, not made anew: its pages are written
    // over instead of being freed and taken again.
    std::unique_ptr<potpar::RecordFile> window_records;

    BandSums() = default;
    BandSums(const BandSums&) = delete;
    BandSums& operator=(const BandSums&) = delete;
    ~BandSums();
    // True once a pass has closed its sums (symmetrised them); a pass that
    // stopped half-way leaves it false.
    bool complete = false;
    // Frees the arrays and deletes the records.
    void clear();
};

// The iteration's potential as the parameter stage reads it: per sort the
// run's radial mesh and the spherical -rV that the potential step leaves in
// the meshes' VSPH for the radial equations (by INIFILE key radpot: the
// stored one, the spin average or each spin's own), per atom the harmonic
// components of V_MT.  Where VSPH is not a spin's own spherical potential,
// the one-centre matrix elements take the difference from V_MT's l = 0
// component, so the Hamiltonian is the same and only the radial basis
// changes: with the spin average both spins have the same radial functions,
// and a state with its spin turned is in the basis.
potpar::SphericalPotentialInput iteration_potential(const scfsetup::RadialMeshes& meshes, const density::Layout& layout,
                                                    const density::SiteComponents& comps,
                                                    const density::PotentialArrays& p);

struct BandPassWorkInput {
    const potpar::OrbitalSetup* setup = nullptr;             // the run's orbitals, screening constants set
    const potpar::SphericalPotentialInput* potential = nullptr;  // the iteration's potential
    potpar::ParameterArrays* parameters = nullptr;           // linearisation energies kept between passes
    const lattice::LatticeInput* geometry = nullptr;
    const lattice::LatticeLists* lists = nullptr;
    const harmonics::GauntTable* gaunt = nullptr;            // l up to lmaxt + lmaxb + 2
    const kmesh::KMesh* kmesh = nullptr;                     // the band lists and the tetrahedron mesh
    tetrahedra::BandPassSettings integration;                // bzint, temperature, spins
    int run_level = 3;                                       // band sums only above 2
    int frsvec = 0;                                          // 2: spin fields of panel 1 are kept
    // The band window of the pass, which the previous pass's band check
    // left: bands below `nbfirst` are summed as filled with the k-point
    // weights, bands nbfirst..nblast with their tetrahedron occupations.
    FermiWindow window;
    double volume = 1.0;                                     // cell volume, bohr^3
    std::string scratch;                                     // prefix of the panel's record files
    // CONFILE, the Bloch sums of the band mesh that the Strmsh step keeps
    // for the run (empty: the run keeps none and the pass sums every point).
    std::string confile;
    // The Bloch sums of the points that CONFILE does not hold, which the loop
    // keeps from pass to pass (null: summed at every point of every pass).
    potpar::BlochSumCache* bloch_sums = nullptr;
    std::function<void()> check_abort;
    engine::MemoryBook* memory = nullptr;
    BandSums* sums = nullptr;                                // filled by the pass, kept by the caller
    const scfsetup::GroupSetup* group = nullptr;             // the run's space group, for the symmetrisation
    // The plane-wave method: the envelope tables with the iteration's
    // interstitial potential (null or inactive: no plane waves), and the
    // run's plane-wave list, whose symmetrised smooth density the pass
    // leaves in `pseudo_density` (the RHO_PW of the empty density arrays).
    const PlaneWaveSetup* plane_waves = nullptr;
    // The envelopes' plane-wave coefficients of every k-point, which the
    // loop keeps from pass to pass (null: made at every point).
    potpar::EnvelopeCoefficientCache* coefficients = nullptr;
    // Called when the tables the loop keeps (the coefficients, the Bloch
    // sums) grew at a point, so that the loop holds them on the book again.
    std::function<void()> kept_tables_grew;
    const scfsetup::PlaneWaves* plane_wave_list = nullptr;
    density::PlaneWaveField* pseudo_density = nullptr;
    // Forces (frcpul not none): the Pulay sums of every band, with the
    // plane-wave method only.
    int frcpul = 0;
    // The coefficient files the run keeps under their own names (RUNMODE
    // psi and psk; empty: not kept): the window bands of panel 1 at every
    // k-point, and every band of every panel.
    std::string psi_file, psk_file;
    // The correlated shells of lda+u and lda+c, whose potential the
    // parameter stage adds to the valence panel's one-centre records (null:
    // none).
    const potpar::HubbardInput* hubbard = nullptr;
    // The correlated shells' fixed potential that self_energy adds to the
    // records (rat-dmft's Sigma(0) - Vdc as vhub - vdbc): the response's
    // sphere set-up takes it in place of `hubbard`, with no first-order
    // change of its own (null: none).
    const potpar::HubbardInput* static_shells = nullptr;
    // Added to the one-centre records of every panel, in the band pass and
    // in the response's panel records alike (empty: nothing).
    std::function<void(const potpar::StageContext&, potpar::OneCentreRecords&, int ipan)> self_energy;
    // Where the fine tetrahedra of the k-mesh lie in the coarse ones, kept
    // by the caller from pass to pass (null: the pass keeps its own).
    tetrahedra::FineInCoarseCache* tetra_geometry = nullptr;
    // The velocity bound of those tetrahedra, kept the same way.
    bands::VelocityBound* velocity_bound = nullptr;
    // A DMFT scheme (HUBFILE scheme above 2): the pass keeps the bands of
    // the valence panel, their coefficients and their projections on the
    // correlated orbitals (`correlated`, its parameter functions left empty)
    // and leaves the panel's band sums to the DMFT step.
    int hub_scheme = 0;
    bands::CorrelatedProjection correlated;
    // A task after the pass reads the coefficients of every band of the
    // valence panel (the optics task): they are written as for RUNMODE psk
    // and handed over by take_all_band_records.
    bool keep_all_bands = false;
    // The real-space screened representation (lmto = rspace): the screening
    // step's constants of the valence panel (FTRFILE), the clusters they
    // belong to, and the step's set-up, which screens the other panels.
    const lattice::ScreenedConstants* screened = nullptr;
    const lattice::ClusterTables* clusters = nullptr;
    const lattice::ScrconSetup* screening_step = nullptr;
    // The sorts' INIFILE names, which a stop of the self-consistent pass on
    // nearly dependent orbitals gives (empty: named by number).
    std::vector<std::string> sort_names;
};

class BandPassWork {
public:
    explicit BandPassWork(const BandPassWorkInput& in);
    ~BandPassWork();
    BandPassWork(const BandPassWork&) = delete;
    BandPassWork& operator=(const BandPassWork&) = delete;

    // The entries of BND_BANDS this object does; the references stay valid
    // while the object lives.
    BandPassSteps steps();
    // The coefficient records of the pass written to the files the run
    // keeps (psi_file, psk_file), each replacing the last pass's.
    void save_coefficient_files();
    // The same files with the states of a DMFT post pass in place of the
    // band pass's: the kept files (none when the run keeps neither) with the
    // states their records hold, bands ibot..itop in PSIFILE, every band and
    // the `extra_states` of the pass in PSKFILE.
    std::vector<dmft::StateFiles::Kept> kept_state_files(int extra_states) const;
    // The records of every band (RUNMODE psk, or keep_all_bands), which then
    // outlive the pass; null when the pass writes none.
    std::unique_ptr<potpar::RecordFile> take_all_band_records() { return std::move(all_band_coefficients_); }
    // The counts of BND_BANDS's input from the k-mesh (nk per panel).
    std::vector<int> points_per_panel() const;
    // The points of the weights mesh, which BND_BANDS solves in mode 1 when
    // there are more of them than panel 1's own.
    int weights_mesh_points() const;
    // Band energies of panel 1 after the pass, and their k-points.
    bands::BandTable panel1_bands() const;
    // The band energies of panel p (from 1) after the pass.
    bands::BandTable panel_bands(int p) const;
    std::vector<std::array<double, 3>> panel1_kpoints() const;

    // The weights the last tetrahedron count left, (state, point) with
    // state = spin + nspin (band - 1).
    const tetrahedra::BandWeights& weights() const { return weights_; }
    const tetrahedra::WeightCheckTally& tally() const { return tally_; }
    int nband(int panel) const { return counts_.nband[static_cast<std::size_t>(panel - 1)]; }
    // The electrons the band sums of panel p hold, over both spins.
    double summed_charge(int panel) const;
    // The part of it on the orbitals of moment l inside the spheres (the
    // one-centre norm of the states, all sorts and tail energies).
    double sphere_charge(int l, int panel) const;

    // What the task outputs read: the band arrays with the coefficients of
    // the current k-point, the basis of the current panel, the meshes.
    bands::BandPassArrays& arrays() { return *arrays_; }
    // The Hamiltonian, overlap and structure constants (SKV) of the point
    // whose k_matrices turn came last, before it is solved: what the band
    // arrays hold after that turn for a point made alone.  A point made and
    // staged in a batch keeps them in its own arrays until k_bands hands
    // them over, so the readers of a point's matrices (the hopping file, the
    // DMFT pass's kept points) take them from here, not from arrays().
    struct PointMatrixView {
        std::span<const bands::cplx> hmat, omat;
        const bands::BandArray<bands::cplx>* skv = nullptr;
    };
    PointMatrixView point_matrices() const;
    // A pass that writes per-k outputs of every band forms the eigenvectors
    // and coefficients of all bands, not only those the band sums read.
    void form_all_vectors() { solver_settings_.vectors = 0; }
    const bands::PanelBasis& basis() const { return basis_; }
    const tetrahedra::BandPassMeshes& meshes() const { return meshes_; }
    // The window bands of panel 1 (first, last), whose coefficients the
    // window records hold at every point of the panel.
    std::pair<int, int> window_bands() const { return {sum_settings_.ibot.at(0), sum_settings_.itop.at(0)}; }
    potpar::RecordFile* window_records() { return window_coefficients_; }
    // The integration settings of the pass, its spins and orbital blocks set.
    const tetrahedra::BandPassSettings& integration() const { return in_.integration; }

    // The DMFT step's view of a pass with a DMFT scheme.  The projections of
    // the valence panel's bands on the correlated orbitals, one record per
    // point (band, spin, [orbital spin], orbital).
    potpar::RecordFile* projection_records() { return projections_.get(); }
    // Band energies of the weights mesh, and the points of the pass's
    // tetrahedron geometry.
    tetrahedra::FineInCoarseCache& tetrahedron_geometry() { return tetra_geometry(); }
    // The post pass of the DMFT step sums the valence panel anew: open,
    // the coefficients of every band of point k read back, closed with the
    // plane-wave totals, and the pass's sums symmetrised.
    void open_correlated_sums();
    // The same after a finished pass of the valence panel (a self-consistent
    // pass that made its own sums): its sums are cleared first, so that the
    // states summed next make them alone.
    void reopen_valence_sums();
    void read_point_coefficients(int k);
    // The valence panel's arrays made (and freed) for reading the kept
    // coefficients of points without summing anything: the DMFT pass's
    // orbital characters.
    void open_point_coefficients();
    void close_point_coefficients();
    // The arrays of panel p for reading its kept coefficients (the response
    // passes over every panel): those of another panel are freed first.
    void open_point_coefficients(int p);
    // `between` runs after the plane-wave totals and before the
    // symmetrisation (the density arrays it fills must exist by then).
    void close_correlated_sums(const std::function<void()>& between);
    bands::BandScratchFiles& density_records() { return *scratch_; }
    // The interstitial sums of the valence panel (nplw -1 without plane
    // waves) and the smooth density and unit-19 records they keep until the
    // closing: the post pass adds its states' plane-wave expansions to them.
    const bands::PlaneWaveSumInputs& plane_wave_inputs() const { return pw_sums_; }
    bands::PlaneWaveBandSums& plane_wave_kept() { return pw_kept_; }
    const potpar::OrbitalSetup& orbitals() const { return *in_.setup; }
    // The run's plane-wave set-up (null without plane waves).
    const PlaneWaveSetup* plane_wave_setup() const { return in_.plane_waves; }
    const potpar::ParameterArrays& parameters() const { return *in_.parameters; }
    // The potential the pass solved in, and the potential parameters of
    // panel p (from 1) made anew on it for the response pass on the pass's
    // records (the pass frees them after each panel).
    const potpar::SphericalPotentialInput& potential() const { return *in_.potential; }
    // The correlated shells of lda+u and lda+c (null: none).
    const potpar::HubbardInput* hubbard() const { return in_.hubbard; }
    const potpar::HubbardInput* static_shells() const { return in_.static_shells; }
    void response_parameters(int p);
    // The phonon pass on the pass's records: the whole parameter stage of
    // panel p made anew on the pass's potential, with its one-centre records
    // (under the pass's scratch name and `suffix`), which the caller removes;
    // and the screened structure constants of irreducible point k of panel
    // p summed afresh, in the rows the pass expands its tails with (l up to
    // lmaxt + 1), the energy derivatives one l further than the band pass's
    // (up to lmaxb + 2, within those rows) for the second gradients.
    potpar::PanelFiles response_panel_files(int p, const std::string& suffix);
    void point_structure_constants(int k, int p, potpar::StructureConstants& out);
    // The band weights (WBND, WBNDM) rebuilt at `ef`; iquiet 0 prints the
    // integration's results.
    bands::TtrvelResult occupations(double ef, int iquiet = 0);
    // The bands of panel 1 the last occupations reach (first: the lowest
    // short of filled somewhere; last: the highest with a weight).
    CrossingBands weighted_bands() const;
    // BND_TTRINT at ef on panel 1's tetrahedra: the electron count and the
    // density of states with its " EF,TOS,DOS==" line, the band weights
    // rebuilt for ef.
    tetrahedra::TrialCount count(double ef);

    // The Fermi-level pass of the band-mode response, after a pass that
    // closed its sums: the window bands of panel 1 summed anew, each state
    // with its density-of-states weight at the Fermi level that the last
    // occupations left in place of its occupation.  Its one-centre records
    // follow the pass's own records in the same file (fermi_level_records
    // reads them) and are symmetrised as the pass's are; returns the
    // symmetrised smooth Fermi-level density, (g 0..nplw, spin, block),
    // empty without plane waves.  The pass's own sums are left as they are.
    bands::BandArray<bands::cplx> fermi_level_sums();

private:
    potpar::StageContext context();
    void open_panel(int p);
    void panel_parameters(int p);
    // lmto = rspace: stops on a band the clusters' cut-off made (far below
    // every linearisation energy), naming the cluster radius to raise.
    void real_space_bands_check(int k, int p, int mode) const;
    // The lowest linearisation energy of panel p (from 1) the parameters
    // hold; NaN when they hold none.
    double lowest_linearisation_energy(int p) const;
    void k_matrices(int k, int p, int mode);
    void k_bands(int k, int p, int mode);
    void k_stage(int k, int p, int mode);
    void k_solve();
    void k_prepare(int k, int p, int mode);
    void k_build();
    // The envelope coefficients of the batch's first `count` points that
    // k_prepare left to be made, on up to `threads` threads.
    void batch_coefficients(const potpar::StageContext& ctx, int count, int threads);
    // The structure constants of point k: Bloch sums (CONFILE, the kept
    // sums or STRSUM) expanded and screened into sk_.  With `later`, the
    // point's sums alone: a copy of those read from a file or from STRSUM's
    // records, or the kept sums' source, which threads may read together;
    // point_expansion then expands and screens them into the point's own
    // structure constants.
    struct PointSums {
        potpar::StructureConstantExpansion::Gathered gathered;
        potpar::BlochSumSource kept;
    };
    void structure_constants(const potpar::StageContext& ctx, int k, int p, int mode, PointSums* later = nullptr);
    void close_panel(int p);
    void close_confile(bool keep);
    void k_sums(int k, int p, int mode);
    void open_reaccumulation();
    void close_reaccumulation();
    void symmetrise();
    // The inputs of BND_SYMTOS over the pass's panels and the run's group.
    bands::SymmetrisationInputs symmetrisation_inputs();
    // The inputs of the one-centre sums, made once: their l-sum keeps its
    // work space between the k-points.
    const bands::OneCentreInputs& sum_inputs();
    tetrahedra::FineInCoarseCache& tetra_geometry();
    const lattice::Vec3& kpoint(int k, int p, int mode) const;
    void open_mesh_sums();

    BandPassWorkInput in_;
    potpar::SearchReport report_;
    std::unique_ptr<lattice::EwaldSums> sums_;
    // The band mesh's Bloch sums read from CONFILE (null: summed per point);
    // the reader keeps a reference to the set-up it was checked against.
    lattice::StrmshSetup mesh_sums_setup_;
    std::unique_ptr<lattice::ConfileReader> mesh_sums_;
    // The reader's buffer, a k-point's records, on the book while it is open.
    engine::MemoryHold mesh_sums_held_;
    std::vector<potpar::BasisPositions> positions_;  // per panel
    bands::BandArrayCounts counts_;
    bands::BandPassArrays* arrays_ = nullptr;  // in_.sums
    bands::BasisNames basis_names_;
    bands::LmtbndSettings solver_settings_;
    std::function<bands::cplx(int, int, int, int)> alpha_;
    std::unique_ptr<bands::LmtBandSolver> solver_;
    // Panel state.
    potpar::PanelFiles files_;
    potpar::InterstitialPanelTables interstitial_tables_;  // of the panel's potential and records
    std::unique_ptr<potpar::KMatrixOneCentre> one_centre_;  // of the panel's one-centre records
    // The little groups imposed on the panel's plane-wave k-point matrices.
    std::unique_ptr<bands::KMatrixSymmetry> symmetry_;
    // The pure translations that split the panel's eigenproblems.
    std::unique_ptr<bands::TranslationBlocks> translations_;
    std::unique_ptr<potpar::RecordFile> bloch_;
    std::array<int, 3> last_summed_{0, 0, 0};  // (panel, mode, point) STRSUM summed last
    bands::PanelBasis basis_;
    potpar::StructureConstants sk_;
    // STRSUM_K's weights of the panel (the k-point's sums are expanded with them).
    std::unique_ptr<potpar::StructureConstantExpansion> expansion_;
    // lmto = rspace: the constants of every point from the clusters' ones.
    potpar::RealSpaceScreening real_space_;
    potpar::KMatrices km_;
    // The panel's structure constants and interstitial tables with their
    // work arrays on the book, as the last k-point left them.
    engine::MemoryHold panel_tables_;
    // The band sums: the density-matrix records and the window bands'
    // coefficients that the re-accumulation reads back.
    bands::BandScratchFiles* scratch_ = nullptr;  // in_.sums
    potpar::RecordFile* window_coefficients_ = nullptr;  // the sums' window_records
    std::unique_ptr<potpar::RecordFile> all_band_coefficients_;  // every band (RUNMODE psk), null otherwise
    std::int64_t all_band_coefficients_bytes_ = 0;               // its record length
    std::unique_ptr<potpar::RecordFile> projections_;  // DMFT schemes: the correlated projections
    std::unique_ptr<PulaySums> pulay_;  // null without forces
    bands::OneCentreSettings sum_settings_;
    std::optional<bands::OneCentreInputs> sum_inputs_;
    // The plane-wave band sums (BND_TOSINT, BND_TOSEND) over the bases of
    // every panel; nplw is -1 without plane waves.
    std::vector<bands::PanelBasis> panel_bases_;
    bands::PlaneWaveSumInputs pw_sums_;
    // The plane-wave density and unit-19 records of the open panel, summed
    // over its k-points and flushed when it closes.
    bands::PlaneWaveBandSums pw_kept_;
    // Panel 1's higher plane waves wait for the window bands: the closing
    // sum is linear in the unit-19 records, so the re-accumulation adds its
    // bands to the records of the first accumulation and closes both at once.
    bool panel1_closing_pending_ = false;
    const potpar::InterstitialInput* interstitial_ = nullptr;  // null: no plane waves
    // The tetrahedron count.
    tetrahedra::BandPassMeshes meshes_;
    std::vector<double> tetra_bands_;  // (state, point) of the tetrahedron mesh
    tetrahedra::BandWeights weights_;
    tetrahedra::WeightCheckTally tally_;
    tetrahedra::FineInCoarseCache own_tetra_geometry_;  // without the caller's
    bands::VelocityBound own_velocity_bound_;
    // The points of a batch (k_stage, k_solve): the arrays their k-point
    // matrices filled (SKV with its shape, which the point's coefficients
    // are made from), handed back to the band arrays when the point's turn
    // comes, and their eigenproblems with their coefficients.  Points
    // first .. first + count - 1 of the batch wait for k_bands.
    struct PointArrays {
        std::vector<bands::cplx> hmat, omat;
        // The point's overlap kept to its turn, where the spin fields read
        // it from the band arrays (empty: no reader wants it).
        std::vector<bands::cplx> overlap;
        bands::BandArray<bands::cplx> skv, skb;
        // The storage of the slot's last structure constants, for its next
        // point's (empty: none kept).
        bands::BandArray<bands::cplx> spare_skv, spare_skb;
        // Filled and staged by k_build beside the point's matrices.
        int k = 0, p = 0, mode = 0;
        bool staged = false;
    };
    int threads_ = 1;
    // Whether a point of panel 1's band mesh must leave its own overlap in
    // the band arrays at its turn, as a point solved alone does.
    bool overlap_at_turn(int p, int mode) const { return in_.frsvec == 2 && p == 1 && mode == 0; }
    // The overlap of a batch point into the band arrays at its turn.
    void hand_over_overlap(PointArrays& kept);
    // A solution's coefficient arrays, shaped for the states it forms, and
    // what they take.
    void take_coefficient_arrays(bands::StagedProblem& problem) const;
    double coefficient_bytes(const bands::StagedProblem& problem) const;
    std::vector<PointArrays> batch_arrays_;
    std::vector<bands::StagedProblem> batch_problems_;
    std::vector<bands::CoefficientWork> coefficient_work_;  // one a thread
    int batch_first_ = 0, batch_count_ = 0;
    // The batch arrays of the point whose k_matrices turn came last, when
    // they hold its matrices (staged); else none: the band arrays do.
    const PointArrays* handed_ = nullptr;
    engine::MemoryHold batch_held_;
    // The points of a batch whose matrices are made side by side (k_prepare,
    // k_build): their structure constants, envelope coefficients and
    // matrices, handed to the band arrays by k_matrices at their turn; and
    // each thread's work arrays of INTMAT, BND_KMATS and the symmetrisation.
    struct PointMatrices {
        int k = 0, p = 0, mode = 0;
        PointSums sums;
        potpar::StructureConstants sk;
        potpar::EnvelopeCoefficients made;
        // The cache's entry of the point, or none: then `made` holds them.
        // (A pointer to `made` would not survive the growth of built_.)
        const potpar::EnvelopeCoefficients* coefficients = nullptr;
        // The point's coefficients are made in k_build, side by side with
        // the batch's other points, and handed to the cache in k-point order.
        bool coefficients_due = false;
        potpar::KMatrices km;
        std::string printed;  // what making the matrices printed, for the point's turn
        bool staged = false;  // its matrices went to its batch arrays and problem
    };
    struct ThreadMatrixWork {
        potpar::InterstitialWork intmat;
        potpar::KMatrixOneCentre::Work kmats;
        bands::KMatrixSymmetry::Work symmetry;
    };
    void point_expansion(const potpar::StageContext& ctx, PointMatrices& made) const;
    // Returns the most its work arrays held at once (all freed on return).
    std::size_t build_point(const potpar::StageContext& ctx, PointMatrices& made, ThreadMatrixWork& work) const;
    // A made point's matrices and structure constants into its batch arrays,
    // and its eigenproblem staged, as k_matrices and k_stage would.
    void stage_built_point(PointMatrices& made, PointArrays& kept, bands::StagedProblem& problem) const;
    // Runs `body` on the batch's points side by side; what a point prints
    // is kept in `printed`.  On a stop, the output of the points up to the
    // first that stopped goes to the run's output in k-point order, and the
    // stop is thrown on.
    void batch_points(int count, int threads, std::vector<std::string>& printed,
                      const std::function<void(int i, int thread)>& body);
    // Frees what the batches of a panel held once its points are made.
    void release_batches();
    std::vector<PointMatrices> built_;
    std::vector<ThreadMatrixWork> matrix_work_;
    int built_first_ = 0, built_count_ = 0;
    // The loop's kept tables after a point added to them: a change is
    // handed to kept_tables_grew.
    void note_kept_tables();
    std::size_t kept_table_bytes_ = 0;
    engine::MemoryHold built_held_;

    // The band sums of a run of points made side by side: each point's
    // terms (its one-centre products and l-sums, its plane-wave expansions)
    // are made on the threads into the point's own slot, and added to the
    // pass's sums at the point's turn in k_sums, in k-point order, so that
    // the sums are those of the points summed one by one.  The first pass
    // takes a batch's points from their solved problems; the
    // re-accumulation reads a run of points' window coefficients ahead.
    struct PointTerms {
        int k = 0, p = 0, mode = -1;
        bool ready = false;
        bands::OneCentreTerms one_centre;
        bands::PlaneWaveTerms plane_waves;
        std::string printed;       // what making them printed, for the point's turn
        std::exception_ptr failed;  // a stop while they were made, thrown at the point's turn
        // The point's coefficients read ahead (re-accumulation), shaped as
        // the band arrays' CLMB, CLMBD and CLMV: those of a batch solution
        // (point_coefficients) or its own.
        std::array<bands::BandArray<bands::cplx>*, 3> coefficients{};
        bands::BandArray<bands::cplx> clmb, clmbd, clmv;
    };
    std::array<bands::BandArray<bands::cplx>*, 3> point_coefficients(int i);
    // Whether the sums of point k are made side by side, and their terms
    // made now when k starts a run; false: k_sums sums the point itself.
    bool terms_ahead(int k, int p, int mode);
    // The terms of `count` points from `first` made side by side, each from
    // its own coefficients.
    void make_point_terms(int first, int count, int p, int mode,
                          const std::function<std::array<const bands::BandArray<bands::cplx>*, 3>(int i)>& coefficients);
    // Point k's terms added at its turn.
    void add_point_terms(int k, int p, int mode);
    std::vector<PointTerms> point_terms_;
    int terms_first_ = 0, terms_count_ = 0, terms_p_ = 0, terms_mode_ = -1;
    // The last batch solved side by side (k_solve), whose points' solutions
    // hold their coefficients until their turn in k_bands.
    int solved_first_ = 0, solved_count_ = 0, solved_p_ = 0, solved_mode_ = -1;
    int sum_batch_ = 1;  // the points a batch takes (steps)
    // The density-matrix products of small band problems, gathered over a
    // list's points and added to the records when the list ends (null:
    // each point's products are added at its turn).
    std::unique_ptr<bands::GatheredOneCentreProducts> gathered_sums_;
    engine::MemoryHold gathered_held_;
    void flush_gathered_sums();
    // Problems below the batched order, many points a thread (steps).
    bool small_points_ = false;
    // A batch's loop: each thread on its own points where it has several
    // (small problems, whose blocks are too small to share), the points'
    // blocks shared with the threads that have none otherwise.
    void batch_loop(int count, int threads, const std::function<void(int index, int thread)>& body) const;
    engine::MemoryHold terms_held_;
};

}  // namespace bandmode
