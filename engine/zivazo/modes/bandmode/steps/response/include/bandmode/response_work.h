#pragma once
// The file work of the band-mode Response step: the response file names
// with the removal of files an earlier run left under them, the
// first-order density files of the one perturbation, the density-file pass
// into them (the new density minus the iteration's input as source and
// start) and out of them (the input plus the converged response), the
// Fermi-level density as their part G, and the removal of every response
// file at the end of the step.  The object lives for the whole run: the
// names are built once and the report of removed files is made once.

#include "bandmode/response_step.h"
#include "density/data_files.h"
#include "density/multipoles.h"
#include "lrt_loop/band_response_density.h"
#include "lrt_loop/delpot.h"
#include "lrt_loop/core_response_step.h"
#include "lrt_loop/density_mixing.h"
#include "lrt_loop/fermi_correction.h"
#include "lrt_loop/polarizability_screening.h"
#include "lrt_loop/screening_step.h"
#include "lrt_loop/response_update.h"
#include "lrt_loop/response_file_set.h"
#include "lrt_scf/first_order.h"
#include "lrt_scf/stored_densities.h"
#include "lrt_scf/xc_response.h"
#include "lrt_setup/response_storage.h"
#include "responsesums/little_group.h"
#include "scfsetup/space_group_setup.h"
#include "settings/ini_settings.h"
#include "supercond/linear_response_settings.h"
#include "engine/memory_book.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace potential {
class StepProductCache;
}

namespace engine {
class ScratchNames;
}

namespace bandmode {

struct ResponseWorkInput {
    // The perturbations the work carries, (component, perturbation) with the
    // perturbation outer, and what places them.  The defaults are the band
    // mode's: its one pair (2, 1) at q = 0, on the names LRT_STORAGE makes.
    // A phonon run gives its computed (polarisation, atom) pairs with the
    // whole ranges they are taken from, its q (units of 2 pi / A), the names
    // of its file plan, its scheme and run task (1 fstart .. 5 epimat),
    // which set how the start treats the stored files, and the letters of
    // its polarisations.
    std::vector<lrt_chi::PairKey> pairs{{2, 1}};
    int nptb = 1, my_lowest = 2, my_highest = 2;
    std::array<double, 3> q{};
    std::function<std::filesystem::path(int my, int iptb, int unit)> names;
    int scheme = lrt_scf::kBandResponse;
    int run_mode = 1;
    std::function<char(int my)> letter;  // empty: 'v'
    // Which pair feeds which in the density updates (empty: each itself alone).
    std::function<double(int my, int iptb, int my1, int iptb1)> coupling;
    // The book the arrays of the response files are held on (may be null).
    engine::MemoryBook* memory = nullptr;
    // The book the tables kept for the whole run (the Coulomb steps'
    // plane-wave tables) are held on (may be null).
    engine::MemoryBook* tables_memory = nullptr;
    // Whether the work keeps what its one q and ground state fix through all
    // its iterations (the Coulomb plane-wave tables, the interstitial xc
    // kernels).  The band mode always does; a phonon run's work at its q
    // asks for it, a work made only for its sizes does not.  Asking keeps
    // the plane waves' harmonics too (some MB, which the band mode does not
    // take).
    bool keep_q_tables = false;
    // The ground state's plane-wave density, auxiliary charge and moments,
    // which the phonon scheme's moving spheres carry (phonon runs only).
    const lrt_scf::GroundCharge* ground = nullptr;
    // The magnon scheme's applied field of each pair and the ground-state
    // spin splitting the "plwave1" and "plwave2" fields act through (magnon
    // runs only).
    std::function<lrt_scf::AppliedField(int my, int iptb)> field;
    const lrt_scf::GroundSplitting* splitting = nullptr;

