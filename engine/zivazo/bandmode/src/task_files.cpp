/*
 * Reads the task files for vector fields, density of states and fat bands into BandTaskSettings.
 * Each reader loads the text up to the results section, takes the control keywords, then the file
 * names, then the k-point sections, with a default for each keyword that is not given. The control
 * section has to be read before the k-point sections, because the chosen mesh type decides whether
 * the cube also becomes the mesh box. Unknown mesh types and malformed k-point sections end the
 * run.
 */
#include "bandmode/task_files.h"

#include "bandmode/dos_mesh.h"
#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"

#include <cmath>
#include <fstream>
#include <string_view>

namespace bandmode {

namespace {

using zivazo::Record;
using zivazo::Section;

// Stands for an open energy window: a limit so large that it excludes no band.
constexpr double NO_LIMIT = 1.0e14;
// The results marker is looked for only in this many leading characters of a line.
constexpr int SCAN_WIDTH = 64;

// The task text: the records before the results section, or one blank
// record when the file does not exist.
std::vector<Record> task_text(const std::string& path) {
    std::vector<Record> text;
    std::ifstream in(path);
    for (std::string line; in && std::getline(in, line);) {
        // The search works on a shortened copy with comments cut, letters lowered and blanks
        // squeezed, so variants such as "<SECTION = DATA" are also found. The record that is kept
        // is made from the untouched line.
        std::string scan = zivazo::make_record(line).substr(0, SCAN_WIDTH);
        kernels::CUT_COMMENT(scan, SCAN_WIDTH);
        kernels::LOWER_CASE(scan, SCAN_WIDTH);
        kernels::SQUEEZE_BLANKS(scan, SCAN_WIDTH);
        if (scan.find("<section=data") != std::string::npos) break;
        text.push_back(zivazo::make_record(line));
    }
    // Gives the section search at least one record, so a missing or empty file simply leads to the
    // defaults.
    if (text.empty()) text.push_back(zivazo::make_record(""));
    return text;
}

// A word value: its first `length` characters after the "=", folded to
// lower case and freed of blanks.
std::string read_word(Section& s, std::string_view key, const std::string& fallback, std::string_view label,
                      int length = 10) {
    std::string value = fallback;
    // The value is brought to the fixed length READ_CHAR is told about: a shorter default is
    // padded with blanks, a longer one cut.
    value.resize(static_cast<std::size_t>(length), ' ');
    zivazo::READ_CHAR(s, key, value, length, label);
    kernels::LOWER_CASE(value, length);
    kernels::SQUEEZE_BLANKS(value, length);
    return value;
}

// Compares only the beginning, so the padding of a word does not matter and "gbas" followed by
// other letters also matches.
bool starts(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

// What "auto" means depends on the file: the callers pass the cube for FRSFILE, gbas for DOSFILE
// and dirs for FATFILE.
int kgrid_code(const std::string& word, int auto_code, std::string_view file) {
    if (starts(word, "gbas")) return KGRID_GBAS;
    if (starts(word, "auto")) return auto_code;
    if (starts(word, "cube")) return KGRID_CUBE;
    if (starts(word, "dirs")) return KGRID_DIRS;
    if (starts(word, "klst")) return KGRID_KLST;
    engine::TERMINATE("Keyword KGRID is not recognized in <" + std::string(file) + ">");
}

// Methods up to 2 start from the window of the context; higher ones start without a limit.
double window_default(const TaskReadContext& ctx) { return ctx.method <= 2 ? ctx.window : NO_LIMIT; }

double read_abs(Section& s, std::string_view key, double fallback, std::string_view label) {
    double value = fallback;
    zivazo::READ_CHAR(s, key, value, label);
    // The sign is dropped, so a lower limit written as -0.5 or 0.5 gives the same distance from
    // the Fermi level.
    return std::abs(value);
}

void read_kgrid_and_mesh(Section& ctrl, int auto_code, std::string_view file, const TaskReadContext& ctx,
                         BandTaskSettings& task) {
    task.kgrid = kgrid_code(read_word(ctrl, "k-grid", "auto", "! Gbas/Dirs/Cube/Klst grid generation"), auto_code,
                            file);
    task.ndiv = ctx.ndiv;
    zivazo::READ_CHAR(ctrl, "ndiv(:)", std::span<int>(task.ndiv), "! Tetrahedron mesh");
    // Copied after the read so that it follows the divisions given in the file and not just the
    // defaults.
    task.ndiw = task.ndiv;
    task.ndic = {1, 1, 1};
}

void read_file_section(std::vector<Record>& text, BandTaskSettings& task) {
    Section file = zivazo::open_section(text, "file");
    auto name = [&](std::string_view key, std::string_view label, std::string& out, int& sw) {
        std::string value = "none";
        value.resize(130, ' ');
        zivazo::READ_CHAR(file, key, value, 130, label);
        kernels::SQUEEZE_BLANKS(value, 130);
        out = zivazo::trimmed(value);
        // A switch of 0 means no file and 2 means a name was given. Anything that begins with
        // "none" counts as no file.
        sw = starts(value, "none") ? 0 : 2;
    };
    name("enrfile", "! Energy bands for weights", task.enrname, task.enrswitch);
    name("qupfile", "! Quasiparticle bands for weights", task.qupname, task.qupswitch);
    name("polfile", "! Green function poles for weights", task.polname, task.polswitch);
}

// Record k (1-based after the header) of a section read by position; a
// section shorter than its layout is refused rather than read past.
const Record& section_record(const Section& s, int k, std::string_view file, std::string_view name) {
    // The header is record 0 and is included in nsec, so a section with nsec = 5 has usable
    // records 1 to 4.
    if (k >= s.nsec)
        engine::stop_in("GET_TASKFILE", {"Section <" + std::string(name) + "> of <" + std::string(file) +
                                             "> ends before its record" + kernels::list_directed_int(k)});
    return s.sect[static_cast<std::size_t>(k)];
}

int section_count(const Section& s, std::string_view file, std::string_view name) {
    int n = 0;
    const Record& r = section_record(s, 1, file, name);
    // The count is refused when it cannot be read or is negative, since it goes on to size a
    // vector.
    if (kernels::read_values(r, std::span<int>(&n, 1)) != kernels::ListStatus::ok || n < 0)
        engine::stop_in("GET_TASKFILE", {"Bad count in section <" + std::string(name) + "> of <" +
                                             std::string(file) + ">: " + zivazo::trimmed(r)});
    return n;
}

void read_kpoint_sections(std::vector<Record>& text, std::string_view file, const TaskReadContext& ctx,
                          BandTaskSettings& task) {
    Section cube = zivazo::open_section(text, "cube");
    // Default box: three unit edges and, as the fourth vector, the point (0.5, 0.5, 0.5). It is
    // used when the section is absent.
    std::array<Vec3, 4> box{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    if (cube.present()) {
        for (int k = 1; k <= 4; ++k) {
            const Record& r = section_record(cube, k, file, "cube");
            zivazo::CALC(std::string_view(r).substr(0, 80), box[static_cast<std::size_t>(k - 1)]);
        }
    }
    // The conversion applies to the defaults as well, so they are meant in the same units as the
    // vectors written in the file.
    for (auto& v : box) v = task_k_vector(v, ctx);
    task.cubevec = box;
    if (task.kgrid == KGRID_CUBE) {
        task.mesh_box = box;
        task.mesh_box_set = true;
    }

    Section dirs = zivazo::open_section(text, "dirs");
    // Two records are the least that can hold a header and a count. With fewer, task.dirs keeps
    // what it had.
    if (dirs.nsec >= 2) {
        const int n = section_count(dirs, file, "dirs");
        std::vector<SymmetryLine> lines(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            const Record& labels = section_record(dirs, 2 * i, file, "dirs");
            // The search starts one place before the last column, so that a character always
            // follows the dash that is found. A dash in the first column is refused because no
            // label precedes it.
            const std::size_t dash = labels.find_last_of('-', zivazo::RECORD_WIDTH - 2);
            if (dash == std::string::npos || dash < 1) engine::TERMINATE("<GET_GETFAT>:: Error in Reading DIRS");
            auto& line = lines[static_cast<std::size_t>(i - 1)];
            // A label is the single character next to the dash: "G-X" gives G and X.
            line.start_label = labels[dash - 1];
            line.end_label = labels[dash + 1];
            std::array<double, 6> ends{};
            zivazo::CALC(std::string_view(section_record(dirs, 2 * i + 1, file, "dirs")).substr(0, 80), ends);
            line.start = task_k_vector({ends[0], ends[1], ends[2]}, ctx);
            line.end = task_k_vector({ends[3], ends[4], ends[5]}, ctx);
        }
        // The list is handed over only after the last line has been read, so a partly read one
        // never reaches the task.
        task.dirs = std::move(lines);
    }

    Section klst = zivazo::open_section(text, "klst");
    if (klst.nsec >= 2) {
        const int n = section_count(klst, file, "klst");
        std::vector<Vec3> points(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            // A point takes one record after the count, so point 1 is record 2.
            const Record& r = section_record(klst, i + 1, file, "klst");
            Vec3 k{};
            if (kernels::read_values(r, std::span<double>(k)) != kernels::ListStatus::ok)
                engine::stop_in("GET_TASKFILE", {"Bad k-point in section <klst> of <" + std::string(file) +
                                                     ">: " + zivazo::trimmed(r)});
            points[static_cast<std::size_t>(i - 1)] = task_k_vector(k, ctx);
        }
        task.klst = std::move(points);
    }
}

}  // namespace

// Turns a vector as written into the internal one: the second and third components are divided by
// btoa and ctoa, then the transpose of strninv is applied. With a unit strninv, btoa = 2 and ctoa
// = 4, (1, 1, 1) becomes (1, 0.5, 0.25). Neither ratio may be zero.
Vec3 task_k_vector(const Vec3& written, const TaskReadContext& ctx) {
    const Vec3 k{written[0], written[1] / ctx.btoa, written[2] / ctx.ctoa};
    Vec3 out{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            out[static_cast<std::size_t>(j)] +=
                ctx.strninv[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * k[static_cast<std::size_t>(i)];
    return out;
}

void GET_FRSFILE(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task) {
    auto text = task_text(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    read_kgrid_and_mesh(ctrl, KGRID_CUBE, "FRSFILE", ctx, task);
    task.ndivdir = ctx.ndivdir;
    zivazo::READ_CHAR(ctrl, "ndivdir", task.ndivdir, "! # of divisions");
    const std::string vec = read_word(ctrl, "vecdata", "none", "! None/Evel/Spin for vector fields");
    if (starts(vec, "none")) task.frsvec = 0;
    else if (starts(vec, "evel")) task.frsvec = 1;
    else if (starts(vec, "spin")) task.frsvec = 2;
    else engine::TERMINATE("Keyword VECDATA is not recognized in <FRSFILE>");
    // Spin fields need norbs = 2. Otherwise the request is dropped with a message and the task
    // goes on without vector fields.
    if (task.frsvec == 2 && ctx.norbs != 2) {
        engine::write_line("<FRSFILE>:: No spin fields calculation possible if NORBS=1");
        task.frsvec = 0;
    }
    task.winbot = read_abs(ctrl, "winbot", window_default(ctx), "! Select bands to output: Ef-WinBot");
    task.wintop = read_abs(ctrl, "wintop", window_default(ctx), "! Select bands to output: Ef+WinTop");
    read_file_section(text, task);
    // Comes last because it looks at task.kgrid, which the control section has set.
    read_kpoint_sections(text, "FRSFILE", ctx, task);
}

void GET_GETDOS(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task) {
    auto text = task_text(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    task.nenrdos = 100;
    zivazo::READ_CHAR(ctrl, "nenrdos", task.nenrdos, "! Energy mesh for DOS");
    double emin = 0.0, emax = 0.0, wbnd = 0.0;
    zivazo::READ_CHAR(ctrl, "emindos", emin, "! Min.Energy (Ry) for DOS");
    zivazo::READ_CHAR(ctrl, "emaxdos", emax, "! Max.Energy (Ry) for DOS");
    zivazo::READ_CHAR(ctrl, "wbnddos", wbnd, "! Effectve bandwidth for the mesh");
    task.wbnddos = wbnd;
    // Trimmed because this keyword is compared as a whole word and not by its beginning: "linear"
    // is accepted, "lin" is not.
    const std::string mesh = zivazo::trimmed(read_word(ctrl, "meshdos", "auto", "! Frequency mesh: linear/log"));
    task.meshdos = -1;
    if (mesh == "auto" || mesh == "linear") task.meshdos = MESHDOS_LINEAR;
    else if (mesh == "log") task.meshdos = MESHDOS_LOG;
    else engine::TERMINATE("Keyword MESHDOS is not recognized in <DOSFILE>");
    const std::string fat = read_word(ctrl, "fatdata", "true", "! Store partial characters (true/false)");
    // Only "false" and "none" switch the characters off; any other word leaves them on.
    task.fatdata = (starts(fat, "false") || starts(fat, "none")) ? 0 : 1;
    read_kgrid_and_mesh(ctrl, KGRID_GBAS, "DOSFILE", ctx, task);
    read_file_section(text, task);
    read_kpoint_sections(text, "DOSFILE", ctx, task);
    // Built once the number of points, the mesh type, the limits and the bandwidth have all been
    // read.
    task.edos = dos_energy_mesh(task.nenrdos, task.meshdos, emin, emax, wbnd);
}

void GET_GETFAT(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task) {
    auto text = task_text(path);
    Section ctrl = zivazo::open_section(text, "ctrl");
    read_kgrid_and_mesh(ctrl, KGRID_DIRS, "FATFILE", ctx, task);
    task.ndivdir = ctx.ndivdir;
    zivazo::READ_CHAR(ctrl, "ndivdir", task.ndivdir, "! # of divisions");
    const std::string fat = read_word(ctrl, "fatdata", "true", "! Store partial characters (true/false)");
    // An unrecognised word leaves this default in place and does not stop the run. "atom" is the
    // one word that gives 2.
    task.fatdata = 1;
    if (starts(fat, "false") || starts(fat, "none")) task.fatdata = 0;
    if (starts(fat, "store") || starts(fat, "true") || starts(fat, "full") || starts(fat, "auto")) task.fatdata = 1;
    else if (starts(fat, "atom")) task.fatdata = 2;
    // The lower limit starts open here whatever the method, unlike in GET_FRSFILE, while the upper
    // one follows the method.
    task.winbot = read_abs(ctrl, "winbot", NO_LIMIT, "! Select bands to output: Ef-WinBot");
    task.wintop = read_abs(ctrl, "wintop", window_default(ctx), "! Select bands to output: Ef+WinTop");
    read_file_section(text, task);
    read_kpoint_sections(text, "FATFILE", ctx, task);
}

}  // namespace bandmode
