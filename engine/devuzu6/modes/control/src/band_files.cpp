#include "control/band_files.h"

#include "bandmode/task_files.h"
#include "calc/engine_calc.h"
#include "bandmode/zivazo_mode.h"
#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "older_dialect/older_inifile.h"
#include "older_dialect/older_strfile.h"
#include "kernels/charconv.h"
#include "keyinput/input_file.h"
#include "keyinput/records.h"
#include "scfsetup/grpfile.h"
#include "settings/readini.h"
#include "keyinput/read_char.h"
#include "taskfiles/task_sections.h"
#include "taskfiles/task_text.h"

#include <cmath>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>
#include <vector>

namespace devuzu6 {

namespace {

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool cut(std::string& list, std::string_view code) {
    int found = 0;
    kernels::CUT_CHAR(found, list, static_cast<int>(list.size()), code, static_cast<int>(code.size()));
    return found != 0;
}

// The two-digit label of scratch name u: 01 to 99, and 00 for the 100th.
std::string scratch_label(int u) {
    const int n = u % 100;
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// The n + 2 points of a task file's energy or frequency mesh, the first
// n + 1 evenly spaced from lo to hi (lo alone when n is 0).  A negative n
// gives no point: the read stops naming the file and its key.
std::vector<double> task_mesh(const char* routine, const std::string& file, const std::string& key,
                              const char* point, int n, double lo, double hi, const std::string& lo_key,
                              const std::string& hi_key) {
    if (n < 0)
        engine::stop_in(routine, {file + ": " + key + " = " + std::to_string(n) + " gives no " + point + ".",
                                  "Set " + key + " to 0 or more in the control section."});
    // A mesh that runs downwards (or from a bound of 1e300 to 0) is no mesh
    // the task's sums are made for; the file keeps its values.
    auto text = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.6g", v);
        return std::string(b);
    };
    // Equal bounds (the presets of 0 and 0) put every point at the one value.
    if (n > 0 && !(hi >= lo && std::isfinite(hi - lo)))
        engine::stop_in(routine, {file + ": " + hi_key + " = " + text(hi) + " is below " + lo_key + " = " + text(lo) +
                                      " (or the step is not finite), so the " + point + " mesh would run downwards.",
                                  "Set " + hi_key + " above " + lo_key + " in the control section."});
    std::vector<double> mesh(static_cast<std::size_t>(n) + 2, 0.0);
    for (int i = 0; i <= n; ++i) mesh[static_cast<std::size_t>(i)] = n == 0 ? lo : lo + i * (hi - lo) / n;
    return mesh;
}

// A task file the run reads its settings from and then writes its results
// into: one of binary data (another program's file, a damaged copy), with no
// section or file header, would be read as all defaults and then replaced
// by the results, so the run stops and leaves it as it is.  Text without
// sections is read as defaults, as before.
void require_task_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const std::string text(std::istreambuf_iterator<char>(in), {});
    bool binary = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        binary = binary || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f;
    }
    if (!binary) return;
    std::string lower;
    for (char ch : text)
        if (ch != ' ' && ch != '\t') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("<section=") != std::string::npos || lower.find("<file=") != std::string::npos) return;
    engine::stop_in("STORAGE", {"Task file " + path + " is not recognised: it holds binary data and no <FILE=...> header",
                                "or <section=...> line. The run would read it as all defaults and then write its results",
                                "over it, so it is left as it is: remove it (the run then makes it) or give its sections."});
}

}  // namespace

void READGRF_CTRL(const std::string& path, taskfiles::TaskShared& shared, taskfiles::GreenTaskSettings& green) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    int n = 10;
    double emin = 0.0, emax = 0.0;
    zivazo::READ_CHAR(ctrl, "nenrgrf", n, taskfiles::label("! Energy mesh for Green function"));
    zivazo::READ_CHAR(ctrl, "emingrf", emin, taskfiles::label("! Min.Energy (Ry) for G(E)"));
    zivazo::READ_CHAR(ctrl, "emaxgrf", emax, taskfiles::label("! Max.Energy (Ry) for G(E)"));
    taskfiles::read_tetrahedron_mesh(ctrl, shared.ndiv, shared);
    green.mesh.omega = task_mesh("READGRF_CTRL", "GRFFILE " + path, "nEnrGRF", "energy point", n, emin, emax, "EminGRF", "EmaxGRF");
    green.mesh.n = n;
}

