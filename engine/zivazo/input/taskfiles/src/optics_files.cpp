// OPTFILE (optics, Hall and Berry curvature) and TRAFILE (transport).

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

#include <cmath>

namespace taskfiles {

namespace {

// The scheme word, compared on its first three letters.
int scheme_code(const std::string& word, std::initializer_list<const char*> words, const char* file) {
    // Gives the position counted from 0, and the callers compare it with the scheme constants, so
    // the order of the list matters. "optics" begins with "opt" and gives 0 in OPTFILE but 1 in
    // TRAFILE, where "tra" comes first.
    int code = 0;
    for (const char* w : words) {
        if (starts(word, w)) return code;
        ++code;
    }
    engine::TERMINATE(std::string("Keyword SCHEME is not recognized in <") + file + ">");
}

// The optics mesh keys, which OPTFILE and TRAFILE both carry.
MeshKeys read_optics_keys(Section& ctrl, const char* file) {
    return read_mesh_keys(ctrl,
                          {"nomgopt", "! Frequency mesh for optics", 10, "wminopt", "! Min.Frequency (Ry)  for optics", 0.0,
                           "wmaxopt", "! Max.Frequency (Ry)  for optics", 1.0, "wbndopt", "meshopt", "MESHOPT"},
                          file);
}

// Builds the points before the range check, which needs them. `routine` and `file` go into the
// stop texts, so that a bad range names the file it came from.
TaskFrequencyMesh optics_mesh(const MeshKeys& k, const std::string& routine, const char* file) {
    const MeshMessages msg{routine, "<" + routine + "> :: Set WmaxOpt>WminOpt",
                           "<" + routine + "> :: Set WbndOpt<WmaxOpt-WminOpt", "WbndOpt", file};
    TaskFrequencyMesh mesh{k.n, task_frequency_mesh(k.n, k.kind, k.wmin, k.wmax, k.wbnd, msg)};
    require_mesh_range(k, mesh.omega, routine, file);
    return mesh;
}

}  // namespace

// The keys are read first and the mesh is built at the end, after the scheme has had its say on
// the count. A bad frequency range therefore stops the run when the k-grid and weight files are
// already stored in shared.
void GET_GETOPT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, OpticsTaskSettings& optics) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    optics.scheme =
        scheme_code(read_word(ctrl, "scheme", "opt", "! Optics/Hall/Berry for scheme"), {"opt", "hal", "ber"}, "OPTFILE");
    MeshKeys k = read_optics_keys(ctrl, "OPTFILE");
    // The Hall and Berry schemes use a single frequency.
    if (optics.scheme == OPT_HALL || optics.scheme == OPT_BERRY) k.n = 0;
    shared.kgrid =
        kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_GBAS, "OPTFILE");
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);
    // The key is read under every scheme but takes effect for Berry alone; the other schemes keep
    // the window of the run.
    double window = ctx.window;
    zivazo::READ_CHAR(ctrl, "window", window, label("! Select bands to withdraw for Berry"));
    optics.window = optics.scheme == OPT_BERRY ? window : ctx.window;

    share_weight_files(read_weight_files(text, optics.files, AbsentFileSection::reset), optics.files, shared);
    read_kpoint_sections(text, ctx, shared, "GET_GETOPT", "OPTFILE");
    optics.kind = k.kind;
    optics.wbnd = k.wbnd;
    // For Hall and Berry the count is 0 here whatever nomgopt says. With the default limits 0..1
    // the one point is then 0 on a linear mesh and 0.5 on a logarithmic one.
    optics.mesh = optics_mesh(k, "GET_GETOPT", "OPTFILE");
}

// Reads two frequency meshes from one file: the transport mesh from the "tra" keys and an optics
// mesh from the same keys as OPTFILE. The band windows stay in transport, so those in shared are
// not changed.
void GET_GETTRA(const std::string& path, const TaskReadContext& ctx, TaskShared& shared,
                TransportTaskSettings& transport) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    transport.scheme = scheme_code(read_word(ctrl, "scheme", "tra", "! Tra/Opt for transport/optical matrix"),
                                   {"tra", "opt", "mat"}, "TRAFILE");
    const MeshKeys t = read_mesh_keys(ctrl,
                                      {"nomgtra", "! Frequency mesh for transport", 10, "wmintra",
                                       "! Min.Frequency (Ry)  for transport", 0.0, "wmaxtra",
                                       "! Max.Frequency (Ry)  for transport", 1.0, "wbndtra", "meshtra", "MESHTRA"},
                                      "TRAFILE");
    // The pair count is 0 for the transport scheme, yet the transport mesh below is built with t.n
    // under every scheme.
    transport.nomgpair = transport.scheme == TRA_TRANSPORT ? 0 : t.n;
    transport.kind = t.kind;
    const MeshKeys k = read_optics_keys(ctrl, "TRAFILE");
    // Set on each call, so that a value from an earlier read does not survive when the key is
    // absent. The same holds for the windows and the broadening below, whose fallbacks are given
    // in the call and whose signs are dropped.
    transport.wintra = 0.1;
    zivazo::READ_CHAR(ctrl, "wintra", transport.wintra, label("! Window for precise k-integration"));
    transport.winbot = read_abs(ctrl, "winbot", NO_LIMIT, "! Lower window for Band selection");
    transport.wintop = read_abs(ctrl, "wintop", NO_LIMIT, "! Upper window for Band selection");
    transport.damtra = read_abs(ctrl, "damtra", 0.0, "! Constant broadening (Ry) of the bands");
    shared.kgrid =
        kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_DIRS, "TRAFILE");
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);

    share_weight_files(read_weight_files(text, transport.files, AbsentFileSection::reset), transport.files, shared);
    read_kpoint_sections(text, ctx, shared, "GET_GETFAT", "TRAFILE");
    transport.wbnd = t.wbnd;
    // Uses the builder that crowds logarithmic points around zero from both sides, not the one of
    // the optics mesh, which crowds them at its lower limit. An odd nomgtra therefore stops a
    // logarithmic mesh but passes for a linear one.
    transport.mesh = {t.n, transport_frequency_mesh(t.n, t.kind, t.wmin, t.wmax, t.wbnd)};
    require_mesh_range(t, transport.mesh.omega, "GET_GETTRA", "TRAFILE");
    transport.optics_kind = k.kind;
    transport.optics_wbnd = k.wbnd;
    // Built even when the scheme is transport, so the optics keys must form a valid mesh there
    // too.
    transport.optics_mesh = optics_mesh(k, "GET_GETTRA", "TRAFILE");
}

}  // namespace taskfiles