    int plzmax = 30;                          // LRTFILE "plzmax"
    std::vector<std::string> unit_paths;      // the run's scratch paths of units 1..99
    std::filesystem::path scratch_folder;
    engine::ScratchNames* registry = nullptr;  // the orderly stop removes the names entered here
    // The iteration's density file (its layout, components, meshes and
    // structure frame) and the density in memory that the step screens and
    // gets back screened.
    const density::DataFileRun* density_file = nullptr;
    density::DensityArrays* density = nullptr;
    std::vector<std::array<double, 3>> gplw;  // the plane waves 0..NPLW, units 2 pi / A
    bool spin_average = false;                // "lsd" none with plain LDA and two spins
    int hub_scheme = 0;
    // The HUBFILE data of lda+u and lda+c (empty otherwise): DelPot adds
    // the first-order potential matrices of the correlated shells
    // (LRT_HUBPOT) and ScrPot prints their occupation change.
    lrt_chi::DelPotHubbard hubbard;
    // The Fermi-level density of the iteration's band pass, in the layout of
    // the density arrays (the states at the Fermi level, each with its
    // density-of-states weight).
    std::function<density::DensityArrays()> fermi_level_density;
    // lda+c and lda+u: the correlated shells whose occupation matrices the
    // density-file pass and the Fermi-level density carry, and the
    // Fermi-level occupation matrices of the pass fermi_level_density ran
    // (called after it).  Unset for every other scheme.
    std::function<lrt_chi::CorrelatedOccupations()> correlated_occupations;
    std::function<zivazo::hub::LocalSet()> fermi_level_occupations;
    // What the ground-state moments read: the spheres, their meshes, the
    // atoms, the plane waves and the smoothing of the auxiliary charge.  The
    // response Coulomb potential is made on the same.
    const density::MomentInputs* moments = nullptr;

    // What the first-order potential reads besides the geometry: the
    // real-space mesh and the plane-wave tables of the interstitial, the
    // spheres of the step function, the Gaunt table, the nuclear charges and
    // the sort names by sort, the functional, the radial-function key
    // ("radpot" of the run) and the LRTFILE "delrad" code.
    const density::MeshGeometry* mesh = nullptr;
    const scfsetup::PlaneWaves* plane_waves = nullptr;
    const scfsetup::SphereSet* spheres = nullptr;
    // The ground state's step-function table, shared with the first-order
    // potential's product with the step function (may be null).
    std::shared_ptr<potential::StepProductCache> step_product;
    const harmonics::GauntTable* gaunt = nullptr;
    std::vector<double> znuc;
    std::vector<std::string> sort_names;
    lrt_scf::XcKeys xc;
    int radpot = 1;
    int delrad = lrt_scf::kDelradOn;

    // What the density updates and the Broyden mixing read: the LRTFILE's
    // iteration tables of the perturbation (limit, accuracy, mixing values,
    // Broyden l limit and start), the Broyden history length (INIFILE
    // "nbroy"), and the atom holding
    // each point of the real-space mesh (0: the interstitial), the mesh's
    // points first in a table that may be longer (the run's is sized for
    // the Miller box).
    const supercond::LinearResponseSettings* lrt = nullptr;
    // The polarizability shells the run's own PolarZ step left (LPLZ: a
    // phonon run at Gamma or on the zone boundary sets them to 0, and then
    // nothing is screened); below 0, the LRTFILE's "plzshl".
    int lplz = -1;
    // The screening of the output densities by the polarizability set that
    // PolarZ step made (null: the run screens nothing).
    std::shared_ptr<const lrt_chi::PolarizabilityScreening> polarizability;
    int nbroy = 15;
    const std::vector<int>* point_atoms = nullptr;

    // What the core step reads: the sorts' atomic configurations (nuclear
    // and core charges, soft or frozen core, the deep-core levels as the
    // iteration's core step left them) and the iteration's potential, whose
    // spherical part the core states are found in; the run's abort check.
    const std::vector<zivazo::SortSettings>* sorts = nullptr;
    const density::PotentialArrays* potential = nullptr;
    std::function<void()> check_abort;

