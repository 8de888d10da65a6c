/*
 * Turns the three-letter codes found in INPINFO and RUNMODE into a table of run files, each with a
 * path and a status, and checks, clears or opens those files before the calculation starts.
 * BND_STORAGE does the work in a fixed order: inputs, structure constants, results, tasks,
 * listing, scratch files, then the final checks. Its small lambdas share one pair of search texts
 * and one output level, which later steps may overwrite and which finally sets lift. Task files
 * are read on the way, so the checks after them see the settings they gave. A failed check stops
 * the run through a message and a terminate call.
 */
#include "bandmode/band_storage.h"

#include "engine/run_stop.h"
#include "keyinput/input_file.h"
#include "kernels/charconv.h"
#include "keyinput/records.h"
#include "engine/output_file.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

namespace bandmode {

namespace {

// The scratch names carry two decimal digits, so 99 is the largest count that works: for n = 100
// the tens character would be '0' + 10, which is a colon and not a digit.
constexpr int SCRATCH_COUNT = 99;

// The error_code overload does not throw. A path that cannot be examined, for example for lack of
// permission, gives false and so counts as missing.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Being noreturn, this relies on storage_file_stop never coming back, which in turn relies on
// TERMINATE there. The callers go on as if the file condition held.
[[noreturn]] void fatal(std::string_view text, const std::string& path, std::string_view last) {
    storage_file_stop(text, path, last);
}

// The two searches of a code, on copies of INPINFO and RUNMODE: each code
// found is blanked, so a later search for it finds nothing.
struct Searches {
    // The order of the two members matters: BND_STORAGE fills them by position, INPINFO first. The
    // strings in RunState stay unchanged because the cuts are made on these copies.
    std::string inpinfo, runmode;
    static bool cut(std::string& text, std::string_view code) {
        return kernels::CUT_CHAR(text, code);
    }
    bool in_inpinfo(std::string_view code) { return cut(inpinfo, code); }
    bool in_runmode(std::string_view code) { return cut(runmode, code); }
};

// The task files of the post-SCF tasks, in the order they are read.
struct PostScfTask {
    std::string_view code;
    std::string_view what;
    // A plain function pointer, so the lambdas in the table must stay without captures. Each one
    // passes the part of BandTaskSettings that its reader fills.
    void (*read)(const std::string& path, const TaskReadContext& ctx, BandTaskSettings& task);
    // Pointer to the switch that the task loop sets to 1 once the code is found in RUNMODE.
    int TaskSwitches::*flag;
};

// Keep grf before hyb. Both readers work on the same t.green, and the loop copies the grf switch
// into it just before hyb is read, which is right only if grf has already been handled.
const std::array<PostScfTask, 7> POST_SCF_TASKS{{
    {"grf", "Green-function task (GRFFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GET_GETGRF(p, c, t, t.green); },
     &TaskSwitches::grf},
    {"hyb", "hybridisation task (HYBFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GET_GETHYB(p, c, t, t.green); },
     &TaskSwitches::hyb},
    {"img", "spectral-image task (IMGFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GET_GETIMG(p, c, t, t.image); },
     &TaskSwitches::img},
    {"opt", "optics task of the LMTO bands (OPTFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GET_GETOPT(p, c, t, t.optics); },
     &TaskSwitches::opt},
    {"hiq", "susceptibility task (HIQFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GETHIQ(p, c, t, t.chi); },
     &TaskSwitches::hiq},
    {"top", "topology task (TOPFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) { taskfiles::GET_GETTOP(p, c, t, t.topology); },
     &TaskSwitches::top},
    {"tra", "transport task (TRAFILE)",
     [](const std::string& p, const TaskReadContext& c, BandTaskSettings& t) {
         taskfiles::GET_GETTRA(p, c, t, t.transport);
     },
     &TaskSwitches::tra},
}};

}  // namespace

// The earlier listing is deleted before the new one is opened, and PRINT_UNIT is switched to the
// listing last, once that unit is open.
void open_listing_file(zivazo::RunState& run, const std::string& path) {
    engine::delete_earlier_file(path, "STORAGE", 0);
    engine::open_output_file(run.outfile, path, "STORAGE");
    run.outfile_path = path;
    run.keep_outfile = true;
    run.files.PRINT_UNIT = zivazo::OUTFILE_UNIT;
}

void storage_file_stop(std::string_view text, const std::string& path, std::string_view last) {
    engine::write_line("Terminated in <STORAGE>::");
    engine::write_line(std::string(text) + path);
    engine::write_line(last);
    engine::TERMINATE(" ");
}

// A code without an entry gives 0, the same as a code that was looked up and not requested. What 1
// and 2 mean depends on the kind: for con 2 is read and 1 is create, for results 2 is write and 1
// is keep, for tasks 1 is requested.
int BandRunFiles::status(std::string_view code) const {
    auto it = kinds.find(code);
    return it == kinds.end() ? 0 : it->second.status;
}

const std::string& BandRunFiles::path(std::string_view code) const {
    // Static, so the reference returned for an unknown code stays valid after the call.
    static const std::string none;
    auto it = kinds.find(code);
    return it == kinds.end() ? none : it->second.path;
}

void BND_STORAGE(zivazo::RunState& run, const BandStorageInputs& in, FermiWindow& window, BandTaskSettings& task,
                 int& lift, BandRunFiles& files) {
    // Clears entries, scratch names and output level from an earlier call, since the steps below
    // only add to them or overwrite them.
    files = BandRunFiles{};
    Searches search{run.INPINFO, run.RUNMODE};
    // The project string was refused at start when it could not be used
    // whole; the paths are built from it as it stands, never squeezed or cut.
    const std::string project = zivazo::trimmed(run.project);
    // Adds the entry if it is new, so a code that is not requested still gets a path, with status
    // 0. With project "fe" and code "hop" the path is "fe.hop".
    auto kind = [&](std::string_view code) -> BandFile& {
        BandFile& f = files.kinds[std::string(code)];
        f.path = project + "." + std::string(code);
        return f;
    };
    // A reference into files, so the caller sees the final level too. The steps below assign only
    // 0, 1 or 4.
    int& level = files.output_level;

    // Inputs named in INPINFO.
    for (auto [code, text] : {std::pair{"ini", "INIFILE "}, std::pair{"str", "STRFILE "}}) {
        BandFile& f = kind(code);
        f.status = search.in_inpinfo(code) ? 2 : 0;
        // A mention in RUNMODE sets the level but does not make the file required; only one in
        // INPINFO does.
        if (search.in_runmode(code)) level = 0;
        if (f.status == 2 && !exists(f.path)) fatal(text, f.path, "should exist for this mode.");
    }
    // Files that RUNMODE asks for (1) or INPINFO gives (2).
    auto either = [&](std::string_view code) -> BandFile& {
        BandFile& f = kind(code);
        // Both texts are searched before the choice, so the code is blanked in both even when
        // RUNMODE wins.
        const bool in_run = search.in_runmode(code);
        const bool in_input = search.in_inpinfo(code);
        if (in_run) level = 0;
        f.status = in_run ? 1 : in_input ? 2 : 0;
        return f;
    };
    // Only a request from RUNMODE demands that the file exists. One given in INPINFO (status 2)
    // passes without this check, unlike hub and hop below, which are checked for both.
    if (BandFile& f = either("scs"); f.status == 1 && !exists(f.path))
        fatal("SCSFILE ", f.path, "should exist for this mode.");
    int hub_scheme = 0;
    if (BandFile& f = either("hub"); f.status != 0) {
        if (!exists(f.path)) fatal("Hubbard corrections HUBFILE ", f.path, "should exist for this mode.");
        // Called only after HUBFILE is known to exist. Without HUBFILE, or with an empty callback,
        // the scheme stays 0, and the task checks below then treat the run as having no DMFT.
        if (in.hub_scheme) hub_scheme = in.hub_scheme();
    }
    if (BandFile& f = either("hop"); f.status != 0 && !exists(f.path))
        fatal("Hoppings integrals HOPFILE ", f.path, "should exist for this mode.");
    // With status 1 an existing file stops the run instead of being deleted as results are, so a
    // q-point list on disk is not lost.
    if (BandFile& f = either("pnt"); f.status == 1 && exists(f.path))
        fatal("Q-points PNTFILE ", f.path, "should not exist for this mode.");

    // Structure constants: read when present (2), created when missing (1).
    {
        BandFile& f = kind("con");
        f.status = search.in_runmode("con") ? 2 : 0;
        if (f.status == 2) level = 0;
        if (f.status == 2 && !exists(f.path)) {
            engine::message_from("STORAGE", {"Structure constants CONFILE " + f.path,
                                             "cannot be found. It will be created."});
            f.status = 1;
        }
    }
    {
        BandFile& f = kind("ftr");
        // The search stands first in the condition, so the code is blanked in the RUNMODE copy
        // even when lmto is not LMTO_RSPACE.
        const bool requested = search.in_runmode("ftr") && in.lmto == LMTO_RSPACE;
        f.status = requested ? 2 : 0;
        if (requested) level = 0;
        if (f.status == 2 && !exists(f.path)) {
            engine::write_line("Warning from <STORAGE>::");
            engine::write_line("Screened  constants FTRFILE " + f.path);
            engine::write_line("cannot be found. It will be created.");
            f.status = 1;
        }
    }

    // Results.  The copy an earlier run left goes now, so that a run which
    // stops before its writer is reached leaves no result of another run
    // beside its own inputs.  Files the run only keeps (PSIFILE and PSKFILE
    // with status 1) and inputs (GRPFILE given in INPINFO) stay.
    auto result = [&](std::string_view code, int result_level) -> BandFile& {
        BandFile& f = kind(code);
        f.status = search.in_runmode(code) ? 2 : 0;
        if (f.status == 2) {
            // Overwrites the level without comparing, so the calls below must stay in rising
            // order: 0, 1, 1, then 4. If hpp came before scf, a run with both would end at level 1
            // instead of 4.
            level = result_level;
            engine::delete_earlier_file(f.path, "STORAGE", 0);
        }
        return f;
    };
    result("atm", 0);
    {
        BandFile& f = kind("grp");
        const bool in_run = search.in_runmode("grp");
        // A file made by this run has status 1 and its old copy is deleted. One given in INPINFO
        // has status 2 and must survive, so this kind does not go through result.
        f.status = in_run ? 1 : search.in_inpinfo("grp") ? 2 : 0;
        if (in_run) level = 0;
        if (f.status == 1) engine::delete_earlier_file(f.path, "STORAGE", 0);
    }
    result("scf", 1);
    result("hbr", 1);
    result("hpp", 4);
    // Level 1 here means that scf or hbr was requested and hpp was not. RUNMODE with scf alone,
    // and hub_scheme at most 2, therefore gives psi status 1; adding hpp raises the level to 4 and
    // leaves it 0.
    if (BandFile& f = result("psi", 4); f.status == 0 && hub_scheme <= 2 && level == 1) f.status = 1;
    if (BandFile& f = result("psk", 4); f.status == 0 && in.lrt_scheme == LRT_SCHEME_LRTSCF) f.status = 1;
    result("bnd", 4);

    // Tasks.  The readers start the values the task files share from the
    // run's settings.
    task.ndiv = in.task_context.ndiv;
    task.ndiw = in.task_context.ndiw;
    task.ndivdir = in.task_context.ndivdir;
    // Opens the window to the full band range: nband = 40 gives first 1, last 40 and crossing 40.
    // Used by dos and fat, before their files are read.
    auto widen = [&window] {
        window.nbfirst = 1;
        window.nblast = window.nband;
        window.nbcross = window.nband;
    };
    auto task_kind = [&](std::string_view code, bool only_over_structure) -> BandFile& {
        BandFile& f = kind(code);
        f.status = search.in_runmode(code) ? 1 : 0;
        // With only_over_structure set, a positive level is kept. For img, level 1 from scf stays
        // 1, while level 0 from a structure-only run becomes 4.
        if (f.status != 0 && (!only_over_structure || level <= 0)) level = 4;
        return f;
    };
    if (task_kind("frs", false).status != 0) {
        task.tasks.frs = 1;
        const zivazo::InputFileScope scope(files.path("frs"));
        GET_FRSFILE(files.path("frs"), in.task_context, task);
    }
    if (BandFile& f = task_kind("pot", false); f.status == 1 && exists(f.path))
        fatal("Full potential POTFILE ", f.path, "should not exist if input parameter ICPOT=1");
    if (task_kind("dos", false).status != 0) {
        widen();
        task.tasks.dos = 1;
        const zivazo::InputFileScope scope(files.path("dos"));
        GET_GETDOS(files.path("dos"), in.task_context, task);
    }
    for (const auto& t : POST_SCF_TASKS) {
        // Only img passes true here. The call also records the path and status of tasks that are
        // not requested, so it must come before the skip.
        if (task_kind(t.code, t.code == "img").status == 0) continue;
        task.tasks.*t.flag = 1;
        if (t.code == "hyb") task.green.grf = task.tasks.grf;
        // The DMFT step writes the Green-function, hybridisation and image
        // files (the scheme check lets a DMFT scheme through only where the
        // step exists); without one the task is refused before its file is
        // read: its meshes would be sized for nothing.
        const bool dmft_output = t.code == "grf" || t.code == "hyb" || t.code == "img";
        if (dmft_output && hub_scheme < 3)
            engine::TERMINATE("The " + std::string(t.what) +
                              " runs in the DMFT pass: it needs a DMFT scheme in HUBFILE (scheme = ima-dmft, "
                              "rat-dmft, rea-dmft or guz-dmft) and hub in INPINFO.");
        const zivazo::InputFileScope scope(files.path(t.code));
        t.read(files.path(t.code), in.task_context, task);
    }
    // The transport task's bands need a lifetime: the real-axis
    // self-energy of the DMFT cycle, or the constant broadening of TRAFILE.
    if (task.tasks.tra != 0) {
        if (hub_scheme == 3 || hub_scheme == 4 || hub_scheme == 6)
            engine::TERMINATE("The transport task (TRAFILE) needs the self-energy on the real axis: give HUBFILE "
                              "scheme = rea-dmft.");
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // values. Scheme 5 passes with any damtra; with scheme 0 a damtra of 0.01 passes and 0
        // stops the run.
        if (hub_scheme != 5 && !(task.transport.damtra > 0.0))
            engine::TERMINATE("The transport task (TRAFILE) needs a broadening of the bands: damtra > 0 in "
                              "TRAFILE, or the real-axis self-energy of a HUBFILE with scheme = rea-dmft.");
    }
    if (task_kind("fat", true).status != 0) {
        widen();
        task.tasks.fat = 1;
        const zivazo::InputFileScope scope(files.path("fat"));
        taskfiles::GET_GETFAT(files.path("fat"), in.task_context, task);
    }

    // Weights sources named by the task files.
    const bool task_read = task.tasks.frs || task.tasks.dos || task.tasks.fat;
    // The first mesh entries come from task when frs, dos or fat was read, because those readers
    // may have changed them. Otherwise the run's own values are compared.
    const int ndiv1 = task_read ? task.ndiv[0] : in.ndiv1;
    const int ndiw1 = task_read ? task.ndiw[0] : in.ndiw1;
    const std::array<std::tuple<std::string_view, int, const std::string*>, 3> sources{
        {{"ENRFILE", task.enrswitch, &task.enrname},
         {"QUPFILE", task.qupswitch, &task.qupname},
         {"POLFILE", task.polswitch, &task.polname}}};
    for (const auto& [id, mode, name] : sources) {
        // Only a warning. With enrswitch 0, ndiv1 = 12 and ndiw1 = 24 the message names ENRFILE
        // and the run goes on.
        if (mode == 0 && ndiv1 != ndiw1) engine::write_line("<STORAGE>:: " + std::string(id) + " DOES NOT EXIST, SLOW MODE!!!");
        // Tests for a name that begins with "auto". Other names are not checked here.
        if (mode == 2 && name->rfind("auto", 0) == 0) {
            std::string code(id.substr(0, 3));
            // The shift works because the identifiers above are upper-case ASCII literals. ENRFILE
            // gives "ENR", then "enr", so project "fe" needs "fe.enr".
            for (auto& c : code) c = static_cast<char>(c - 'A' + 'a');
            if (!exists(project + "." + code)) engine::TERMINATE("<STORAGE>:: " + std::string(id) + " SHOULD EXIST");
        }
    }

    // The listing file.
    {
        BandFile& f = kind("out");
        // Leaves the level alone, so asking for a listing does not by itself choose a run mode.
        f.status = search.in_runmode("out") ? 2 : 0;
        if (f.status == 2) {
            open_listing_file(run, f.path);
        } else {
            run.files.PRINT_UNIT = run.files.OUTPUT_UNIT;
        }
    }

    // Scratch files left by an earlier run of the same project.
    const std::string base = zivazo::scratch_file_name(run.files.SCRATCH_DIR, project, ".scr");
    for (int n = 1; n <= SCRATCH_COUNT; ++n) {
        // Always two digits: n = 7 ends in "07" and n = 42 in "42". The casts are needed because
        // '0' plus an int is an int, which cannot be appended to a string with +.
        const std::string name = base + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
        // File n is stored at index n - 1.
        files.scratch.push_back(name);
        run.scratch.add(1, name);
        engine::delete_earlier_file(name, "STORAGE", 0);
    }

    // Status 0 means that RUNMODE did not name ftr. A requested but missing file has status 1 by
    // now and passes.
    if (in.lmto == LMTO_RSPACE && files.status("ftr") == 0)
        engine::stop_in("STORAGE", {"For real-space calculations of the hamiltonian,",
                                    "the screened structure constants in the real",
                                    "space are required. Set input key IFTR=C and",
                                    "specify the name of FTRFILE in the INIFILE."});
    // No step above assigns -1, so this value means that none of the codes found in RUNMODE set a
    // level.
    if (level == -1)
        engine::stop_in("STORAGE", {"RunMode is not recoginzed. If this is a ",
                                    "custom mode, output files must be specified."});
    // Has to follow the task readers, which receive task and can fill its k-point settings.
    if ((task.kgrid == KGRID_DIRS && task.dirs.empty()) || (task.kgrid == KGRID_KLST && task.klst.empty()))
        engine::stop_in("STORAGE", {"High Symmetry Directions Settings not found!",
                                    "while RUNMODE requires generation of k-points", "along symmetry lines."});
    // Level 1 matches neither test, so the caller's lift is then left as it was.
    if (level == 4) lift = 2;
    if (level == 0) lift = 1;
}

}  // namespace bandmode
