/*
 * Reads what several task file readers have in common: the keys of a frequency mesh, tetrahedron
 * and line divisions, weight file names, and k-points from the cube, dirs and klst sections.
 * Defaults are put in place before a key is read over them, and sizes are checked before the
 * arrays they describe are built. Numbered records are fetched through section_record, which stops
 * the run past a section's end. Points reach TaskShared after task_k_vector has converted them.
 * shared.kgrid must be set before read_kpoint_sections, and the lines and ndivdir before
 * require_line_points.
 */
#include "taskfiles/task_sections.h"

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "keyinput/input_file.h"
#include "kernels/charconv.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace taskfiles {

namespace {

// A negative argument would wrap to a huge index, so the sign has to be settled before the call.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string where(std::string_view name, std::string_view file) {
    return "section <" + std::string(name) + "> of <" + std::string(file) + ">";
}

// The record without its comment: a count may carry one behind it.
std::string uncommented(const Record& r) {
    std::string text = r;
    zivazo::CUT_COMMENT(text, zivazo::RECORD_WIDTH);
    return text;
}

}  // namespace

// Divides the second and third components by btoa and ctoa, then multiplies by strninv with j as
// its row. With btoa = 2, a written (0, 1, 0) becomes (0, 0.5, 0), and the result is half of
// column 1 of strninv.
Vec3 task_k_vector(const Vec3& written, const TaskReadContext& ctx) {
    const Vec3 k{written[0], written[1] / ctx.btoa, written[2] / ctx.ctoa};
    Vec3 out{};
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) out[j] += ctx.strninv[j][i] * k[i];
    return out;
}

// Starts count and limits from the table's defaults and reads the keys over them; the bandwidth
// has no table default and starts from the value MeshKeys gives it. The count is checked before
// its memory is estimated, and the limits are left to require_mesh_range.
MeshKeys read_mesh_keys(Section& ctrl, const MeshKeyTable& t, std::string_view file) {
    MeshKeys k;
    k.n = t.count_default;
    k.wmin = t.min_default;
    k.wmax = t.max_default;
    zivazo::READ_CHAR(ctrl, t.count, k.n, label(t.count_label));
    zivazo::READ_CHAR(ctrl, t.min, k.wmin, label(t.min_label));
    zivazo::READ_CHAR(ctrl, t.max, k.wmax, label(t.max_label));
    zivazo::READ_CHAR(ctrl, t.bandwidth, k.wbnd, label("! Effectve bandwidth for the mesh"));
    // The key names travel with the values so that require_mesh_range can quote them in its
    // messages.
    k.count_key = t.count;
    k.min_key = t.min;
    k.max_key = t.max;
    // A mesh has the points 0..n: below 0 its arrays have no room for the
    // points the task runs over.
    if (k.n < 0)
        engine::stop_in("GET_TASKFILE", {std::string(t.count) + " = " + std::to_string(k.n) + " in " +
                                             zivazo::current_input_file() + " cannot be negative.",
                                         "Correct " + std::string(file) + "."});
    // The mesh and the sums over it: a few values per point.
    engine::require_memory("GET_TASKFILE", zivazo::current_input_file(), t.count, std::to_string(k.n),
                           24.0 * (static_cast<double>(k.n) + 2.0));
    k.kind = mesh_kind(read_word(ctrl, t.kind, "auto", "! Frequency mesh: linear/log"), t.kind_name, file);
    return k;
}

// Takes the finished points, so it runs after the mesh has been built from k.
void require_mesh_range(const MeshKeys& k, const std::vector<double>& points, std::string_view routine,
                        std::string_view file) {
    // With n = 0 there is no interval, so the order of the limits does not matter.
    if (k.n < 1) return;
    const std::string limits = std::string(k.min_key) + " = " + zivazo::trimmed(zivazo::real_item_text(k.wmin)) +
                               " and " + k.max_key + " = " + zivazo::trimmed(zivazo::real_item_text(k.wmax)) +
                               " in " + zivazo::current_input_file();
    // Written as a negated comparison so that equal limits and a NaN limit stop here too.
    if (!(k.wmin < k.wmax))
        engine::stop_in(routine, {limits + ":", "a mesh of " + std::string(k.count_key) + " = " + std::to_string(k.n) +
                                                    " intervals needs " + k.min_key + " below " + k.max_key +
                                                    ". Correct " + std::string(file) + "."});
    // Point n is included because n intervals have n + 1 points. Finite limits can still overflow:
    // 1e308 minus -1e308 is already infinite.
    for (int i = 0; i <= k.n && at(i) < points.size(); ++i)
        if (!std::isfinite(points[at(i)]))
            engine::stop_in(routine, {limits + ":", "point " + std::to_string(i) + " of the " + k.count_key +
                                                        " mesh is not a number; the limits are too large. Correct " +
                                                        std::string(file) + "."});
}