    // What the closing symmetrisation of the band pass's first-order density
    // reads: the run's space group (at q = 0 each of its elements belongs to
    // the group of q), the primitive translations (Cartesian, units of a)
    // whose integer combinations are the plane waves, and the valence
    // renormalisation of the iteration's density step (empty: 1).
    const scfsetup::GroupSetup* group = nullptr;
    std::array<std::array<double, 3>, 3> translations{};
    std::function<double()> renormalisation;

    // A phonon matrix-element run (epimat) on a q-point mesh: the stored
    // points, the mesh's operations and the location of q on the mesh, from
    // which each pair's start density is interpolated.  Null where the
    // q-points were listed (no mesh tables): the run's q is then a stored
    // point itself, and its own stored density is the start.
    std::shared_ptr<const lrt_scf::StoredInputs> stored;
};

// The band pass's first-order density of perturbation (my, iptb), the band
// mode's (2, 1) unless given, on its working files: part D of units 33 and
// 35 cleared, and a panel's sums added to it, the sphere sums in the layout
// of the files' sphere record shape and the interstitial ones by (wave
// 0..NPLW, spin, channel).
void clear_pass_density(lrt_chi::ResponseFileSet& files, int my = 2, int iptb = 1);
void add_pass_density(lrt_chi::ResponseFileSet& files, std::span<const lrt_scf::cplx> radial,
                      std::span<const lrt_scf::cplx> local, std::span<const lrt_scf::cplx> dps, int my = 2,
                      int iptb = 1);

// The geometry of the response steps from the inputs of the ground-state
// moments: spheres, radial meshes, atoms, plane waves, the auxiliary-charge
// smoothing by (l, sort), lattice constant and cell volume.  Every sort
// expands up to its LMAXV.
lrt_scf::ResponseGeometry response_geometry(const density::MomentInputs& moments);

class ResponseWork {
public:
    explicit ResponseWork(ResponseWorkInput in);
    ~ResponseWork();

    // Sets the entries of `steps` this object does: LRT_STORAGE, the
    // first-order density and potential files, LRT_RHOFILES "SET" and
    // "GET", LRTFRM, the ground-state density read-back and the removal of
    // the response files.
    void join(ResponseSteps& steps);

