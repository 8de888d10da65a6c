// GRFFILE and HYBFILE of the band mode, and the Green-function output
// control that the qmc, atoms and models modes read from their GRFFILE.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

namespace taskfiles {

namespace {

enum class GreenFile { grf, hyb };

// Both files carry the same "grf" keys; `which` selects the k-grid behind "auto" in the stop
// texts, the weight names that are filled and the rule for the mesh. The k-grid, the tetrahedron
// mesh and the k-point sections go to shared in either case, so the file read last decides them.
void read_green(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, GreenTaskSettings& green,
                GreenFile which) {
    const bool grf = which == GreenFile::grf;
    const std::string file = grf ? "GRFFILE" : "HYBFILE";
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    const MeshKeys k = read_mesh_keys(
        ctrl,
        {"nomggrf", grf ? "! Energy mesh for Green function" : "! Frequency mesh for Green function", 0, "wmingrf",
         "! Min.Frequency (Ry) for G(w)", 0.0, "wmaxgrf", "! Max.Frequency (Ry) for G(w)", 0.0, "wbndgrf", "meshgrf", "MESHGRF"},
        file);
    shared.kgrid =
        kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), KGRID_GBAS, file);
    read_tetrahedron_mesh(ctrl, shared.ndiv, shared);

    // An absent file section leaves GRFFILE's names as they were and makes
    // HYBFILE's "none"; neither touches the other task's names.
    TaskWeightFiles& own = grf ? green.grf_files : green.hyb_files;
    // The result tells whether the section was there. It must be passed on, because a reset
    // HYBFILE set would otherwise overwrite the shared names with "none".
    const bool present = read_weight_files(text, own, grf ? AbsentFileSection::keep : AbsentFileSection::reset);
    share_weight_files(present, own, shared);
    read_kpoint_sections(text, ctx, shared, grf ? "GET_GETGRF" : "GET_GETFAT", file);

    // The return comes after the shared values are stored, so HYBFILE still sets the k-grid and
    // weight files, while its own frequency keys are read and dropped. This relies on green.grf
    // being set before HYBFILE is read.
    if (!grf && green.grf != 0) return;  // the mesh of GRFFILE serves both tasks
    const std::string routine = grf ? "GET_GETGRF" : "GET_GETHYB";
    const MeshMessages msg{routine, "<" + routine + "> :: Set WmaxGrf>WminGrf",
                           "<" + routine + "> :: Set WbndGrf<WmaxGrf-WminGrf", "WbndGrf", file};
    green.mesh.n = k.n;
    green.mesh.omega = task_frequency_mesh(k.n, k.kind, k.wmin, k.wmax, k.wbnd, msg);
    require_mesh_range(k, green.mesh.omega, routine, file);
}

enum class OutputMode { qmc, atoms, models };

// In the order of the yharm codes, so that entry crdsys - 1 is the word whose code is crdsys.
constexpr const char* kHarmonicsWords[] = {"Cubic", "Spherical", "Spinor", "RelCub"};

// Gives the position of the word counted from 1, so "both" in {one, both} is 2. The list has to be
// in lower case, since read_word folds what the file holds. An unlisted word stops the run with
// `error`.
int word_code(const std::string& word, std::initializer_list<const char*> words, const char* error) {
    int code = 1;
    for (const char* w : words) {
        if (whole_word(word) == w) return code;
        ++code;
    }
    engine::TERMINATE(error);
}