// Puts the held divisions in first, so they stand when ndiv(:) is not given. ndiw is copied after
// the read to follow the final divisions, and ndic goes back to 1 1 1.
void read_tetrahedron_mesh(Section& ctrl, const std::array<int, 3>& held, TaskShared& shared) {
    shared.ndiv = held;
    const zivazo::ItemFlags f =
        zivazo::READ_CHAR(ctrl, "ndiv(:)", std::span<int>(shared.ndiv), label("! Tetrahedron mesh"));
    // A division of 0 leaves the tetrahedra without corners.
    if (f.set) engine::require_mesh("GET_TASKFILE", zivazo::current_input_file(), "ndiv(:)", shared.ndiv, 8.0);
    shared.ndiw = shared.ndiv;
    shared.ndic = {1, 1, 1};
}

// The value passed in serves as the default. A line of 30 divisions has 31 points of three
// doubles, so the estimate is 24 * 31 = 744 bytes.
void read_line_divisions(Section& ctrl, int& value) {
    zivazo::READ_CHAR(ctrl, "ndivdir", value, label("! # of divisions"));
    engine::require_memory("GET_TASKFILE", zivazo::current_input_file(), "ndivdir", std::to_string(value),
                           24.0 * (static_cast<double>(value) + 1.0));
}

// Extends the single-line estimate to the whole list, which is why it needs the lines, ndivdir and
// kgrid all read: 3 lines of 30 divisions come to 2232 bytes.
void require_line_points(const TaskShared& shared) {
    if (shared.kgrid != KGRID_DIRS || shared.dirs.empty()) return;
    // The vectors of the points along every line.
    engine::require_memory("GET_TASKFILE", zivazo::current_input_file(), "ndivdir", std::to_string(shared.ndivdir),
                           24.0 * static_cast<double>(shared.dirs.size()) * (static_cast<double>(shared.ndivdir) + 1.0));
}

// Returns whether the section is there. When it is absent and the caller asks to keep, files is
// left untouched; otherwise an absent section resets the names to "none" and their switches to 0.
bool read_weight_files(std::vector<Record>& text, TaskWeightFiles& files, AbsentFileSection absent) {
    Section file = zivazo::open_section(text, "file");
    if (!file.present() && absent == AbsentFileSection::keep) return false;
    auto name = [&](std::string_view key, std::string_view label_text, std::string& out, int& code) {
        std::string value = "none";
        zivazo::READ_CHAR_REST(file, key, value, label(label_text));
        value = zivazo::trimmed(value);
        code = starts(value, "none") ? 0 : 2;
        out = value;
    };
    name("enrfile", "! Energy bands for weights", files.enrname, files.enrswitch);
    name("qupfile", "! Quasiparticle bands for weights", files.qupname, files.qupswitch);
    name("polfile", "! Green function poles for weights", files.polname, files.polswitch);
    return file.present();
}

// Valid indices run from 0 to nsec - 1, so asking for record nsec reports the first one missing.
const Record& section_record(const Section& s, int k, std::string_view name, std::string_view file) {
    if (k >= s.nsec)
        engine::stop_in("GET_TASKFILE", {"Section <" + std::string(name) + "> of <" + std::string(file) +
                                             "> ends before its record " + std::to_string(k)});
    return s.sect[at(k)];
}