    // LRT_STORAGE: the names, built on the first call, and the files of
    // those names removed from the scratch folder (reported on the first
    // call only).
    void storage();
    // The density and the potential handlers of every pair, opened on the
    // names with their arrays taken (held on the memory book).
    void open_densities();
    void open_potentials();
    // The start of a stored-file run before the loop: in an update run
    // (run task 3) LRT_DROINIT and SPLDPS carry every pair's stored density
    // onto the run's radial meshes and plane waves; LRT_DROROT turns them to
    // the run's magnetisation axes (two spins with off-diagonal components,
    // run tasks 2 and 4; an update run of such densities is refused).
    void restart_files();
    void set_densities();
    std::optional<lrt_chi::CorrelatedOccupations> correlated_occupations() const;
    void fermi_density();
    void get_densities();
    // The ground-state density read back from the iteration's density file
    // at the start of each response iteration, into arrays of this object
    // (the density in memory, the new density, is left as it is).
    void read_ground_density();
    const density::DensityArrays& ground_density() const { return ground_; }
    // DelPot: the first-order potential of the perturbation from its
    // first-order density (the working files) over the ground-state density
    // read back last, into the potential files.
    void potential(int iteration);
    // The start mode the response routines read: 1 until the first
    // iteration's update, 2 after it.
    int start_mode() const { return mode_; }
    // LRT_NEWDRO and LRT_NEWDPS of iteration i (0: the start, which also
    // takes every pair's settings from the LRTFILE tables and the start mode
    // from the run task); whether the first-order density has converged.
    bool update(int iteration);
    // MIXDBRD with call code 1 (before the pass) or 2 (after it); the
    // history of the perturbation is kept in the scratch folder under its
    // unit-23 name.
    void mix(int iteration, int callcode);
    std::filesystem::path history_file() const { return file_name(23); }
    // PolarZ without polarizability shells ("plzshl" 0): the Fermi-level
    // charges of the files proper and no column.  With shells the step
    // needs the band sums of the polarizability (bandmode::POLARZ, which
    // calls the Coulomb piece below); without them it stops the run.
    void polarizability();
    // LRT_PLZCOUL on the polarizability columns PolarZ wrote: the Fermi-level
    // charges, then each column made neutral with the Fermi-level density.
    void polarizability_coulomb(const lrt_chi::PolarizabilityColumns& columns);
    // What the PolarZ step of this iteration left: its shell count (0: the
    // unscreened mode) and the screening ScrPot applies (null: none).
    void set_polarizability(int lplz, std::shared_ptr<const lrt_chi::PolarizabilityScreening> screening);
    // LrtFrm: the output density (the working files) made neutral with the
    // Fermi-level density of the files proper.
    void fermi_correction();
    // LrtCor: the change of the soft core density in the spherical
    // first-order potential of the last DelPot step, added to the output
    // density (LRTFILE "delrad" and "delcor" on).
    void core();
    // ScrPot: the screened-charge table of the output density against the
    // input charges of the last DelPot step (up to the second start mode).
    void screening();
    const lrt_chi::DelPotState& potential_state() const { return delpot_; }
    // The same state for the DynMat step of a phonon run, whose Hartree and
    // boundary pieces refill each pair's Coulomb arrays from its density.
    lrt_chi::DelPotState& potential_state() { return delpot_; }
    // The exchange-correlation inputs DelPot reads: the ground-state density
    // read back last, the functional, the Gaunt table and the nuclear
    // charges, on the geometry; the real-space mesh and plane waves of the
    // interstitial.
    lrt_scf::SphereXcInputs sphere_xc_inputs();
    lrt_scf::PlaneWaveXcInputs plane_wave_xc_inputs() const;
    // The first-order density of pair (my, iptb) as its working files hold
    // it (after the band pass, the pass's output) and the first-order
    // potential the last DelPot step wrote, into `f` (made to the
    // geometry's shape).
    void first_order(int my, int iptb, lrt_scf::FirstOrderFields& f);
    // The band pass's closing step (LRT_SYMDRO, LRT_SYMDPS): the density the
    // pass accumulated over the irreducible points in the working files
    // becomes its average over the group, times the valence
    // renormalisation, plus the source term of the files proper.
    void symmetrise();
    // The band pass's density and potential on the perturbation's files:
    // part D of both working files cleared before the pass sums anything;
    // a panel's sums added to it, the sphere sums in the layout of
    // pass_sphere_shape() and the interstitial ones by (wave 0..NPLW, spin,
    // channel); the potential the pass works in (sphere, correlated-shell
    // matrices, interstitial and its step product) read back from the
    // potential files DelPot wrote.
    void clear_pass_density();
    responsesums::SphereRecordShape pass_sphere_shape();
    void add_pass_density(std::span<const lrt_scf::cplx> radial, std::span<const lrt_scf::cplx> local,
                          std::span<const lrt_scf::cplx> dps);
    const lrt_chi::ResponsePair& read_pass_potential();
    // The same for pair (my, iptb) of several (the phonon pass keeps one
    // potential per pair through a panel: `out` is the caller's).
    void clear_pass_density(int my, int iptb);
    void add_pass_density(int my, int iptb, std::span<const lrt_scf::cplx> radial,
                          std::span<const lrt_scf::cplx> local, std::span<const lrt_scf::cplx> dps);
    void read_pass_potential(int my, int iptb, lrt_chi::ResponsePair& out);
    // The valence renormalisation of the iteration's density step (1
    // without one).
    double renormalisation() const;
    // The iterations pair (my, iptb) has left (0: converged or not carried).
    int activity(int my, int iptb) const;

