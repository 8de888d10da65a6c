/*
 * Reads the control files of two tasks, FRSFILE and DOSFILE, into the task settings. Both readers
 * open the ctrl section for their own keys and share read_kgrid_and_mesh for the k-grid and
 * tetrahedron mesh, then read_sections for the weight files and k-points. They differ in what an
 * "auto" grid means: the cube grid for FRSFILE, the Gbas grid for DOSFILE.
 */
#include "bandmode/task_files.h"

#include "bandmode/dos_mesh.h"
#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"

#include <cmath>

namespace bandmode {

namespace {

using taskfiles::label;
using taskfiles::read_abs;
using taskfiles::read_word;
using taskfiles::starts;
using zivazo::Section;

// Methods above 2 get no limit, so by default their bands are not cut by a window around the Fermi
// level.
double window_default(const TaskReadContext& ctx) { return ctx.method <= 2 ? ctx.window : taskfiles::NO_LIMIT; }

void read_kgrid_and_mesh(Section& ctrl, int auto_code, std::string_view file, const TaskReadContext& ctx,
                         BandTaskSettings& task) {
    task.kgrid = taskfiles::kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"),
                                       auto_code, file);
    taskfiles::read_tetrahedron_mesh(ctrl, ctx.ndiv, task);
}

void read_sections(std::vector<zivazo::Record>& text, std::string_view file, const TaskReadContext& ctx,
                   BandTaskSettings& task) {
    taskfiles::TaskWeightFiles own;
    taskfiles::share_weight_files(taskfiles::read_weight_files(text, own, taskfiles::AbsentFileSection::reset), own,
                                  task);
    taskfiles::read_kpoint_sections(text, ctx, task, "GET_GETFAT", file);
}

}  // namespace

void GET_FRSFILE(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task) {
    auto text = taskfiles::control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    read_kgrid_and_mesh(ctrl, KGRID_CUBE, "FRSFILE", ctx, task);
    // Gives the line divisions the run's values before the file's own keys are looked at.
    task.ndivdir = ctx.ndivdir;
    taskfiles::read_line_divisions(ctrl, task.ndivdir);
    const std::string vec = read_word(ctrl, "vecdata", "none", "! None/Evel/Spin for vector fields");
    if (starts(vec, "none")) task.frsvec = 0;
    else if (starts(vec, "evel")) task.frsvec = 1;
    else if (starts(vec, "spin")) task.frsvec = 2;
    else engine::TERMINATE("Keyword VECDATA is not recognized in <FRSFILE>");
    // Spin fields need norbs = 2; otherwise the request is dropped with a message and the rest of
    // the file is still read, unlike an unknown keyword, which goes to TERMINATE.
    if (task.frsvec == 2 && ctx.norbs != 2) {
        engine::write_line("<FRSFILE>:: No spin fields calculation possible if NORBS=1");
        task.frsvec = 0;
    }
    task.winbot = read_abs(ctrl, "winbot", window_default(ctx), "! Select bands to output: Ef-WinBot");
    task.wintop = read_abs(ctrl, "wintop", window_default(ctx), "! Select bands to output: Ef+WinTop");
    read_sections(text, "FRSFILE", ctx, task);
}

void GET_GETDOS(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task) {
    auto text = taskfiles::control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    const taskfiles::MeshKeys k =
        taskfiles::read_mesh_keys(ctrl,
                                  {"nenrdos", "! Energy mesh for DOS", 100, "emindos", "! Min.Energy (Ry) for DOS", 0.0,
                                   "emaxdos", "! Max.Energy (Ry) for DOS", 0.0, "wbnddos", "meshdos", "MESHDOS"},
                                  "DOSFILE");
    task.nenrdos = k.n;
    task.wbnddos = k.wbnd;
    task.meshdos = k.kind;
    const std::string fat = read_word(ctrl, "fatdata", "true", "! Store partial characters (true/false)");
    // Anything but false or none switches the partial characters on, so a misspelt value counts as
    // true.
    task.fatdata = (starts(fat, "false") || starts(fat, "none")) ? 0 : 1;
    read_kgrid_and_mesh(ctrl, KGRID_GBAS, "DOSFILE", ctx, task);
    read_sections(text, "DOSFILE", ctx, task);
    // The energy limits are not stored in the task by themselves; they reach it only through this
    // mesh.
    task.edos = dos_energy_mesh(task.nenrdos, task.meshdos, k.wmin, k.wmax, k.wbnd);
}

}  // namespace bandmode