// The count stands in record 1. A count of 0 is accepted, and callers that need items must test
// for it.
int section_count(const Section& s, std::string_view name, std::string_view file) {
    int n = 0;
    const std::string r = uncommented(section_record(s, 1, name, file));
    if (kernels::read_values(r, std::span<int>(&n, 1)) != kernels::ListStatus::ok || n < 0)
        engine::stop_in("GET_TASKFILE", {"Bad count in " + where(name, file) + ": " + zivazo::trimmed(r)});
    return n;
}

// Items start at record 2, so 3 lines of 2 records end at record 7 and need nsec of at least 8.
// The product is formed in long long because a large count times per_item can exceed an int.
void require_records(const Section& s, int count, int per_item, std::string_view name, std::string_view file) {
    const long long last = 1 + static_cast<long long>(count) * per_item;
    if (last >= s.nsec) section_record(s, std::max(s.nsec, 1), name, file);  // the first record missing
}

Vec3 section_point(const Section& s, int k, std::string_view name, std::string_view file) {
    const std::string r = uncommented(section_record(s, k, name, file));
    Vec3 v{};
    // A NaN or an infinity reads as a number but is no point of the zone.
    if (kernels::read_values(r, std::span<double>(v)) != kernels::ListStatus::ok ||
        !std::isfinite(v[0] + v[1] + v[2]))
        engine::stop_in("GET_TASKFILE", {"Bad k-point in " + where(name, file) + ": " + zivazo::trimmed(r)});
    return v;
}

// The list sections need two records, the second being the count, before they replace anything;
// otherwise shared.dirs and shared.klst keep what they held.
void read_kpoint_sections(std::vector<Record>& text, const TaskReadContext& ctx, TaskShared& shared,
                          std::string_view routine, std::string_view file) {
    Section cube = zivazo::open_section(text, "cube");
    std::array<Vec3, 4> box{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{0.5, 0.5, 0.5}};
    if (cube.present())
        for (int k = 1; k <= 4; ++k)
            zivazo::CALC(std::string_view(section_record(cube, k, "cube", file)).substr(0, 80), box[at(k - 1)]);
    for (auto& v : box) v = task_k_vector(v, ctx);
    shared.cubevec = box;
    // cubevec is set for any grid, but the mesh box only for a cube grid, hence the need for kgrid
    // beforehand.
    if (shared.kgrid == KGRID_CUBE) {
        shared.mesh_box = box;
        shared.mesh_box_set = true;
    }

    Section dirs = zivazo::open_section(text, "dirs");
    if (dirs.nsec >= 2) {
        const int n = section_count(dirs, "dirs", file);
        require_records(dirs, n, 2, "dirs", file);
        std::vector<SymmetryLine> lines(at(n));
        for (int i = 1; i <= n; ++i) {
            const Record& labels = section_record(dirs, 2 * i, "dirs", file);
            // The last "-" among columns 2 to 149.
            const std::size_t dash = labels.find_last_of('-', zivazo::RECORD_WIDTH - 2);
            // A dash in the first column has no label before it; the bound of the search leaves
            // room for the one after it. " G-X" gives G and X.
            if (dash == std::string::npos || dash < 1)
                engine::TERMINATE("<" + std::string(routine) + ">:: Error in Reading DIRS");
            auto& line = lines[at(i - 1)];
            line.start_label = labels[dash - 1];
            line.end_label = labels[dash + 1];
            std::array<double, 6> ends{};
            zivazo::CALC(std::string_view(section_record(dirs, 2 * i + 1, "dirs", file)).substr(0, 80), ends);
            line.start = task_k_vector({ends[0], ends[1], ends[2]}, ctx);
            line.end = task_k_vector({ends[3], ends[4], ends[5]}, ctx);
        }
        // Assigned after the loop, so shared never holds a half-read list.
        shared.dirs = std::move(lines);
    }

    Section klst = zivazo::open_section(text, "klst");
    if (klst.nsec >= 2) {
        const int n = section_count(klst, "klst", file);
        require_records(klst, n, 1, "klst", file);
        std::vector<Vec3> points(at(n));
        for (int i = 1; i <= n; ++i) points[at(i - 1)] = task_k_vector(section_point(klst, i + 1, "klst", file), ctx);
        shared.klst = std::move(points);
    }
}

}  // namespace taskfiles
