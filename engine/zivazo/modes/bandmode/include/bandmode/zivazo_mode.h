#pragma once
// The zivazo mode (the engine's own LMTO band mode): its set-up sequence and
// its driver, which picks the loop by the INIFILE method.

#include "bandmode/band_storage.h"
#include "bandmode/lmto_loop.h"
#include "bands/task_settings.h"
#include "scfsetup/setup_inputs.h"
#include "hubfile/hub_state.h"
#include "kmesh/makettr.h"
#include "lattice/clusters.h"
#include "lattice/pseudo_hankel.h"
#include "lattice/screened_constants.h"
#include "lattice/strmsh.h"
#include "runcontrol/run_state.h"
#include "scfsetup/allowed_components.h"
#include "scfsetup/broyden.h"
#include "scfsetup/fft_mesh.h"
#include "scfsetup/gaunt_tables.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/radial_meshes.h"
#include "scfsetup/sphere_radii.h"
#include "scfsetup/stored_density.h"
#include "scfsetup/space_group_setup.h"
#include "settings/hop_model.h"
#include "settings/ini_settings.h"
#include "settings/pntfile.h"
#include "structure/structure_record.h"
#include "supercond/linear_response_settings.h"

#include <array>
#include <functional>
#include <memory>
#include <string_view>

namespace potpar {
struct StageContext;
class OneCentreRecords;
struct HubbardInput;
}  // namespace potpar

