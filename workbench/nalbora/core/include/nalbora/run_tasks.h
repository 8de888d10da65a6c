// The engine tasks of a band window: what each writes into the control file
// and which end handler its end announcement carries.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "nalbora/case_files.h"

namespace nalbora {

enum class Task {
    atoms, self_consistency, group, dos, bands, fermi_surface, full_potential, green_function,
    hoppings_property, hoppings, hubbards, hybridization, initial, optics, q_points, susceptibility
};

struct TaskInfo {
    Task task;
    const char* inpinfo;   // control line 2
    const char* runmode;   // control line 3
    const char* shown;     // RUNMODE shown in the job-start dialog
    int end_command_id;    // the end handler's command id
};

const TaskInfo& task_info(Task task);
// The task whose end handler has this command id; nullptr for none.
const TaskInfo* task_by_end_id(int end_command_id);

// The engine's control file: the case name, INPINFO and RUNMODE, one line
// each, ended by LF.  Replaces an old control file atomically; throws
// platform::FileError naming the file on failure.
void write_control_file(const std::filesystem::path& file, std::string_view case_name, const TaskInfo& task);

// The engine refuses a scratch directory longer than this.
inline constexpr std::size_t ENGINE_SCRATCH_LIMIT = 100;

}  // namespace nalbora