// The three modes differ in their defaults alone: the frequency range, and for the atoms mode the
// harmonics, orbit and spin words. The real-axis mesh is filled last and under a condition, so the
// output words are set even when it is left as it was.
void read_output_control(const std::string& path, OutputMode mode, const GreenOutputInputs& in,
                         GreenTaskSettings& green, GreenOutputSettings& out, RealAxisMesh& mesh) {
    const bool atoms = mode == OutputMode::atoms;
    const bool qmc = mode == OutputMode::qmc;
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    int n = 0;
    zivazo::READ_CHAR(ctrl, "nomggrf", n, label("! Real axis grid"));
    // These stand when the keys are absent: -1..1 for qmc, otherwise 1.2 times f0 to either side,
    // so f0 = 0.5 gives -0.6..0.6.
    double wmin = qmc ? -1.0 : -1.2 * in.f0;
    double wmax = qmc ? 1.0 : 1.2 * in.f0;
    zivazo::READ_CHAR(ctrl, "wmingrf", wmin, label("! Min.Frequency"));
    zivazo::READ_CHAR(ctrl, "wmaxgrf", wmax, label("! Max.Frequency"));
    // A value outside 1..4 counts as 2, which makes "Spherical" the atoms default.
    const int crdsys = in.crdsys >= 1 && in.crdsys <= 4 ? in.crdsys : 2;
    const char* yharm_default = atoms ? kHarmonicsWords[crdsys - 1] : "Cubic";
    out.yharm = word_code(read_word(ctrl, "yharm", yharm_default, "! Cubic/Spherical harmonics (output)"),
                          {"cubic", "spherical", "spinor", "relcub"}, "Wrong <<Yharm>> keyword in GRFFILE");
    // Depends on the yharm just decoded, so that key must be read first. In the atoms mode codes 3
    // and 4, spinor and relcub, store both orbits by default.
    const char* worbs_default = atoms && out.yharm >= 3 ? "Both" : "One";
    out.worbs = word_code(read_word(ctrl, "worbs", worbs_default, "! One/Both orbits to store"), {"one", "both"},
                          "Wrong <<Worbs>> keyword in GRFFILE");
    out.wspin = word_code(read_word(ctrl, "wspin", atoms ? "Both" : "One", "! One/Both spins  to store"),
                          {"one", "both"}, "Wrong <<Wspin>> keyword in GRFFILE");
    out.format = word_code(read_word(ctrl, "format", "Complex", "! Real/Complex output"), {"real", "complex"},
                           "Wrong <<format>> keyword in GRFFILE");
    // The count is kept even if no mesh is built below; green.mesh.omega is not filled here.
    green.mesh.n = n;
    if (mesh.grid != 1 || n <= 0) return;
    mesh.nomg = n;
    const std::size_t slots = static_cast<std::size_t>(n) + 1;
    mesh.omega.assign(slots, {0.0, 0.0});
    // n + 1 equal shares of the range: n = 100 over -1..1 gives a step of 0.02 and weights of 2 /
    // 101, which add up to 2.
    mesh.weight.assign(slots, (wmax - wmin) / (n + 1));
    mesh.factor.assign(slots, 0.0);
    const double d = (wmax - wmin) / n;
    for (std::size_t i = 0; i < slots; ++i) mesh.omega[i] = {wmin + static_cast<double>(i) * d, 0.0};
}

}  // namespace

void share_weight_files(bool present, const TaskWeightFiles& own, TaskShared& shared) {
    // The cast limits the assignment to the base part, the three names and their switches; the
    // k-grid, windows and meshes in shared stay as they are.
    if (present) static_cast<TaskWeightFiles&>(shared) = own;
}

void GET_GETGRF(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, GreenTaskSettings& green) {
    read_green(path, ctx, shared, green, GreenFile::grf);
}

void GET_GETHYB(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, GreenTaskSettings& green) {
    read_green(path, ctx, shared, green, GreenFile::hyb);
}

// Empty inputs suffice, because the qmc defaults use neither f0 nor crdsys.
void QMC_READGRF(const std::string& path, GreenTaskSettings& green, GreenOutputSettings& out, RealAxisMesh& mesh) {
    read_output_control(path, OutputMode::qmc, {}, green, out, mesh);
}

void RAT_READGRF(const std::string& path, const GreenOutputInputs& in, GreenTaskSettings& green,
                 GreenOutputSettings& out, RealAxisMesh& mesh) {
    read_output_control(path, OutputMode::atoms, in, green, out, mesh);
}

// Takes f0 for the default range as the atoms mode does, but crdsys has no effect on its defaults.
void MDL_READGRF(const std::string& path, const GreenOutputInputs& in, GreenTaskSettings& green,
                 GreenOutputSettings& out, RealAxisMesh& mesh) {
    read_output_control(path, OutputMode::models, in, green, out, mesh);
}

}  // namespace taskfiles
