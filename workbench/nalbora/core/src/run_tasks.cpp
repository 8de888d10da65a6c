/*
 * Maps each run task to its fixed settings and writes the control file that names a case and its
 * task. Both lookups scan one constant table, by task or by end command id, and the row found
 * supplies the last two lines of the control file.
 */
#include "nalbora/run_tasks.h"

#include <array>

#include "nalbora/case_files.h"
#include "lorvex/paths.h"
#include "platform/atomic_file.h"

namespace nalbora {

namespace {

constexpr const char* kMain = "ini+str+scs+hop+hub";
// Differs from kMain only in having scs before str; the atoms and group rows use it.
constexpr const char* kSetup = "ini+scs+str+hop+hub";

// End command ids must stay unique, since the first match wins. Raise the array size with each
// added row, or compilation fails.
constexpr std::array<TaskInfo, 16> kTasks = {{
    {Task::atoms, kSetup, "atm", "ATM", 35243},
    {Task::self_consistency, kMain, "scf+hbr", "SCF+HBR", 35232},
    {Task::group, kSetup, "grp", "GRP", 35229},
    {Task::dos, kMain, "dos", "DOS", 35233},
    {Task::bands, kMain, "fat", "FAT", 35231},
    {Task::fermi_surface, kMain, "frs", "FRS", 35239},
    {Task::full_potential, kMain, "pot", "POT", 35238},
    {Task::green_function, kMain, "grf", "GRF", 35242},
    {Task::hoppings_property, kMain, "hpp", "HPP", 35234},
    {Task::hoppings, kMain, "hop", "HOP", 35240},
    {Task::hubbards, kMain, "hub", "HUB", 35241},
    {Task::hybridization, kMain, "hyb", "HYB", 35245},
    {Task::initial, kMain, "ini", "INI", 35230},
    {Task::optics, kMain, "opt", "OPT", 35235},
    {Task::q_points, kMain, "pnt", "PNT", 35237},
    {Task::susceptibility, kMain, "chi", "CHI", 35236},
}};

}  // namespace

const TaskInfo& task_info(Task task) {
    for (const TaskInfo& info : kTasks)
        if (info.task == task) return info;
    // A task without a row gets the first one, atoms, so reordering the table changes this
    // fallback.
    return kTasks.front();
}

// The pointer refers to the static table, so it stays valid and must not be freed; an unknown id
// gives null.
const TaskInfo* task_by_end_id(int end_command_id) {
    for (const TaskInfo& info : kTasks)
        if (info.end_command_id == end_command_id) return &info;
    return nullptr;
}

void write_control_file(const std::filesystem::path& file, std::string_view case_name, const TaskInfo& task) {
    // Three lines, each ended by a newline, the last included.
    platform::replace_file_atomically(file, std::string(case_name) + "\n" + task.inpinfo + "\n" + task.runmode + "\n");
}

}  // namespace nalbora