namespace bandmode {

class BandPassWork;
class BandTaskOutputs;

// What the set-up of a band-mode run leaves for its loop.
struct BandModeRun {
    zivazo::IniSettings ini;
    zivazo::StructureRecord str;
    supercond::LinearResponseSettings lrt;  // scheme 0 when INPINFO names no LRTFILE
    BandRunFiles files;
    BandTaskSettings task;
    FermiWindow window;
    // What the set-up steps leave for the loop.
    scfsetup::GroupSetup group;
    scfsetup::GauntTables gaunt;
    scfsetup::AllowedComponents components;
    scfsetup::SphereRadii radii;
    scfsetup::RadialMeshes meshes;
    scfsetup::FftMesh fft;
    scfsetup::PlaneWaves plw;
    // The starting density and the linearisation table of panel 1 it carries.
    scfsetup::StartingDensity start;
    scfsetup::LinearisationTable lin;
    lattice::PseudoHankel han;
    double envelope_ecut = 0.0;  // the largest Ecut (Ry) of the basis envelopes' table
    struct HeadEcut {
        double ecut = 0.0;  // Ry
        std::string sort;
        int l = 0;
    } head_ecut;  // the largest Ecut of the envelopes whose l a valence shell occupies
    lattice::TeilorSphere tei;
    lattice::ClusterTables env;
    kmesh::KMesh kmesh;
    kmesh::GroupOps kmesh_ops;
    zivazo::QPointRecord qpoints;
    // The correlated-electron and hopping input, when the run uses them.
    zivazo::hub::HubRunInputs hub_in;
    zivazo::hub::KSpaceInputs hub_kspace;
    zivazo::hub::HubState hub;
    zivazo::HopModel hop;
    // The band pass keeps the coefficients of every band for a later step
    // (also when no optics or transport task asks for them).
    bool keep_all_bands = false;
    // The Bands step keeps its pass (the work with the panel's arrays and
    // record tables) for a later step of the same iteration.
    bool keep_band_pass = false;
    // A later step of the pass sums over the zone on the DMFT step's lattice
    // Green function (the flex mode's chi and FLEX steps): the DMFT step
    // integrates on the tetrahedron meshes at any run level, and an LMTO
    // DMFT step that ends before its post pass leaves the run to that step.
    bool dmft_zone_sums = false;
    // A later step reads the moment factors of the lattice spectrum per band
    // row (the flex mode's FLEX step): the DMFT step keeps the band shares
    // of its window states.
    bool dmft_band_shares = false;
    // The structure constants of the loop's first steps.
    lattice::LatticeInput lattice_geometry;
    lattice::LatticeLists lattice_lists;
    int confile_mode = 0;
    // The lattice's Madelung sums that the Strmsh step writes, which the
    // atomic-sphere method reads in every iteration.
    std::string madelung_file;
    lattice::ScreeningConstants screening;
    lattice::ScreenedConstants screened;
    lattice::ScrconSetup screening_step;  // the set-up of `screened`, which screens the other panels too
    // The Broyden cycle of the run, which the density mixer advances and the
    // local-matrix mixer follows.  With failed_broyden_step_stops a failed
    // kernel step stops the run naming the iteration; otherwise the mixer
    // takes a linear step and starts a new cycle.
    scfsetup::BroydenCycle broyden;
    bool failed_broyden_step_stops = false;
    // The loop's density file is written in the older layout (no
    // "VERSION=2", no control section); either layout is read.
    bool older_density_layout = false;
    // The program named in the fingerprints of CONFILE and FTRFILE (none
    // for this one's).
    std::string cache_owner;
    // The Hubbard energy's two parts are listed in exponent form (the older
    // engine's listing) instead of G14.7.
    bool hubbard_energy_exponent_form = false;
    // The sphere-boundary and charge-transfer reports in the older engine's
    // form: E14.7 numbers and the sorts' "for " tags.
    bool boundary_report_older_form = false;
    // The k-mesh count lines in the older engine's form (KMeshInput).
    bool older_kpoint_counts = false;
    // The lines of a task replace the k-mesh instead of being matched onto
    // it (no maps, weights or tetrahedra in a run along lines).
    bool lines_without_mesh = false;
    // The spin-orbit integrals take the ket's tail energy of both spins in
    // the relativistic mass (potpar::OrbitalSetup).
    bool spin_orbit_ket_energy = false;
    // A stored density of the same atom layout (counts and atom-to-sort
    // pointers) is carried atom by atom, whatever the positions.
    bool stored_atoms_by_identity = false;
    // The run linearises about the stored density without iterating it
    // (phonons, magnons): that density must be the converged ground state
    // of this very structure, and the ground state's density file is left
    // as it was (the run's copy goes to `response_density_file`).
    bool response_start = false;
    std::string response_density_file;
    // A rotation-file product of two proper rotations is a proper rotation
    // (the older engine's rotation tables).
    bool proper_rotation_products = false;
    // The stop text of MakeHAN's root searches (empty: each names itself).
    std::string han_no_root_text;
    // Called by the LMTO band pass after the matrices and structure
    // constants of point k of panel p (mode 0 the band list, 1 the weights
    // mesh) are made and before they are solved; empty: not called.
    std::function<void(BandPassWork& work, int k, int p, int mode)> band_point_matrices;
    // A DMFT driver of the LMTO loop in place of this engine's (empty: this
    // engine's): it runs on the band pass the Bands step kept, fills the
    // density arrays made by `density_arrays` through the pass's band sums
    // and sets the chemical potential `ef`.  `lmto_dmft_energy` is then the
    // DMFT correction of the total energy.
    std::function<void(BandPassWork& work, const std::function<void()>& density_arrays, double& ef)> lmto_dmft_driver;
    std::function<double()> lmto_dmft_energy;
    // Added by the LMTO band pass to the one-centre records of each panel
    // (the response run's static self-energy of rat-dmft; empty: nothing).
    std::function<void(const potpar::StageContext&, potpar::OneCentreRecords&, int ipan)> panel_self_energy;
    // The shells' potential panel_self_energy adds, as the response's sphere
    // set-up takes it (BandPassWorkInput::static_shells; null: none).
    std::shared_ptr<const potpar::HubbardInput> static_shells;
    // The task files of the LMTO band pass in another engine's layout
    // (empty: BND_WRIFAT, BND_WRIDOS and BND_WRIFRS): given the pass, what
    // its task outputs gathered and the chemical potential.
    std::function<void(BandPassWork& work, const BandTaskOutputs& outputs, double ef)> band_task_files;
};

// One named step of the set-up: its 8-character name and its routines.  A
// step without a name is not a step of the set-up that runs it.
struct SetupStep {
    std::string_view name;
    std::function<void(zivazo::RunState&, BandModeRun&)> work;
};
using SetupSteps = std::array<SetupStep, 15>;

// The fifteen set-up steps of this build, in their fixed order.  A step
// whose routines this build lacks ends the run saying so.
SetupSteps band_setup_steps();

// What the task-file readers take from the settings and the structure, and
// the structure's high-symmetry lines in the form the task settings keep
// (shared with the supra mode's fat-band file).
using scfsetup::structure_lines;
using scfsetup::task_read_context;
// The settings keep their own copy of the band window, which the
// cross-checks and the echo read: the window the storage step settled goes
// back into them, then TESTINP and ECHO_INIFILE run.
void check_and_echo_settings(zivazo::RunState& run, zivazo::IniSettings& ini, const FermiWindow& window);

// The parts of the input phase in which the modes that share this set-up
// differ; an empty entry takes the band mode's own: BND_CTRLINF, READLRT
// and BND_STORAGE (which receives the storage inputs of the settings read,
// sets the run level and may widen data.window).
struct SetupInputPhase {
    // Without the gate every step runs with its two step lines: no question
    // is asked in trace mode and the abort file is not polled.
    bool gated = true;
    std::function<void(zivazo::RunState&)> control_strings;
    std::function<void(zivazo::RunState&, BandModeRun&)> mode_file;
    std::function<void(zivazo::RunState&, BandModeRun&, const BandStorageInputs&, int& lift)> storage;
};

// SCF_SETUP: the input phase (control strings, INIFILE, STRFILE, the mode
// file, storage check, cross-checks, echoes), then the steps, each through
// the step gate with its two step lines.
void SCF_SETUP(zivazo::RunState& run, BandModeRun& data, const SetupSteps& steps, const SetupInputPhase& phase = {});

// The driver of the zivazo mode (MODE_CODE 2).
void ZIVAZO_DRIVER(zivazo::RunState& run);

}  // namespace bandmode
