/*
 * Checks the control strings of a supra run and prepares its files. SUP_STORAGE derives a path and
 * a request flag for each result code, redirects the printed output if OUTFILE was asked for,
 * clears leftover scratch files and returns the run level. It looks the codes up in RUNMODE, which
 * SUP_CTRLINF checks beforehand.
 */
#include "supercond/supra_storage.h"

#include "engine/run_stop.h"
#include "runcontrol/file_table.h"
#include "runcontrol/run_state.h"
#include "keyinput/records.h"
#include "supercond/control_codes.h"

#include <filesystem>

namespace supercond {

namespace {

constexpr std::string_view INPUT_CODES[] = {"ini", "str", "pnt", "lrt", "sup"};

// The error_code form reports a failed lookup as false instead of throwing.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Only names this run builds are ever deleted here.
void delete_old(const std::string& name) {
    // Removing a file that is absent returns false and would also end the run, so callers test
    // exists first.
    std::error_code ec;
    if (!std::filesystem::remove(name, ec) || ec)
        engine::stop_in("STORAGE", {"The file " + name, "cannot be deleted: " + ec.message()});
    engine::write_line(name + " DELETED !");
}

// Valid for 0 to 99 only: 7 gives "07".
std::string two_digits(int n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

void SUP_CTRLINF(std::string& INPINFO, std::string& RUNMODE) {
    check_control_codes(INPINFO, INPUT_CODES, "INPINFO");
    check_control_codes(RUNMODE, SUPRA_RESULT_CODES, "RUNMODE");
}

// The most demanding request decides: FAT with OMG gives 2, FAT alone 1, and OUT alone 0.
int supra_run_level(const SupraFiles& f) {
    for (SupraResult r : {RES, SPE, TRA, ELI, LAM, LWD})
        if (f[r].requested()) return 3;
    for (SupraResult r : {FRE, PDS, OMG})
        if (f[r].requested()) return 2;
    return f[FAT].requested() ? 1 : 0;
}

int SUP_STORAGE(zivazo::RunState& run, SupraFiles& files, const std::function<void(const std::string&)>& get_fat) {
    const std::string project = zivazo::trimmed(run.project);
    for (int r = 0; r < SUPRA_RESULTS; ++r) {
        SupraResultFile& f = files.result[static_cast<std::size_t>(r)];
        const auto code = SUPRA_RESULT_CODES[static_cast<std::size_t>(r)];
        f.path = zivazo::without_blanks(zivazo::file_name(project, code));
        f.flag = names_code(run.RUNMODE, code) ? 2 : 0;
        // An empty get_fat is allowed; the FAT request is then only flagged.
        if (r == FAT && f.requested() && get_fat) get_fat(f.path);
    }

    const SupraResultFile& out = files[OUT];
    if (out.flag == 2) {
        if (exists(out.path)) delete_old(out.path);
        // Opening a stream that is already open fails, so it is closed first.
        if (run.outfile.is_open()) run.outfile.close();
        run.outfile.open(out.path, std::ios::out | std::ios::trunc);
        if (!run.outfile) engine::stop_in("STORAGE", {"The output file OUTFILE " + out.path, "cannot be created."});
        run.outfile_path = out.path;
        run.keep_outfile = true;
        run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
    } else {
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    }

    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    files.scratch.clear();
    // All 99 names are registered with the run, whether or not a file exists yet.
    for (int n = 1; n <= 99; ++n) {
        const std::string name = base + two_digits(n);
        files.scratch.push_back(name);
        run.scratch.add(1, name);
        if (exists(name)) delete_old(name);
    }
    return supra_run_level(files);
}

}  // namespace supercond
