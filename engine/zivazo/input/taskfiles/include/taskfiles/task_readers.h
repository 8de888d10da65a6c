#pragma once
// The readers of the task files' control parts.  Each reads the file at
// `path` (a missing file is no error: every key keeps its default), fills
// the settings of its task and the run's shared task values, and never
// writes the file; the task passes rewrite it with their results.  A
// reader's default for a shared value is the value `shared` already holds
// (the caller starts it from the run's settings).  Faulty values stop the
// run with the texts of each file.

#include "taskfiles/task_settings.h"
#include "taskfiles/task_shared.h"

#include <string>

namespace taskfiles {

// GRFFILE and HYBFILE of the band mode.  HYBFILE builds the frequency mesh
// only when the GRFFILE task is off (green.grf == 0): with both on, the mesh
// of GRFFILE serves both.
void GET_GETGRF(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, GreenTaskSettings& green);
void GET_GETHYB(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, GreenTaskSettings& green);

// The Green-function output control of the qmc, atoms and models modes
// (their GRFFILE).  `f0` and `crdsys` are the mode's shell settings (the
// atoms and models defaults of the range and the harmonics).  The output
// count is the Green mesh's `n`; on the real-axis grid with a count above 0
// the mode's real-axis mesh is rebuilt as a linear one.
struct GreenOutputInputs {
    double f0 = 0.0;
    int crdsys = 2;  // 1 cubic, 2 spherical, 3 spinor, 4 relcub
};
void QMC_READGRF(const std::string& path, GreenTaskSettings& green, GreenOutputSettings& out, RealAxisMesh& mesh);
void RAT_READGRF(const std::string& path, const GreenOutputInputs& in, GreenTaskSettings& green,
                 GreenOutputSettings& out, RealAxisMesh& mesh);
void MDL_READGRF(const std::string& path, const GreenOutputInputs& in, GreenTaskSettings& green,
                 GreenOutputSettings& out, RealAxisMesh& mesh);

// ADSFILE of the atoms mode.
void INI_GETADS(const std::string& path, AdsSettings& ads);

// FATFILE: of the band mode (with its weight files, "atom" characters and
// the window of the method) and of the superconductivity mode.
void GET_GETFAT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared);
void SUP_GETFAT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared);

void GET_GETIMG(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, ImageTaskSettings& image);
void GET_GETOPT(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, OpticsTaskSettings& optics);
void GET_GETTRA(const std::string& path, const TaskReadContext& ctx, TaskShared& shared,
                TransportTaskSettings& transport);
void GETHIQ(const std::string& path, const TaskReadContext& ctx, TaskShared& shared, ChiTaskSettings& chi);
void GET_GETTOP(const std::string& path, const TaskReadContext& ctx, TaskShared& shared,
                TopologyTaskSettings& topology);

// A task's own weight files taken over as the run's when its file section
// was present.
void share_weight_files(bool present, const TaskWeightFiles& own, TaskShared& shared);

}  // namespace taskfiles
