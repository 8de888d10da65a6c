// OPTFILE (optics, Hall and Berry curvature) and TRAFILE (transport).

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

#include <cmath>

namespace taskfiles {

namespace {

// The scheme word, compared on its first three letters.
int scheme_code(const std::string& word, std::initializer_list<const char*> words, const char* file) {
    // The code is the position of the first matching word, counted from 0: "hal" in the OPTFILE
    // list gives 1. The order of each caller's list thus fixes the scheme codes.
    int code = 0;
    for (const char* w : words) {
        if (starts(word, w)) return code;
        ++code;
    }
    engine::TERMINATE(std::string("Keyword SCHEME is not recognized in <") + file + ">");
}

// The optics mesh keys, which OPTFILE and TRAFILE both carry.
struct OpticsKeys {
    // These values stand before any key is read: ten frequencies from 0 to 1 on a linear mesh.
    int n = 10;
    double wmin = 0.0, wmax = 1.0, wbnd = 0.0;
    int kind = MESH_LINEAR;
};

// Leaves the count in k.n, where GET_GETOPT can still replace it before the mesh is built.
void read_optics_counts(Section& ctrl, OpticsKeys& k) {
    zivazo::READ_CHAR(ctrl, "nomgopt", k.n, label("! Frequency mesh for optics"));
}

void read_optics_range(Section& ctrl, OpticsKeys& k, const char* file) {
    zivazo::READ_CHAR(ctrl, "wminopt", k.wmin, label("! Min.Frequency (Ry)  for optics"));
    zivazo::READ_CHAR(ctrl, "wmaxopt", k.wmax, label("! Max.Frequency (Ry)  for optics"));
    zivazo::READ_CHAR(ctrl, "wbndopt", k.wbnd, label("! Effectve bandwidth for the mesh"));
    k.kind = mesh_kind(read_word(ctrl, "meshopt", "auto", "! Frequency mesh: linear/log"), "MESHOPT", file);
}

// Needs the count and the range to be read already. The routine name goes into the messages, so a
// stop over a bad range tells which reader raised it.
TaskFrequencyMesh optics_mesh(const OpticsKeys& k, const std::string& routine, const char* file) {
    const MeshMessages msg{routine, "<" + routine + "> :: Set WmaxOpt>WminOpt",
                           "<" + routine + "> :: Set WbndOpt<WmaxOpt-WminOpt", "WbndOpt", file};
    return {k.n, task_frequency_mesh(k.n, k.kind, k.wmin, k.wmax, k.wbnd, msg)};
}

}  // namespace

// Keys are read from the ctrl section first, then the weight files and k-point sections from the
// same text. The frequency mesh is built at the end, from the count as adjusted for the scheme.
void GET_GETOPT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, OpticsTaskSettings& optics) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    optics.scheme =
        scheme_code(read_word(ctrl, "scheme", "opt", "! Optics/Hall/Berry for scheme"), {"opt", "hal", "ber"}, "OPTFILE");
    OpticsKeys k;
    read_optics_counts(ctrl, k);
    // The Hall and Berry schemes use a single frequency.
    if (optics.scheme == OPT_HALL || optics.scheme == OPT_BERRY) k.n = 0;
    read_optics_range(ctrl, k, "OPTFILE");
    shared.kgrid = kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_GBAS);
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);
    double window = ctx.window;
    zivazo::READ_CHAR(ctrl, "window", window, label("! Select bands to withdraw for Berry"));
    // The window key is read under every scheme, but only Berry keeps its value; the others take
    // the window of the context.
    optics.window = optics.scheme == OPT_BERRY ? window : ctx.window;

    share_weight_files(read_weight_files(text, optics.files, AbsentFileSection::reset), optics.files, shared);
    read_kpoint_sections(text, ctx, shared, "GET_GETOPT", "OPTFILE");
    optics.kind = k.kind;
    optics.wbnd = k.wbnd;
    optics.mesh = optics_mesh(k, "GET_GETOPT", "OPTFILE");
}

// A transport file carries two independent frequency meshes, one from the keys ending in "tra" and
// one from those ending in "opt". Both are built here, whichever scheme was chosen.
void GET_GETTRA(const std::string& path, const TaskReadContext& ctx, TaskShared& shared,
                TransportTaskSettings& transport) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    transport.scheme = scheme_code(read_word(ctrl, "scheme", "tra", "! Tra/Opt for transport/optical matrix"),
                                   {"tra", "opt", "mat"}, "TRAFILE");
    int n = 10;
    zivazo::READ_CHAR(ctrl, "nomgtra", n, label("! Frequency mesh for transport"));
    // The pair count is 0 for the transport scheme, yet n still sizes the transport mesh: nomgtra
    // = 20 with scheme "tra" gives nomgpair 0 and a mesh count of 20.
    transport.nomgpair = transport.scheme == TRA_TRANSPORT ? 0 : n;
    double wmin = 0.0, wmax = 1.0, wbnd = 0.0;
    zivazo::READ_CHAR(ctrl, "wmintra", wmin, label("! Min.Frequency (Ry)  for transport"));
    zivazo::READ_CHAR(ctrl, "wmaxtra", wmax, label("! Max.Frequency (Ry)  for transport"));
    zivazo::READ_CHAR(ctrl, "wbndtra", wbnd, label("! Effectve bandwidth for the mesh"));
    transport.kind = mesh_kind(read_word(ctrl, "meshtra", "auto", "! Frequency mesh: linear/log"), "MESHTRA", "TRAFILE");
    // Starts from fresh values, so nothing read for the transport mesh carries over into the
    // optics mesh.
    OpticsKeys k;
    read_optics_counts(ctrl, k);
    read_optics_range(ctrl, k, "TRAFILE");
    transport.wintra = 0.1;
    zivazo::READ_CHAR(ctrl, "wintra", transport.wintra, label("! Window for precise k-integration"));
    transport.winbot = read_abs(ctrl, "winbot", NO_LIMIT, "! Lower window for Band selection");
    transport.wintop = read_abs(ctrl, "wintop", NO_LIMIT, "! Upper window for Band selection");
    // Passes KGRID_DIRS where GET_GETOPT passes KGRID_GBAS, so the two readers do not share the
    // same second argument for this key.
    shared.kgrid = kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_DIRS);
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);

    share_weight_files(read_weight_files(text, transport.files, AbsentFileSection::reset), transport.files, shared);
    // The grid kind and tetrahedron mesh are already in shared when the k-point sections are read.
    read_kpoint_sections(text, ctx, shared, "GET_GETFAT", "TRAFILE");
    transport.wbnd = wbnd;
    transport.mesh = {n, transport_frequency_mesh(n, transport.kind, wmin, wmax, wbnd)};
    transport.optics_kind = k.kind;
    // The optics bandwidth enters only through this mesh; transport.wbnd holds the one from
    // wbndtra.
    transport.optics_mesh = optics_mesh(k, "GET_GETTRA", "TRAFILE");
}

}  // namespace taskfiles
