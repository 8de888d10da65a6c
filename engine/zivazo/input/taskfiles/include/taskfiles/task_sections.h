#pragma once
// The sections every task-file reader shares: the tetrahedron mesh key, the
// weight files of section "file", and the k-points of sections "cube",
// "dirs" and "klst" with their conversion to the engine's representation.

#include "taskfiles/task_shared.h"
#include "taskfiles/task_text.h"

#include <string_view>
#include <vector>

namespace taskfiles {

// A k-vector as the task files write it (units 2 pi/a, 2 pi/b, 2 pi/c) in
// the engine's representation: y / (b/a), z / (c/a), then
// x c1 + y' c2 + z' c3 with c1, c2, c3 the dual basis of the strain rows
// (the columns of the inverse strain), so that the writers' strain times
// the vector gives back what was read.
Vec3 task_k_vector(const Vec3& written, const TaskReadContext& ctx);

// "ndiv(:)" with `held` as its default; the weights mesh takes the same
// divisions and the semicore mesh 1, 1, 1.
// "ndivdir", the divisions of each symmetry line (`value` holds the
// default), checked against the memory of the line's points.
void read_line_divisions(Section& ctrl, int& value);
// Once the lines of section "dirs" are known: their points (ndivdir + 1 a
// line) and their places in the k-mesh through the memory check.
void require_line_points(const TaskShared& shared);
void read_tetrahedron_mesh(Section& ctrl, const std::array<int, 3>& held, TaskShared& shared);

// The frequency-mesh key family of a task file: the count, the two ends,
// the effective bandwidth and the mesh word, each with its key, label and
// default; the mesh word stops the run with "Keyword <KIND> is not
// recognized in <file>".
struct MeshKeyTable {
    const char* count;
    const char* count_label;
    int count_default;
    const char* min;
    const char* min_label;
    double min_default;
    const char* max;
    const char* max_label;
    double max_default;
    const char* bandwidth;
    const char* kind;
    const char* kind_name;  // "MESHGRF"
};
struct MeshKeys {
    int n = 0;
    double wmin = 0.0, wmax = 0.0, wbnd = 0.0;
    int kind = 0;
    const char* count_key = "";  // the keys, for messages
    const char* min_key = "";
    const char* max_key = "";
};
// A negative count stops the run naming the key and the file; the mesh is
// sized through the memory check.
MeshKeys read_mesh_keys(Section& ctrl, const MeshKeyTable& table, std::string_view file);

// A mesh of one interval or more, once built from `k`: its first frequency
// lies below its last, and every point 0..n is a number (limits near the
// largest double overflow the logarithmic spacing).  Otherwise the run
// stops in `routine` naming the keys, their values and the file.
void require_mesh_range(const MeshKeys& k, const std::vector<double>& points, std::string_view routine,
                        std::string_view file);

// What an absent "file" section does to the weight files read before.
enum class AbsentFileSection {
    keep,   // the names and codes stay as they were
    reset,  // this task's names become "none" and its codes 0
};

// Section "file": "enrfile", "qupfile", "polfile".  A name keeps its inner
// blanks and its letter case and is not cut; a name whose first four
// characters are "none" means no file (code 0), any other code 2.
// Returns true when the section is present.
bool read_weight_files(std::vector<Record>& text, TaskWeightFiles& files, AbsentFileSection absent);

// Sections "cube", "dirs" and "klst".  The cube (defaults: unit vectors and
// (0.5, 0.5, 0.5)) always replaces the task cube, and the mesh cube too
// when the kind is Cube; "dirs" and "klst" replace the lines and the list
// only when they hold more than their header.  A line label without "-"
// stops with "<`routine`>:: Error in Reading DIRS"; a section shorter than
// its count, or a count or point that is not a number, stops naming the
// section and `file`.
void read_kpoint_sections(std::vector<Record>& text, const TaskReadContext& ctx, TaskShared& shared,
                          std::string_view routine, std::string_view file);

// A section read by position: its count record (after the header) and the
// records after it, refused when the section ends before them.
int section_count(const Section& s, std::string_view name, std::string_view file);
const Record& section_record(const Section& s, int k, std::string_view name, std::string_view file);
// Stops the run, as section_record does, when `count` items of `per_item`
// records each after the count's record run past the section: checked
// before the items are allocated.
void require_records(const Section& s, int count, int per_item, std::string_view name, std::string_view file);
// Three plain reals of a record (blank- or comma-separated).
Vec3 section_point(const Section& s, int k, std::string_view name, std::string_view file);

}  // namespace taskfiles
