/*
 * Decides which files a run uses, and in what way, from the codes found in INPINFO and RUNMODE.
 * STORAGE builds each name from the project and a code, records its use in FloquetRunFiles, and
 * stops if a file's presence does not fit the mode. It then calls the readers of the requested
 * band tasks, directs the listing, clears old scratch files and sets run.lift from what was
 * requested. All code searches share one Searches object whose texts are cut as codes are found,
 * so the order of the searches matters.
 */
#include "structure/floquet_storage.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "engine/output_file.h"

#include <filesystem>
#include <system_error>

namespace zivazo {

namespace {

constexpr std::size_t NAME_WIDTH = 130;
// The highest number that fits the two-digit suffix of a scratch name.
constexpr int SCRATCH_COUNT = 99;

// Using the error_code overload, a path that cannot be examined counts as missing and throws
// nothing.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A name the run would otherwise cut at its fixed width could address
// another file; it is refused instead.
std::string checked_name(std::string name, std::string_view what) {
    if (name.size() > NAME_WIDTH)
        engine::stop_in("STORAGE", {"The name of " + std::string(what) + " would be longer than " +
                                        std::to_string(NAME_WIDTH) + " characters:",
                                    name, "Choose a shorter project name or folder."});
    return name;
}

// Prints the name padded to its full fixed width, with the closing explanation on a line of its
// own, and ends the run.
[[noreturn]] void storage_stop(std::string_view text, const std::string& name, std::string_view last) {
    engine::write_line("Terminated in <STORAGE>::");
    engine::write_line(std::string(text) + padded(name, NAME_WIDTH));
    engine::write_line(last);
    engine::TERMINATE(" ");
}

// The two searches of a code: in the copies of INPINFO and of RUNMODE.
struct Searches {
    // These are copies, so cutting codes from them leaves run.INPINFO and run.RUNMODE intact.
    std::string inpinfo, runmode;