    // The four response files and WGTFILE deleted, the handlers closed.
    void remove_files();

    // The geometry of the run's response steps, built at the first call.
    const lrt_scf::ResponseGeometry& geometry();
    // The step function's product tables the first-order potentials use.
    lrt_scf::StepInputs step_inputs() const { return {in_.plane_waves, in_.spheres, nullptr, 1, in_.step_product.get()}; }

    const lrt_setup::ResponseNames& names() const { return names_; }
    // The file of unit 31..37 of the band mode's perturbation: the special
    // names for the files proper (32, 34, 36, 37), the per-perturbation
    // names for the working files; with names of the input, those of pair
    // (my, iptb).
    std::filesystem::path file_name(int unit) const;
    std::filesystem::path file_name(int my, int iptb, int unit) const;
    const std::vector<lrt_chi::PairKey>& pairs() const { return in_.pairs; }
    const std::array<double, 3>& q() const { return in_.q; }
    // What the arrays of the open handlers hold, in megabytes.
    double held_megabytes() const { return held_.held(); }
    // The handlers while the step holds them (null otherwise).
    lrt_chi::ResponseFileSet* files() { return files_.get(); }

private:
    // Whether the run's one q keeps the Coulomb wave tables and mesh xc kernels.
    bool keeps_q_tables() const;
    lrt_chi::ResponseFileSet& open_files();
    void hold_arrays();
    // The pair arrays DelPot, the mixing and the screening step keep from
    // one call to the next, on the book under `routine`'s name.
    void hold_step_pairs(std::string_view routine);
    int polarizability_shells() const;

    ResponseWorkInput in_;
    engine::MemoryHold held_;
    lrt_setup::ResponseNames names_;
    bool named_ = false;
    bool report_ = true;
    bool interpolation_warned_ = false, cancellation_warned_ = false;  // the start's doubts, said once
    std::unique_ptr<lrt_chi::ResponseFileSet> files_;
    density::DensityArrays ground_;
    std::unique_ptr<lrt_scf::ResponseGeometry> geometry_;
    lrt_chi::UpdateInputs update_inputs();

    lrt_chi::DelPotState delpot_;
    lrt_chi::ResponsePair pass_potential_;
    // The plane-wave images of the group's operations, for every pass's
    // symmetrisation (the group and the plane waves are the run's).
    std::vector<std::vector<int>> rotated_waves_;
    int mode_ = 1;
    std::map<lrt_chi::PairKey, int> activity_;
    std::map<lrt_chi::PairKey, lrt_chi::MixingSettings> mixing_;
    std::map<lrt_chi::PairKey, lrt_chi::PairBroyden> broyden_settings_;
    lrt_chi::MixingWeights weights_;
    lrt_chi::UpdateTables tables_;
    std::unique_ptr<lrt_chi::DensityMixing> broyden_;
    lrt_scf::CoulombState fermi_coulomb_;
    // LrtFrm's charges of the Fermi-level density, kept while part G of
    // the files stays as fermi_density() wrote it.
    lrt_chi::FermiCharges fermi_charges_;
    lrt_chi::ScreeningState screening_;
    engine::MemoryHold step_pairs_held_;
    // LRT_VEXCH's kernel values at the sphere points, the same for every
    // iteration and perturbation of the run's ground state.
    lrt_scf::SphereXcKernels xc_kernels_;
    // LRT_VXCPLW's kernel values at the interstitial mesh points, kept the
    // same way (band mode), on the book of the kept tables.
    lrt_scf::SphereXcKernels mesh_xc_kernels_;
    // What the geometry's Coulomb plane-wave tables hold, on the book.
    engine::MemoryHold wave_tables_held_;
};

}  // namespace bandmode