void READCHI_CTRL(const std::string& path, taskfiles::TaskShared& shared, taskfiles::ChiTaskSettings& chi) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    shared.ndic = {1, 1, 1};
    int n = 10;
    double wmin = 0.0, wmax = 0.0;
    zivazo::READ_CHAR(ctrl, "nomgchi", n, taskfiles::label("! Frequency mesh for chi(q,w)"));
    zivazo::READ_CHAR(ctrl, "wminchi", wmin, taskfiles::label("! Min.Frequency (Ry)  for chi(q,w)"));
    zivazo::READ_CHAR(ctrl, "wmaxchi", wmax, taskfiles::label("! Max.Frequency (Ry)  for chi(q,w)"));
    const zivazo::ItemFlags f =
        zivazo::READ_CHAR(ctrl, "ndiw(:)", std::span<int>(shared.ndiw), taskfiles::label("! Tetrahedron mesh for weights"));
    if (shared.ndiw[0] == 0) shared.ndiw = shared.ndiv;
    else if (f.set) engine::require_mesh("READCHI_CTRL", path, "ndiw(:)", shared.ndiw, 8.0);
    chi.mesh.omega = task_mesh("READCHI_CTRL", "CHIFILE " + path, "nOmgCHI", "frequency", n, wmin, wmax, "WminCHI", "WmaxCHI");
    chi.n = n;
}

std::array<int, 3> task_semicore_mesh(const std::array<int, 3>& ini_ndic) {
    return ini_ndic[0] == 0 ? std::array<int, 3>{1, 1, 1} : ini_ndic;
}

void READDOS_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, const std::array<int, 3>& ndic,
                  bandmode::BandTaskSettings& task) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    int n = 100;
    double emin = 0.0, emax = 0.0;
    zivazo::READ_CHAR(ctrl, "nenrdos", n, taskfiles::label("! Energy mesh for DOS"));
    zivazo::READ_CHAR(ctrl, "emindos", emin, taskfiles::label("! Min.Energy (Ry) for DOS"));
    zivazo::READ_CHAR(ctrl, "emaxdos", emax, taskfiles::label("! Max.Energy (Ry) for DOS"));
    taskfiles::read_tetrahedron_mesh(ctrl, ctx.ndiv, task);
    // The older DOS task weighs its tetrahedra on ndiv(:) itself: an
    // ndiw(:) of the file is not read, and one that differs is said so.
    {
        std::array<int, 3> ndiw = task.ndiv;
        if (zivazo::READ_CHAR(ctrl, "ndiw(:)", std::span<int>(ndiw), "").set && ndiw != task.ndiv)
            engine::warning_from("READDOS_CTRL",
                                 {"DOSFILE " + path + ", <SECTION=CTRL>, ndiw(:) = " + std::to_string(ndiw[0]) + " " +
                                      std::to_string(ndiw[1]) + " " + std::to_string(ndiw[2]) + " is not read here:",
                                  "the density of states takes its weights on the tetrahedron mesh ndiv(:) = " +
                                      std::to_string(task.ndiv[0]) + " " + std::to_string(task.ndiv[1]) + " " +
                                      std::to_string(task.ndiv[2]) + "; give the mesh as ndiv(:)."});
    }
    task.ndic = task_semicore_mesh(ndic);
    if (n >= 0)
        engine::require_memory("READDOS_CTRL", path, "nEnrDOS", std::to_string(n), 24.0 * (static_cast<double>(n) + 2.0));
    task.edos = task_mesh("READDOS_CTRL", "DOSFILE " + path, "nEnrDOS", "energy point", n, emin, emax, "EminDOS", "EmaxDOS");
    task.nenrdos = n;
    // The older file always carries the partial densities of the basis.
    task.kgrid = taskfiles::KGRID_GBAS;
    task.fatdata = 1;
}

