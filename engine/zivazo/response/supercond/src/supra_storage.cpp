/*
 * Checks the control codes, names the result files, marks the requested ones, and derives from
 * those marks how far the run must go. SUP_STORAGE works in a set order: flags and paths first,
 * then the listing, then the scratch names, and last the level, which supra_run_level takes from
 * the marked files.
 */
#include "supercond/supra_storage.h"

#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "keyinput/records.h"
#include "supercond/control_codes.h"
#include "supercond/file_plan.h"


namespace supercond {

namespace {

constexpr std::string_view INPUT_CODES[] = {"ini", "str", "pnt", "lrt", "sup"};

}  // namespace

void SUP_CTRLINF(std::string& INPINFO, std::string& RUNMODE) {
    check_control_codes(INPINFO, INPUT_CODES, "INPINFO");
    check_control_codes(RUNMODE, SUPRA_RESULT_CODES, "RUNMODE");
}

// The most demanding group is tested first, so SPE together with FAT gives 3, not 1. OUT is not
// consulted: a listing alone gives 0.
int supra_run_level(const SupraFiles& f) {
    for (SupraResult r : {RES, SPE, TRA, ELI, LAM, LWD})
        if (f[r].requested()) return 3;
    for (SupraResult r : {FRE, PDS, OMG})
        if (f[r].requested()) return 2;
    return f[FAT].requested() ? 1 : 0;
}

int SUP_STORAGE(zivazo::RunState& run, SupraFiles& files, const std::function<void(const std::string&)>& get_fat) {
    const std::string project = zivazo::trimmed(run.project);
    // r indexes both the files and the code table, so SUPRA_RESULT_CODES must follow the order of
    // SupraResult.
    for (int r = 0; r < SUPRA_RESULTS; ++r) {
        SupraResultFile& f = files.result[static_cast<std::size_t>(r)];
        const auto code = SUPRA_RESULT_CODES[static_cast<std::size_t>(r)];
        f.path = zivazo::without_blanks(zivazo::file_name(project, code));
        f.flag = names_code(run.RUNMODE, code) ? 2 : 0;
        if (r == FAT && f.requested() && get_fat) get_fat(f.path);
    }

    open_listing(run, files[OUT].flag == 2 ? files[OUT].path : std::string());

    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    files.scratch.clear();
    for (int n = 1; n <= 99; ++n) {
        const std::string name = base + two_digits(n);
        files.scratch.push_back(name);
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    }
    return supra_run_level(files);
}

}  // namespace supercond