    bool cut(std::string& text, std::string_view code) {
        return kernels::CUT_CHAR(text, code);
    }
    bool in_inpinfo(std::string_view code) { return cut(inpinfo, code); }
    bool in_runmode(std::string_view code) { return cut(runmode, code); }
};

}  // namespace

void STORAGE(RunState& run, int lmto, PanelWindow& window, KPointRequest& kpoints,
             const TaskFileReaders& readers, FloquetRunFiles& files) {
    files = FloquetRunFiles{};
    Searches search{run.INPINFO, run.RUNMODE};
    const std::string project = trimmed(run.project);
    // Project "abc" and code "str" give "abc.str". The length is checked on the whole name,
    // including the extension.
    auto full_name = [&](std::string_view code) {
        return checked_name(project + "." + std::string(code), file_identifier(code));
    };
    bool files_requested = false;  // a file code in RUNMODE: request level 0

    // Input files: named in INPINFO, they must exist.
    auto input_kind = [&](FileUse& use, std::string_view code, std::string_view text) {
        use.name = full_name(code);
        const bool in_input = search.in_inpinfo(code);
        // The |= form runs the search even when the flag is already set. A short-circuiting ||
        // would skip it and leave the code in the RUNMODE text for later searches.
        files_requested |= search.in_runmode(code);
        use.in_use = in_input ? 2 : 0;
        if (use.in_use == 2 && !exists(use.name)) storage_stop(text, use.name, "should exist for this mode.");
    };
    input_kind(files.ini, "ini", "INIFILE ");
    input_kind(files.str, "str", "STRFILE ");
    input_kind(files.flo, "flo", "FLOFILE ");

    // Files that RUNMODE asks for (1) or INPINFO gives (2).
    auto both_kind = [&](FileUse& use, std::string_view code) {
        use.name = full_name(code);
        const bool in_input = search.in_inpinfo(code);
        const bool in_run = search.in_runmode(code);
        files_requested |= in_run;
        use.in_use = in_run ? 1 : in_input ? 2 : 0;
        return exists(use.name);
    };
    // both_kind must stay on the left of && in these tests, because it sets the in_use value that
    // the right side reads. A missing scs file stops the run only when RUNMODE asks for it; hub
    // and hop must exist in either case.
    if (!both_kind(files.scs, "scs") && files.scs.in_use == 1)
        storage_stop("SCSFILE ", files.scs.name, "should exist for this mode.");
    if (!both_kind(files.hub, "hub") && files.hub.in_use > 0)
        storage_stop("Hubbard corrections HUBFILE ", files.hub.name, "should exist for this mode.");
    if (!both_kind(files.hop, "hop") && files.hop.in_use > 0)
        storage_stop("Hoppings integrals HOPFILE ", files.hop.name, "should exist for this mode.");
    // The q-point file is the opposite case: when RUNMODE asks for it, an existing one stops the
    // run. An existing grp file is deleted instead.
    if (both_kind(files.pnt, "pnt") && files.pnt.in_use == 1)
        storage_stop("Q-points PNTFILE ", files.pnt.name, "should not exist for this mode.");
    if (both_kind(files.grp, "grp") && files.grp.in_use == 1) engine::delete_earlier_file(files.grp.name, "STORAGE", 0);

    // Structure constants, requested in RUNMODE: read when present (2),
    // created when missing (1).
    auto constants_kind = [&](FileUse& use, std::string_view code, bool requested, std::string_view head,
                              std::string_view text) {
        use.name = full_name(code);
        files_requested |= requested;
        // A missing file is no error here: in_use drops from 2 to 1 and a message announces that
        // the file will be created.
        use.in_use = requested ? 2 : 0;
        if (use.in_use == 2 && !exists(use.name)) {
            engine::write_line(head);
            engine::write_line(std::string(text) + padded(use.name, NAME_WIDTH));
            engine::write_line("cannot be found. It will be created.");
            use.in_use = 1;
        }
    };
    constants_kind(files.con, "con", search.in_runmode("con"), "Message from <STORAGE>::",
                   "Structure constants CONFILE ");
    // ftr is sought whatever lmto is, so it is cut from RUNMODE's copy either way.
    const bool ftr_found = search.in_runmode("ftr");
    // The code counts as a file request only together with LMTO_RSPACE. For another lmto, ftr
    // alone in RUNMODE does not raise files_requested.
    constants_kind(files.ftr, "ftr", ftr_found && lmto == LMTO_RSPACE, "Warning from <STORAGE>::",
                   "Screened  constants FTRFILE ");
    files.psk.in_use = 1;

    // Band tasks.
    bool task_requested = false;
    files.frs_task = search.in_runmode("frs") ? 1 : 0;
    if (files.frs_task) {
        task_requested = true;
        // The readers are optional, so each is tested before its call. They receive kpoints, whose
        // mode and counts are checked near the end of this function.
        if (readers.frs) readers.frs(kpoints);
    }
    // Selects the full range of nbdim bands. The dos and fat tasks use it; frs leaves the window
    // as it was.
    auto widen = [&window] {
        window.nbmin = 1;
        window.nbmax = window.nbdim;
        window.nbwin = window.nbdim;
    };
    files.dos_task = search.in_runmode("dos") ? 1 : 0;
    if (files.dos_task) {
        task_requested = true;
        widen();
        if (readers.dos) readers.dos(kpoints);
    }
    files.fat_task = search.in_runmode("fat") ? 1 : 0;
    if (files.fat_task) {
        task_requested = true;
        widen();
        if (readers.fat) readers.fat(kpoints);
    }

    // The listing file.
    files.out.name = full_name("out");
    // The listing does not count as a file request, so "out" alone in RUNMODE still ends in the
    // stop for an unrecognized mode.
    files.out.in_use = search.in_runmode("out") ? 2 : 0;
    if (files.out.in_use == 2) engine::delete_earlier_file(files.out.name, "STORAGE", 0);
    if (files.out.in_use != 0) {
        engine::open_output_file(run.outfile, files.out.name, "STORAGE");
        run.outfile_path = files.out.name;
        run.keep_outfile = true;
        // Printing goes to the listing unit only after the file has been opened; otherwise it
        // stays on the standard output unit.
        run.files.PRINT_UNIT = OUTFILE_UNIT;
    } else {
        run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
    }

    // Scratch files left by an earlier run of the same project.
    const std::string base = checked_name(scratch_file_name(run.files.SCRATCH_DIR, project, ".scr"), "SCRFILE");
    for (int n = 1; n <= SCRATCH_COUNT; ++n) {
        // Builds a two-digit suffix by integer division and remainder: 7 gives "07" and 42 gives
        // "42".
        const std::string digits{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
        files.scratch.push_back(checked_name(base + digits, "the scratch file " + digits));
    }
    // Each name is registered with run.scratch and any earlier file of that name is deleted. The
    // list is complete by now, so a name that is too long stops the run before the first scratch
    // file is removed.
    for (const auto& name : files.scratch) {
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    }

    // A band task outranks a file request: with both present the level is 4 and run.lift becomes
    // 2. With files alone it is 0 and run.lift becomes 1. With neither it is -1, which stops
    // below.
    const int level = task_requested ? 4 : files_requested ? 0 : -1;
    if (lmto == LMTO_RSPACE && files.ftr.in_use == 0)
        engine::stop_in("STORAGE", {"For real-space calculations of the hamiltonian,",
                                    "the screened structure constants in the real",
                                    "space are required. Set input key IFTR=C and",
                                    "specify the name of FTRFILE in the INIFILE."});
    if (level == -1)
        engine::stop_in("STORAGE", {"RunMode is not recoginzed. If this is a ",
                                    "custom mode, output files must be specified."});
    // Mode 2 needs lines and mode 3 needs a k-point list. The test has to follow the task readers,
    // which are handed kpoints to work on.
    if ((kpoints.mode == 2 && kpoints.nlines == 0) || (kpoints.mode == 3 && kpoints.nklist == 0))
        engine::stop_in("STORAGE", {"High Symmetry Directions Settings not found!",
                                    "while RUNMODE requires generation of k-points", "along symmetry lines."});
    if (level == 4) run.lift = 2;
    if (level == 0) run.lift = 1;
}

}  // namespace zivazo
