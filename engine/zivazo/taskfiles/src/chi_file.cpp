// HIQFILE: the susceptibility task with Fermi-surface harmonics.

#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include "engine/run_stop.h"

#include <span>

namespace taskfiles {

namespace {

// Only the first character of the pairing symmetry counts.
int pairing_code(const std::string& word) {
    // An empty word is read as a blank and ends the run like any unknown letter. The 'a' of the
    // preset "auto" selects the same code as 's', namely 0.
    switch (word.empty() ? ' ' : word[0]) {
        case 's':
        case 'a': return 0;
        case 'p': return 1;
        case 'd': return 2;
        case 'f': engine::TERMINATE("L-WAVE=3 NOT READY");
        default: engine::TERMINATE("Keyword L-WAVE is not recognized in <HIQFILE>");
    }
}

// The code is the position in the word list, counted from 1, so "cubic" gives 3 and "auto" shares
// 1 with "tbcub". Reordering the list would change the codes; 0 means that nothing matched.
int harmonics_code(const std::string& word) {
    const bool automatic = starts(word, "auto");
    int code = automatic ? 1 : 0;
    int k = 1;
    for (const char* w : {"tbcub", "tbhex", "cubic", "fscub", "fsvel"}) {
        if (starts(word, w)) code = k;
        ++k;
    }
    if (code == 0) engine::TERMINATE("<GETHIQ>: TBHarm keyword not recognized!");
    return code;
}

}  // namespace

void GETHIQ(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, ChiTaskSettings& chi) {
    auto text = control_part(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    chi.lwave = pairing_code(read_word(ctrl, "l-wave", "auto", "! spd-wave symmetry key"));
    chi.tbharm = harmonics_code(read_word(ctrl, "tbharm", "auto", "! FS-harmonics: tbcub/tbhex/cubic/fscub"));
    chi.n = 0;
    zivazo::READ_CHAR(ctrl, "nomgchi", chi.n, label("! Frequency mesh for chi(q,w)"));
    // The frequency limits stay local because only the mesh built at the end needs them, whereas
    // the bandwidth and mesh kind are also kept in chi.
    double wmin = 0.0, wmax = 0.0;
    chi.wbnd = 0.0;
    zivazo::READ_CHAR(ctrl, "wminchi", wmin, label("! Min.Frequency (Ry)  for chi(q,w)"));
    zivazo::READ_CHAR(ctrl, "wmaxchi", wmax, label("! Max.Frequency (Ry)  for chi(q,w)"));
    zivazo::READ_CHAR(ctrl, "wbndchi", chi.wbnd, label("! Effectve bandwidth for the mesh"));
    chi.kind = mesh_kind(read_word(ctrl, "meshchi", "auto", "! Frequency mesh: linear/log"), "MESHCHI", "HIQFILE");
    zivazo::READ_CHAR(ctrl, "ndiv(:)", std::span<int>(shared.ndiv), label("! Tetrahedron mesh"));
    shared.ndic = {1, 1, 1};
    // Unlike the other task files the weights mesh is a key of its own; a
    // first division of 0 takes the main mesh.
    zivazo::READ_CHAR(ctrl, "ndiw(:)", std::span<int>(shared.ndiw), label("! Tetrahedron mesh for weights"));
    // Only the first division is tested: ndiw = {0, 4, 4} with ndiv = {8, 8, 8} becomes {8, 8, 8}.
    // The main mesh must therefore be read before this line.
    if (shared.ndiw[0] == 0) shared.ndiw = shared.ndiv;
    chi.window = ctx.window;
    zivazo::READ_CHAR(ctrl, "window", chi.window, label("! Select bands to contribute to hi(q)"));
    // Has to come last, since it combines the count, kind, limits and bandwidth read above.
    chi.mesh = chi_frequency_mesh(chi.n, chi.kind, wmin, wmax, chi.wbnd);
}

}  // namespace taskfiles
