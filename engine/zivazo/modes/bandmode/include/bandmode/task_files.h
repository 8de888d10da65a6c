#pragma once
// Readers of the band mode's task files FRSFILE and DOSFILE: the control
// part that the band workbench's dialogs write, read into the task settings
// before the run.  A missing file is no error: every value keeps its
// default.  The readers never change the file.  The other task files of the
// band mode have their readers in taskfiles/.

#include "bands/task_settings.h"
#include "taskfiles/task_readers.h"
#include "taskfiles/task_sections.h"

#include <string>

namespace bandmode {

using taskfiles::task_k_vector;
using taskfiles::TaskReadContext;
using taskfiles::GET_GETFAT;

// Each reader fills every value it is responsible for, defaults first; the
// settings it does not read keep their values.  `path` is the task file.
// The caller presets task.dirs with the structure's high-symmetry lines: a
// task file's dirs section replaces them, and without one they stay.
void GET_FRSFILE(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);
void GET_GETDOS(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);

}  // namespace bandmode