void READFRS_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, const std::array<int, 3>& ndic,
                  bandmode::BandTaskSettings& task) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    taskfiles::read_tetrahedron_mesh(ctrl, ctx.ndiv, task);
    task.ndic = task_semicore_mesh(ndic);
    // The drawing cube, four records by position after the section line,
    // becomes the box the k-mesh spans (never the reciprocal cell's fast
    // reduction).
    std::array<taskfiles::Vec3, 4> box{taskfiles::Vec3{1, 0, 0}, taskfiles::Vec3{0, 1, 0}, taskfiles::Vec3{0, 0, 1},
                                       taskfiles::Vec3{0.5, 0.5, 0.5}};
    zivazo::Section cube = zivazo::open_section(text, "cube");
    if (cube.present())
        for (int k = 1; k <= 4; ++k)
            zivazo::CALC(std::string_view(taskfiles::section_record(cube, k, "cube", "FRSFILE")).substr(0, 80),
                         box[static_cast<std::size_t>(k - 1)]);
    // The k-mesh spans the cube's three edges: edges that are zero or lie
    // in one plane span no volume, and no mesh point has a tetrahedron.
    {
        const auto& [a, b, c] = std::tie(box[0], box[1], box[2]);
        const double volume = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                              a[2] * (b[0] * c[1] - b[1] * c[0]);
        auto text_of = [](const taskfiles::Vec3& v) {
            return "(" + zivazo::trimmed(zivazo::real_item_text(v[0])) + "," + zivazo::trimmed(zivazo::real_item_text(v[1])) +
                   "," + zivazo::trimmed(zivazo::real_item_text(v[2])) + ")";
        };
        if (!(std::abs(volume) > 1e-10))
            engine::stop_in("READFRS_CTRL", {"FRSFILE " + path + ", <SECTION=CUBE>: the edges " + text_of(a) + ", " +
                                                 text_of(b) + ", " + text_of(c) + " span no volume;",
                                             "give three edge vectors that are not zero and not in one plane "
                                             "(records 1 to 3 of the section, the origin on record 4)."});
    }
    for (auto& v : box) v = taskfiles::task_k_vector(v, ctx);
    task.cubevec = box;
    task.mesh_box = box;
    task.mesh_box_set = true;
    task.kgrid = taskfiles::KGRID_CUBE;
    task.frsvec = 0;
}

void READFAT_CTRL(const std::string& path, const taskfiles::TaskReadContext& ctx, bandmode::BandTaskSettings& task) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    task.ndivdir = 10;
    taskfiles::read_line_divisions(ctrl, task.ndivdir);
    zivazo::Section dirs = zivazo::open_section(text, "dirs");
    if (dirs.nsec >= 2) {
        const int n = taskfiles::section_count(dirs, "dirs", "FATFILE");
        // Each line takes two records after the count: a count the section
        // cannot hold stops before any room is made for it.
        const long long held = (static_cast<long long>(dirs.nsec) - 2) / 2;
        if (n > held)
            engine::stop_in("READFAT_CTRL",
                            {"FATFILE " + path + ": section <dirs> gives " + std::to_string(n) +
                                 " in its record \"# of directions in BZ\", but holds " + std::to_string(held) +
                                 " line(s) after it (two records each).",
                             "Set the count to the lines the section holds, or add the missing lines."});
        std::vector<taskfiles::SymmetryLine> lines(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            // One character from column 2 and one from column 4.
            const std::string& labels = taskfiles::section_record(dirs, 2 * i, "dirs", "FATFILE");
            auto& line = lines[static_cast<std::size_t>(i - 1)];
            line.start_label = labels.size() > 1 ? labels[1] : ' ';
            line.end_label = labels.size() > 3 ? labels[3] : ' ';
            std::array<double, 6> ends{};
            zivazo::CALC(std::string_view(taskfiles::section_record(dirs, 2 * i + 1, "dirs", "FATFILE")).substr(0, 80),
                         ends);
            // A line end beyond any zone (1e300) puts the band pass on wave
            // vectors whose structure constants overflow: the run stops here.
            for (double v : ends)
                if (!(std::fabs(v) <= 1e6)) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.6g", v);
                    engine::stop_in("READFAT_CTRL",
                                    {"FATFILE " + path + ": section <dirs>, line " + std::to_string(i) +
                                         " has an end component of " + text + ",",
                                     "beyond any Brillouin zone (units of 2 pi / a). Give the line's two ends in units "
                                     "of 2 pi / a."});
                }
            line.start = taskfiles::task_k_vector({ends[0], ends[1], ends[2]}, ctx);
            line.end = taskfiles::task_k_vector({ends[3], ends[4], ends[5]}, ctx);
        }
        task.dirs = std::move(lines);
    }
    // The file's bands are along the lines, with the projections of the basis.
    task.kgrid = taskfiles::KGRID_DIRS;
    task.fatdata = 1;
    taskfiles::require_line_points(task);
}

