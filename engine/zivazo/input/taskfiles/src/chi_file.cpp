// HIQFILE: the susceptibility task with Fermi-surface harmonics.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

#include <span>

namespace taskfiles {

// The task's own settings go to chi, while the tetrahedron meshes go to shared and replace what an
// earlier reader left there. The k-grid kind, the line divisions and the weight-file names in
// shared are not touched.
void GETHIQ(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, ChiTaskSettings& chi) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    chi.lwave = pairing_wave_code(read_word(ctrl, "l-wave", "auto", "! spd-wave symmetry key"), "HIQFILE");
    chi.tbharm = fs_harmonics_code(read_word(ctrl, "tbharm", "auto", "! FS-harmonics: tbcub/tbhex/cubic/fscub"), "GETHIQ");
    const MeshKeys k = read_mesh_keys(ctrl,
                                      {"nomgchi", "! Frequency mesh for chi(q,w)", 0, "wminchi",
                                       "! Min.Frequency (Ry)  for chi(q,w)", 0.0, "wmaxchi",
                                       "! Max.Frequency (Ry)  for chi(q,w)", 0.0, "wbndchi", "meshchi", "MESHCHI"},
                                      "HIQFILE");
    chi.n = k.n;
    chi.wbnd = k.wbnd;
    chi.kind = k.kind;
    zivazo::READ_CHAR(ctrl, "ndiv(:)", std::span<int>(shared.ndiv), label("! Tetrahedron mesh"));
    shared.ndic = {1, 1, 1};
    // Unlike the other task files the weights mesh is a key of its own; a
    // first division of 0 takes the main mesh.
    zivazo::READ_CHAR(ctrl, "ndiw(:)", std::span<int>(shared.ndiw), label("! Tetrahedron mesh for weights"));
    // The test looks at the first division alone, so 0 4 4 also becomes the main mesh as a whole.
    // ndiv has to be read before this copy.
    if (shared.ndiw[0] == 0) shared.ndiw = shared.ndiv;
    chi.window = ctx.window;
    zivazo::READ_CHAR(ctrl, "window", chi.window, label("! Select bands to contribute to hi(q)"));
    // With the default count of 0 the mesh is the single point wminchi, whatever meshchi says, and
    // its weight and factor stay 0.
    chi.mesh = chi_frequency_mesh(chi.n, chi.kind, k.wmin, k.wmax, chi.wbnd);
    require_mesh_range(k, chi.mesh.omega, "READCHI", "HIQFILE");
}

}  // namespace taskfiles
