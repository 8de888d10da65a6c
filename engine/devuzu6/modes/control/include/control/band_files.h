#pragma once
// The band stream's input checks: INIFILE and STRFILE in the older dialect,
// the older file rules (BND_STORAGE) with their 22 file codes, the task-file
// control parts, and the settings cross-checks (TESTINP).

#include "bandmode/band_storage.h"
#include "bands/task_settings.h"
#include "bandmode/zivazo_mode.h"
#include "control/older_files.h"
#include "runcontrol/run_state.h"
#include "settings/ini_settings.h"
#include "structure/structure_record.h"

#include <array>
#include <string>
#include <string_view>

namespace devuzu6 {

// What the band stream's set-up keeps for the steps after the checks: the
// newer engine's band-run data, which the set-up steps fill in turn.
struct OlderBandRun : bandmode::BandModeRun {
    // The older loop stops on a failed Broyden step and writes its density
    // file in the older layout; its structure-constant files are its own.
    // Its MakeHAN stops with one text for both smoothing root searches; its
    // sphere-boundary report prints E14.7 numbers beside the sort tags.
    // In its rotation files a product of two proper rotations is proper.
    // Its runs along lines build no k-mesh, and its spin-orbit integrals
    // weigh with the mass at the ket's tail energy.
    OlderBandRun() {
        failed_broyden_step_stops = true;
        older_density_layout = true;
        cache_owner = "devuzu6";
        han_no_root_text = " NO ROOT FOUND IN <GAROOT>";
        boundary_report_older_form = true;
        older_kpoint_counts = true;
        lines_without_mesh = true;
        spin_orbit_ket_energy = true;
        stored_atoms_by_identity = true;
        proper_rotation_products = true;
    }
    // The odf task's internal energy points per frequency step (ODFFILE
    // nenropt).
    int odf_nenr = 2;
};

// The codes of the older file rules, in the order they are applied.
inline constexpr std::array<std::string_view, 22> BAND_FILE_CODES{
    "hub", "hop", "enr", "pnt", "con", "ftr", "atm", "grp", "scf", "hbr", "hpp",
    "psi", "bnd", "frs", "pot", "dos", "grf", "opt", "odf", "chi", "fat", "out"};

// Run levels the requested outputs give.
inline constexpr int LEVEL_NONE = -1, LEVEL_SETUP = 0, LEVEL_SCF = 1, LEVEL_BANDS = 4, LEVEL_FAT_BANDS = 5;

// The file rules: names and statuses of the 22 kinds (d.files), the task
// files' control parts (d.task), the band window opened for the tasks that
// need every band, OUTFILE, the 100 scratch names (tables), and the run
// level, which lowers `lift` for set-up and band tasks.  Expects d.ini and
// d.str read; every refusal ends the run.
void BND_STORAGE(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d);

// READGRF_CTRL: the control section of the Green-function task's GRFFILE
// as the task writes it (nEnrGRF, EminGRF, EmaxGRF, nDiv(:)): the energy
// mesh(i) = EminGRF + i (EmaxGRF - EminGRF) / nEnrGRF, i = 0..nEnrGRF, and
// the tetrahedron mesh.
void READGRF_CTRL(const std::string& path, taskfiles::TaskShared& shared, taskfiles::GreenTaskSettings& green);

// READCHI_CTRL: the control section of the susceptibility task's CHIFILE
// (nOmgCHI 10, wMinCHI and wMaxCHI 0): the frequency mesh
// w(i) = wMinCHI + i (wMaxCHI - wMinCHI) / nOmgCHI, i = 0..nOmgCHI; the
// weights mesh ndiw(:) (the valence mesh when its first division is 0),
// the semicore mesh 1 1 1.  The valence mesh is not read.
void READCHI_CTRL(const std::string& path, taskfiles::TaskShared& shared, taskfiles::ChiTaskSettings& chi);

// The semicore mesh the task readers leave: INIFILE's (NDIC), or 1 1 1
// when its first division is 0.
std::array<int, 3> task_semicore_mesh(const std::array<int, 3>& ini_ndic);

// READDOS_CTRL: nEnrDOS (100), EminDOS and EmaxDOS (0) give the energies
// emin + i (emax - emin) / n, i = 0..n; ndiv(:) the k-mesh, the weights
// mesh the same, the semicore mesh `ndic` by task_semicore_mesh.
void READDOS_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, const std::array<int, 3>& ndic,
                  bandmode::BandTaskSettings& task);
// READFRS_CTRL: ndiv(:) as READDOS_CTRL, and the drawing cube of section
// cube (three edges and the shift; the unit box shifted by 0.5 without it),
// which the k-mesh then spans.
void READFRS_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, const std::array<int, 3>& ndic,
                  bandmode::BandTaskSettings& task);
// READFAT_CTRL: nDivDir (10) and the lines of section dirs (labels from
// columns 2 and 4, the six coordinates from the first 80 columns); the
// structure's lines stay when the section holds no more than its header.
// The tetrahedron meshes are not touched.
void READFAT_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, bandmode::BandTaskSettings& task);

// The odf task's nenropt from the control section of ODFFILE (default 2).
int READODF_NENR(const std::string& path);

// READINI, READSTR, BND_STORAGE, TESTINP and the settings listing, in that
// order.
void BAND_INPUT_CHECKS(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d);

}  // namespace devuzu6
