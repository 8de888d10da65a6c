#pragma once
// Readers of the band mode's task files FRSFILE, DOSFILE and FATFILE: the
// control part that the band workbench's dialogs write, read into the task
// settings before the run.  A missing file is no error: every value keeps
// its default.  The readers never change the file.

#include "bandmode/task_settings.h"

#include <array>
#include <string>
#include <vector>

namespace bandmode {

// What the readers take from the run's other input.
struct TaskReadContext {
    int method = 1;                  // INIFILE method: 1 asa, 2 plw, 3 imp, 4 ftb
    double window = 0.5;             // INIFILE "window" (Ry)
    std::array<int, 3> ndiv{};       // INIFILE "ndiv(:)"
    int ndivdir = 10;                // INIFILE "ndivdir"
    int norbs = 1;                   // INIFILE "norbs"
    double btoa = 1.0;               // STRFILE axis ratios
    double ctoa = 1.0;
    std::array<Vec3, 3> strninv{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};  // inverse strain, [row][col]
};

// A k-vector as the task files write it (units 2 pi/a, 2 pi/b, 2 pi/c) in
// the engine's representation: y / (b/a), z / (c/a), then times the
// transpose of the inverse strain.
Vec3 task_k_vector(const Vec3& written, const TaskReadContext& ctx);

// Each reader fills every value it is responsible for, defaults first; the
// settings it does not read keep their values.  `path` is the task file.
// The caller presets task.dirs with the structure's high-symmetry lines: a
// task file's dirs section replaces them, and without one they stay.
void GET_FRSFILE(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);
void GET_GETDOS(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);
void GET_GETFAT(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);

}  // namespace bandmode
