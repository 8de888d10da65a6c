#pragma once
// Settings of the band-mode task files as their readers leave them for the
// band pass, its writers and the task passes: the values the task files
// share (k-grid, meshes, window, weight files), the fat-band,
// density-of-states and Fermi-surface settings, and the settings of the
// other tasks.  Vectors are held in the engine's internal representation.

#include "taskfiles/task_settings.h"
#include "taskfiles/task_shared.h"

#include <string_view>
#include <vector>

namespace bandmode {

using taskfiles::SymmetryLine;
using taskfiles::Vec3;

// Which task files the run reads (the task switches of the storage check).
struct TaskSwitches {
    int fat = 0;
    int dos = 0;
    int frs = 0;
    int grf = 0;
    int hyb = 0;
    int img = 0;
    int opt = 0;
    int hiq = 0;
    int top = 0;
    int tra = 0;
};

// The KGRID codes.
inline constexpr int KGRID_GBAS = taskfiles::KGRID_GBAS;
inline constexpr int KGRID_CUBE = taskfiles::KGRID_CUBE;
inline constexpr int KGRID_DIRS = taskfiles::KGRID_DIRS;
inline constexpr int KGRID_KLST = taskfiles::KGRID_KLST;

struct BandTaskSettings : taskfiles::TaskShared {
    TaskSwitches tasks;
    int frsvec = 0;  // 0 none, 1 evel, 2 spin
    // Density-of-states mesh: edos(0..nenrdos).
    int nenrdos = 100;
    std::vector<double> edos;
    double wbnddos = 0.0;
    int meshdos = -1;  // 0 linear, 1 log
    // The other tasks' own settings.
    taskfiles::GreenTaskSettings green;
    taskfiles::ImageTaskSettings image;
    taskfiles::OpticsTaskSettings optics;
    taskfiles::TransportTaskSettings transport;
    taskfiles::ChiTaskSettings chi;
    taskfiles::TopologyTaskSettings topology;
};

// ENRMODE of a stored-band file name: 0 when it begins with "none", else 2.
int enr_mode(std::string_view enrname);

}  // namespace bandmode