int READODF_NENR(const std::string& path) {
    auto text = taskfiles::control_part(path);
    zivazo::Section ctrl = zivazo::open_section(text, "ctrl");
    int n = 2;
    zivazo::READ_CHAR(ctrl, "nenropt", n, taskfiles::label("! Energy mesh for optics"));
    return n;
}

void BND_STORAGE(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d) {
    using bandmode::BandFile;
    d.files = bandmode::BandRunFiles{};
    std::string inpinfo = run.INPINFO, runmode = run.RUNMODE;
    const std::string project = zivazo::trimmed(run.project);
    int& level = d.files.output_level;
    level = LEVEL_NONE;
    const int lmto = d.ini.lmto;
    const taskfiles::TaskReadContext ctx = bandmode::task_read_context(d.ini, d.str);
    bandmode::BandTaskSettings& task = d.task;
    task.ndiv = ctx.ndiv;
    task.ndiw = ctx.ndiw;
    task.ndivdir = ctx.ndivdir;
    task.dirs = bandmode::structure_lines(d.str);
    // The semicore mesh stays INIFILE's through the task readers but that of
    // the susceptibility.
    const std::array<int, 3> ndic = d.ini.semicore_mesh;
    task.ndic = task_semicore_mesh(ndic);

    struct Found {
        BandFile& file;
        bool I, R;
    };
    // Each code is looked up once in each list it may stand in; the lookup
    // blanks it there.
    auto look = [&](std::string_view code, bool in_inpinfo, bool in_runmode) -> Found {
        BandFile& f = d.files.kinds[std::string(code)];
        f.path = project + "." + std::string(code);
        const bool I = in_inpinfo && cut(inpinfo, code);
        const bool R = in_runmode && cut(runmode, code);
        return {f, I, R};
    };
    auto unless_scf = [&level] {
        if (level != LEVEL_SCF) level = LEVEL_BANDS;
    };
    auto widen = [&d] {
        d.window.nbfirst = 1;
        d.window.nblast = d.window.nband;
        d.window.nbcross = d.window.nband;
    };
    auto read_task = [&](const Found& x, auto&& reader) {
        if (x.file.status == 0) return;
        require_task_text(x.file.path);
        const zivazo::InputFileScope scope(x.file.path);
        reader(x.file.path);
    };

    // The stored density: an input only, no rule of the table; the set-up
    // writes it from atomic densities when it is missing.
    d.files.kinds["scs"] = BandFile{project + ".scs", run.INPINFO.find("scs") != std::string::npos ? 2 : 0};

    // Inputs of the band pass.
    for (auto [code, text] : {std::pair{"hub", "Hubbard corrections HUBFILE "}, std::pair{"hop", "Hoppings integrals HOPFILE "}}) {
        Found x = look(code, true, true);
        x.file.status = x.I ? 2 : 0;
        if (x.R) level = LEVEL_SETUP;
        if (x.file.status == 2 && !exists(x.file.path)) bandmode::storage_file_stop(text, x.file.path, "should exist for this mode.");
    }
    {
        Found x = look("enr", true, true);
        x.file.status = x.R ? 1 : x.I ? 2 : 0;
        if (x.R) level = LEVEL_BANDS;
        if (x.file.status == 2 && !exists(x.file.path))
            bandmode::storage_file_stop("Energy bands for weights ENRFILE ", x.file.path, "should exist for this mode.");
    }
    {
        Found x = look("pnt", true, true);
        x.file.status = x.R ? 1 : x.I ? 2 : 0;
        if (x.R) level = LEVEL_SETUP;
        if (x.file.status == 1 && exists(x.file.path))
            bandmode::storage_file_stop("Q-points PNTFILE ", x.file.path, "should not exist for this mode.");
    }
    // Structure constants: read when present, created when missing.
    if (Found x = look("con", false, true); x.R) {
        x.file.status = 2;
        level = LEVEL_SETUP;
        if (!exists(x.file.path)) {
            engine::message_from("STORAGE", {"Structure constants CONFILE " + x.file.path,
                                             "cannot be found. It will be created."});
            x.file.status = 1;
        }
    }
    if (Found x = look("ftr", false, true); x.R && lmto == bandmode::LMTO_RSPACE) {
        x.file.status = 2;
        level = LEVEL_SETUP;
        if (!exists(x.file.path)) {
            engine::write_line("Warning from <STORAGE>::");
            engine::write_line("Screened  constants FTRFILE " + x.file.path);
            engine::write_line("cannot be found. It will be created.");
            x.file.status = 1;
        }
    }
    // Results.  An earlier run's result stays until its writer puts the new
    // one in its place, so a run that fails keeps the last good file.
    // The group file is an output only: a RUNMODE entry asks the shared
    // MakeGRP step to write it, and nothing reads one back.
    if (Found x = look("grp", false, true); x.R) {
        x.file.status = scfsetup::GRPMODE_WRITE;
        level = LEVEL_SETUP;
    }
    for (auto [code, result_level] : {std::pair{"atm", LEVEL_SETUP},
                                      std::pair{"scf", LEVEL_SCF}, std::pair{"hbr", LEVEL_SCF},
                                      std::pair{"hpp", LEVEL_BANDS}, std::pair{"psi", LEVEL_NONE},
                                      std::pair{"bnd", LEVEL_NONE}}) {
        Found x = look(code, false, true);
        x.file.status = x.R ? 2 : 0;
        if (!x.R) continue;
        if (result_level == LEVEL_NONE)
            unless_scf();
        else
            level = result_level;
    }
    // The result copy of HUBFILE is made from HUBFILE: without one named in
    // INPINFO a loop would run its iterations with nothing to copy.
    if (d.files.status("hbr") != 0 && d.files.status("hub") == 0)
        bandmode::storage_file_stop("Hubbard corrections HUBFILE ", d.files.path("hub"), "should exist for this mode.");
    // Tasks.
    {
        Found x = look("frs", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) unless_scf();
        task.tasks.frs = x.file.status;
        read_task(x, [&](const std::string& p) { READFRS_CTRL(p, ctx, ndic, task); });
    }
    {
        Found x = look("pot", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) unless_scf();
        if (x.file.status == 1 && exists(x.file.path))
            bandmode::storage_file_stop("Full potential POTFILE ", x.file.path, "should not exist if input parameter ICPOT=1");
    }
    {
        Found x = look("dos", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) {
            unless_scf();
            widen();
        }
        task.tasks.dos = x.file.status;
        read_task(x, [&](const std::string& p) { READDOS_CTRL(p, ctx, ndic, task); });
    }
    {
        Found x = look("grf", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) {
            unless_scf();
            widen();
        }
        task.tasks.grf = x.file.status;
        read_task(x, [&](const std::string& p) {
            READGRF_CTRL(p, task, task.green);
            task.ndic = task_semicore_mesh(ndic);
        });
    }
    // Optics and the optical distribution function share the optics mesh.
    for (std::string_view code : {"opt", "odf"}) {
        Found x = look(code, false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) {
            unless_scf();
            widen();
        }
        if (x.R) task.tasks.opt = 1;
        read_task(x, [&](const std::string& p) {
            taskfiles::GET_GETOPT(p, ctx, task, task.optics);
            if (code == "odf") d.odf_nenr = READODF_NENR(p);
            task.ndic = task_semicore_mesh(ndic);
        });
    }
    {
        Found x = look("chi", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) {
            unless_scf();
            widen();
        }
        task.tasks.hiq = x.file.status;
        read_task(x, [&](const std::string& p) { READCHI_CTRL(p, task, task.chi); });
    }
    {
        Found x = look("fat", false, true);
        x.file.status = x.R ? 1 : 0;
        if (x.R) {
            // Bands along lines cannot share a run with a tetrahedron mesh.
            if (level >= LEVEL_SCF)
                engine::stop_in("STORAGE", {"Creation of FATFILE is not possible in this mode",
                                            "since it requires k-point sampling along symmetry",
                                            "lines which is inconsistent with any mode requiring",
                                            "tetrahedron k-point sampling."});
            level = LEVEL_FAT_BANDS;
            widen();
        }
        task.tasks.fat = x.file.status;
        read_task(x, [&](const std::string& p) { READFAT_CTRL(p, ctx, task); });
    }
    {
        Found x = look("out", false, true);
        x.file.status = x.R ? 2 : 0;
        if (x.R)
            bandmode::open_listing_file(run, x.file.path);
        else
            run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    }

    // Scratch names 01 to 99 and 00; leftovers of an earlier run go.
    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    for (int u = 1; u <= SCRATCH_NAME_COUNT; ++u) {
        const std::string name = base + scratch_label(u);
        tables.scratch_names[static_cast<std::size_t>(u - 1)] = name;
        d.files.scratch.push_back(name);
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    }
    // The loop's density and potential travel in the scratch files of units
    // 4 and 12 unless RUNMODE asks for SCFFILE or POTFILE: a run writes the
    // project's files only when asked.
    for (auto [code, unit] : {std::pair{"scf", 4}, std::pair{"pot", 12}}) {
        BandFile& f = d.files.kinds[code];
        if (f.status == 0) f.path = tables.scratch_names[static_cast<std::size_t>(unit - 1)];
    }

    if (d.files.status("fat") > 0 && task.ndivdir == 0)
        engine::stop_in("STORAGE", {"Creation of FATFILE is not possible in this mode."});
    if (lmto == bandmode::LMTO_RSPACE && d.files.status("ftr") == 0)
        engine::stop_in("STORAGE", {"For real-space calculations of the hamiltonian,",
                                    "the screened structure constants in the real",
                                    "space are required. Set input key IFTR=C and",
                                    "specify the name of FTRFILE in the INIFILE."});
    if (level == LEVEL_NONE)
        engine::stop_in("STORAGE", {"RunMode is not recoginzed. If this is a ",
                                    "custom mode, output files must be specified."});
    if (level == LEVEL_FAT_BANDS && task.dirs.empty())
        engine::stop_in("STORAGE", {"Section DIRS in STRFILE ", "does not contain symmetry direction settings,",
                                    "while RUNMODE requires generation of k-points", "along symmetry lines."});
    if (level == LEVEL_BANDS || level == LEVEL_FAT_BANDS) d.ini.lift = 2;
    if (level == LEVEL_SETUP) d.ini.lift = 1;
    if (level != LEVEL_FAT_BANDS) task.ndivdir = 0;
    d.ini.ndivdir = task.ndivdir;
    run.lift = d.ini.lift;
}

void BAND_INPUT_CHECKS(zivazo::RunState& run, OlderTables& tables, OlderBandRun& d) {
    devuzu6::READINI(run, d.ini);
    devuzu6::READSTR(run, d.ini, d.str);
    const auto& orb = d.ini.orbitals;
    if (!orb.nbdim.empty()) d.window = bandmode::FermiWindow{orb.nbmin[0], orb.nbmax[0], orb.nbwin[0], orb.nbdim[0]};
    BND_STORAGE(run, tables, d);
    bandmode::check_and_echo_settings(run, d.ini, d.window);
}

}  // namespace devuzu6
