// IMGFILE: the spectral-image task.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

#include <cmath>

namespace taskfiles {

namespace {

// A storage switch: store and false on five letters, true, auto and none on
// four; "auto" gives `auto_value`.
int storage_switch(const std::string& word, int auto_value, const char* key) {
    // The words are matched by their beginning, so "stored" counts as "store". A word outside the
    // list stops the run and names the key.
    if (starts(word, "store") || starts(word, "true")) return 1;
    if (starts(word, "auto")) return auto_value;
    if (starts(word, "false") || starts(word, "none")) return 0;
    engine::TERMINATE(std::string("<GET_GETIMG>:: Wrong parameter ") + key + " in IMGFILE");
}

}  // namespace

// The k-grid, windows, line divisions and partial-character switch go to shared, the storage
// switches and broadening to image. The line divisions start from the value already in shared, not
// from ctx.ndivdir.
void GET_GETIMG(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, ImageTaskSettings& image) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    shared.kgrid =
        kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_DIRS, "IMGFILE");
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);
    read_line_divisions(ctrl, shared.ndivdir);
    image.poldata = storage_switch(read_word(ctrl, "poldata", "auto", "! Store Poles of G(k,w)"), 0, "PolData");
    image.srfdata = storage_switch(read_word(ctrl, "srfdata", "auto", "! Store ImG(k,w) as a surface data"), 0, "SrfData");
    // The one switch whose "auto" means 1: a file that names none of the four keys stores the
    // color map alone.
    image.mapdata = storage_switch(read_word(ctrl, "mapdata", "auto", "! Store ImG(k,w) as a color map"), 1, "MapData");
    image.widdata = storage_switch(read_word(ctrl, "widdata", "auto", "! Store ImG(k,w) as line widths"), 0, "WidData");
    const std::string fat = read_word(ctrl, "fatdata", "true", "! Store partial characters (true/false)");
    // Any word other than false, none or atom gives 1, so a misspelt one stores the characters
    // instead of stopping as the switches above do.
    if (starts(fat, "false") || starts(fat, "none"))
        shared.fatdata = 0;
    else if (starts(fat, "atom"))
        shared.fatdata = 2;
    else
        shared.fatdata = 1;
    double winbot = NO_LIMIT;
    zivazo::READ_CHAR(ctrl, "winbot", winbot, label("! Select bands to output: Ef-WinBot"));
    // The sign is dropped, so -0.5 and 0.5 select the same window below the Fermi level.
    shared.winbot = std::abs(winbot);
    // The default follows the method: the linear-response window for 1 and 2, no limit for 3 and
    // 4. For another method the value left in shared stands.
    double wintop = shared.wintop;
    if (ctx.method == 1 || ctx.method == 2) wintop = ctx.window;
    if (ctx.method == 3 || ctx.method == 4) wintop = NO_LIMIT;
    zivazo::READ_CHAR(ctrl, "wintop", wintop, label("! Select bands to output: Ef+WinTop"));
    shared.wintop = std::abs(wintop);
    zivazo::READ_CHAR(ctrl, "damimg", image.damimg, label("! Minimal broadening for ImG(k,w)"));

    share_weight_files(read_weight_files(text, image.files, AbsentFileSection::reset), image.files, shared);
    read_kpoint_sections(text, ctx, shared, "GET_GETIMG", "IMGFILE");
    // Comes last because it judges what the k-point sections have left in shared.
    require_line_points(shared);
}

}  // namespace taskfiles
