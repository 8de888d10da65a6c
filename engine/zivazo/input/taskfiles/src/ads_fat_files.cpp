// ADSFILE of the atoms mode and FATFILE of the band and superconductivity
// modes.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include <cmath>

namespace taskfiles {

namespace {

enum class FatMode { band, supra };

void read_fatfile(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, FatMode mode) {
    const bool band = mode == FatMode::band;
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    shared.kgrid =
        kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_DIRS, "FATFILE");
    read_tetrahedron_mesh(ctrl, band ? ctx.ndiv : shared.ndiv, shared);
    shared.ndivdir = ctx.ndivdir;
    read_line_divisions(ctrl, shared.ndivdir);
    const std::string fat = read_word(ctrl, "fatdata", "true", "! Store partial characters (true/false)");
    shared.fatdata = (starts(fat, "false") || starts(fat, "none")) ? 0 : 1;
    // The band mode also stores the characters summed per atom.
    if (band && starts(fat, "atom")) shared.fatdata = 2;
    shared.winbot = read_abs(ctrl, "winbot", NO_LIMIT, "! Select bands to output: Ef-WinBot");
    // The band mode's methods of the linear-response window limit the bands
    // above the Fermi level by it.
    const double top = band && ctx.method <= 2 ? ctx.window : NO_LIMIT;
    shared.wintop = read_abs(ctrl, "wintop", top, "! Select bands to output: Ef+WinTop");
    if (band) {
        TaskWeightFiles own;
        share_weight_files(read_weight_files(text, own, AbsentFileSection::reset), own, shared);
    }
    read_kpoint_sections(text, ctx, shared, "GET_GETFAT", "FATFILE");
    require_line_points(shared);
}

}  // namespace

void INI_GETADS(const std::string& path, AdsSettings& ads) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    const MeshKeys k = read_mesh_keys(ctrl,
                                      {"nenrads", "! Real axis grid", 100, "eminads", "! Min.Energy", 0.0, "emaxads",
                                       "! Max.Energy", 0.0, "wbndads", "meshads", "MESHADS"},
                                      "ADSFILE");
    ads.n = k.n;
    ads.kind = k.kind;
    ads.wbnd = k.wbnd;
    const MeshMessages msg{"INI_GETADS", "<INI_GETADS> :: Set EmaxAds>EminAds",
                           "<INI_GETADS> :: Set WbndAds<EMaxAds-EMinAds", "WbndAds", "ADSFILE", "energy"};
    // One logarithmic point is the mid-point, as in the other task files.
    ads.energy = task_frequency_mesh(ads.n, ads.kind, k.wmin, k.wmax, k.wbnd, msg);
    ads.energy.resize(ads.n >= 0 ? static_cast<std::size_t>(ads.n) + 1 : 0);
}

void GET_GETFAT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared) {
    read_fatfile(path, ctx, shared, FatMode::band);
}

void SUP_GETFAT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared) {
    read_fatfile(path, ctx, shared, FatMode::supra);
}

}  // namespace taskfiles
