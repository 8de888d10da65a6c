/*
 * Carries a set-up through an engine run and moves it between the temporary directory and an item
 * folder. OnCompute checks, writes the files, starts the engine and returns; the run's end arrives
 * later by signal in on_run_ended, which passes usable exits to OnThreadEnd to check, list and
 * announce the result. token_ and axis_ tie that end to its start. StoreSetup and LoadSetup work
 * without the engine: one builds a complete folder before it replaces the old one, the other reads
 * the model file before it drops the current set-up.
 */
#include "kestiva/dmft_session.h"

#include <algorithm>
#include <fstream>

#include "kestiva/field_rules.h"
#include "kestiva/model_files.h"
#include "kestiva_readers/spectral_readers.h"
#include "lorvex/text_split.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "wbshared/case_files.h"
#include "wbshared/setup_database.h"

namespace kestiva {

namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;
using platform::PromptKind;
using platform::PromptSeverity;

void warn(const std::string& text) { platform::ask(text, PromptKind::ok, PromptSeverity::warning); }

bool ask_yes(const std::string& text) {
    return platform::ask(text, PromptKind::yes_no, PromptSeverity::question) == PromptAnswer::yes;
}

// The error_code form does not throw: a path that cannot be looked up counts as absent.
bool file_exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

// For files that may well be absent: neither a missing file nor a failed removal is reported.
void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

const char* extension_of(Axis axis) { return axis == Axis::imaginary ? "imw" : "rew"; }
// Where a listed result waits while a run of its axis computes the next.
const char* kept_extension_of(Axis axis) { return axis == Axis::imaginary ? "imw.kept" : "rew.kept"; }
// Both tables are indexed by the Solver values 0 to 3, so -1 must be kept out before they are
// used.
const char* const kSolverTitles[] = {"Hubbard I", "SBMF method", "Rat.Interpolation", "QMC Method"};
const char* const kSolverWords[] = {"hub1", "sbmf", "irat", "qmcm"};
const char* property_of(Axis axis) { return axis == Axis::imaginary ? IMW_PROPERTY : REW_PROPERTY; }

// std::tolower is undefined for most negative values, which a plain char above 127 may have, so
// each byte goes through unsigned char.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a listed file, folded to lower case.
std::string extension_key(const fs::path& file) {
    // Only the last suffix counts: "x.IMW" gives "imw", but "x.imw.kept" gives "kept" and so is
    // not taken for a result.
    std::string ext = file.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return lower(ext);
}

}  // namespace

const std::vector<std::string>& setup_extensions() {
    // RemoveSetupFiles deletes by this list, so a new kind of file written by the session must be
    // added here or it stays behind.
    static const std::vector<std::string> extensions = {"mdl", "imw", "rew", "ctr", "log", "abr", "imw.kept", "rew.kept"};
    return extensions;
}

std::string result_file_problem(const fs::path& file, Axis axis) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "File " + file.string() + " not found.";
    // The first record that is not a comment names the kind.
    std::string line, first;
    // Blank lines and lines that are empty once their comment is gone are skipped. If no other
    // line follows, first stays empty and the test of the kind fails.
    while (std::getline(in, line)) {
        lorvex::RemoveComments(line);
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            first = line;
            break;
        }
    }
    const std::string kind = axis == Axis::imaginary ? "imwfile" : "rewfile";
    std::string folded = lower(first);
    // Case and spaces do not count: "Imw File" becomes "imwfile" and matches. The word may stand
    // anywhere in the record.
    std::erase(folded, ' ');
    if (folded.find(kind) == std::string::npos)
        return "File " + file.string() + " does not begin with its kind " + (axis == Axis::imaginary ? "IMWFILE" : "REWFILE") + ".";
    // The reader sets nlast when it can size the data. If it is still negative afterwards there is
    // nothing to show, and why gives the reason for the message.
    int nlast = -1;
    double wfrom = 0, wto = 0;
    std::string why;
    (axis == Axis::imaginary ? readers::VIZ_IMWINFO : readers::VIZ_REWINFO)(nlast, wfrom, wto, file.string(), &why);
    if (nlast < 0) return "File " + file.string() + " holds no spectral functions: " + why;
    return "";
}

TDmftsSession::TDmftsSession(QObject* parent) : QObject(parent) {
    // Slots run in the order of their connection, so a line is passed on to the window before
    // follow_progress makes a status text of it.
    connect(&run_, &wbshared::EngineRun::lineArrived, this, &TDmftsSession::lineArrived);
    connect(&run_, &wbshared::EngineRun::runControlsEnabled, this, &TDmftsSession::runControlsEnabled);
    connect(&run_, &wbshared::EngineRun::runEnded, this, &TDmftsSession::on_run_ended);
    connect(&run_, &wbshared::EngineRun::lineArrived, this, &TDmftsSession::follow_progress);
    // A new run's progress starts from nothing, not from the last run's,
    // and goes when the run is over, however it ended.
    connect(&run_, &wbshared::EngineRun::runControlsEnabled, this, [this](bool) {
        tell(StatusStep::progress, "");
    });
    // axis_ belongs to the run with token_, so the abort of another run must not move this one's
    // files.
    connect(&run_, &wbshared::EngineRun::aborted, this, [this](quint64 token) {
        if (token == token_) restore_kept(axis_);
    });
}

TDmftsSession::~TDmftsSession() = default;

// The file names and the control file come from name_, so the title has to stay the same from the
// start of a run to its end.
void TDmftsSession::set_title(const std::string& title) { name_ = wbshared::case_name_of(title); }

void TDmftsSession::set_dirs(const fs::path& tmp_dir, const fs::path& program, const fs::path& atomic_dir) {
    tmp_dir_ = tmp_dir;
    program_ = program;
    atomic_dir_ = atomic_dir;
}

fs::path TDmftsSession::setup_file(const std::string& extension) const {
    return wbshared::case_file(tmp_dir_, name_, extension);
}

void TDmftsSession::tell(StatusStep step, const std::string& text) const {
    // An empty std::function throws when called, so a session without a status bar is caught here.
    if (status) status(step, text);
}

// The steps go from checks without side effects, through the question to the user, to the files,
// so a run refused early has changed little or nothing. True means started, not finished.
bool TDmftsSession::OnCompute(Axis axis) {
    // A second start would overwrite axis_, token_ and the files of the run still going on.
    if (run_.busy()) return false;
    if (const std::string problem = wbshared::case_title_problem(name_); !problem.empty()) {
        warn(problem);
        return false;
    }
    // The range test keeps the table lookups in bounds. An unselected solver (-1) passes here and
    // is left to the checks below.
    if (setup.solver >= 0 && setup.solver < 4 && !solver_available(setup.solver)) {
        // The engine's model file takes hub1, sbmf and irat; the word qmcm
        // selects none of its solvers, and the run would give the model
        // without its self-energy.
        warn(std::string("The impurity solver ") + kSolverTitles[setup.solver] + " (MDLFILE solver = " + kSolverWords[setup.solver] +
             ") selects none of the engine's model solvers: choose Hubbard I, SBMF method or Rat.Interpolation.");
        return false;
    }
    // Everything the engine would stop on is checked before a file is touched.
    if (const std::string problem = mdl_problem(setup); !problem.empty()) {
        warn("Error! " + problem);
        return false;
    }
    if (const std::string problem = run_problem(setup, axis == Axis::real); !problem.empty()) {
        warn(problem);
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(tmp_dir_, ec)) {
        warn("Cannot find temporary directory " + tmp_dir_.string());
        return false;
    }
    const fs::path result = setup_file(extension_of(axis));
    const fs::path kept = setup_file(kept_extension_of(axis));
    // A leftover from an earlier run must go first, or restore_kept could later put it back as if
    // it were the result from before this run.
    remove_quietly(kept);
    if (file_exists(result)) {
        // Only a listed result is this window's; anything else under its
        // name is left over from a run that wrote none.
        if (HasProperty(property_of(axis))) {
            if (!ask_yes("Calculated spectral functions already exist. Recompute?")) return false;
            // The listed result stays until this run has written its own.
            fs::rename(result, kept, ec);
            // After a failed rename the result still lies under its own name, so returning here
            // loses nothing.
            if (ec) {
                warn("Cannot keep " + result.string() + " as " + kept.string() + " during the run.");
                return false;
            }
        } else {
            remove_quietly(result);
        }
    }
    // The handlers of the run's failure and abort have only this to tell which axis to restore.
    axis_ = axis;
    // From here on the old result may lie under its kept name, so a failure below has to leave
    // through give_up and not by a plain return.
    auto give_up = [&] {
        restore_kept(axis);
        return false;
    };
    // The grid file takes the result's own name, which is why the old result had to move out of
    // the way first.
    if (axis == Axis::imaginary)
        WriteImwFile(setup, result);
    else
        WriteRewFile(setup, result);
    // WriteMdlFile has already shown its message, so none is added.
    if (WriteMdlFile(setup, setup_file("mdl")) == 0) return give_up();
    try {
        // For a set-up named test on the imaginary axis the control file reads test, mdl and imw,
        // each on a line of its own.
        platform::replace_file_atomically(setup_file("ctr"),
                                          name_ + "\nmdl\n" + (axis == Axis::imaginary ? "imw" : "Rew") + "\n");
    } catch (const std::exception& error) {
        warn(error.what());
        return give_up();
    }
    // Old log and abort files go before the start, so that whatever turns up under these names
    // belongs to the new run.
    remove_quietly(setup_file("log"));
    remove_quietly(setup_file("abr"));
    wbshared::EngineLaunch launch;
    launch.program = QString::fromStdString(program_.string());
    launch.command_line = QString::fromStdString(wbshared::engine_command_line(tmp_dir_, tmp_dir_, atomic_dir_, name_));
    launch.working_dir = QString::fromStdString(tmp_dir_.string());
    launch.abort_file = QString::fromStdString(setup_file("abr").string());
    if (log_output) launch.output_file = QString::fromStdString(output_file);
    // Comes back with runEnded and tells OnThreadEnd the axis.
    launch.end_command_id = axis == Axis::imaginary ? END_IMW : END_REW;
    iteration_ = 0;
    // Token 0 stands for a run that was not started. Any other value is compared in the handlers,
    // which ignore the end or abort of a different run.
    token_ = run_.start(launch);
    if (token_ == 0) return give_up();
    return true;
}

void TDmftsSession::follow_progress(const QString& line) {
    // The engine ends each Matsubara iteration with its mixing line, whose
    // last figure is the change measured against the criterion.  A
    // real-axis run iterates the Matsubara axis first (these lines, bound
    // by its own limit); the real-axis points print none.
    const qsizetype at = line.indexOf(QStringLiteral("Accuracy="));
    if (at < 0) return;
    // With nitimw 10 and epsmdl 0.0001, the run's second line, ending in "Accuracy= 0.002", gives
    // "DMFT iteration 2 of 10: accuracy 0.002 (criterion 0.0001)". The 9 below is the length of
    // "Accuracy=".
    ++iteration_;
    std::string text = "DMFT iteration " + std::to_string(iteration_);
    if (!setup.nitimw.empty()) text += " of " + setup.nitimw;
    if (axis_ == Axis::real) text += " on the imaginary axis";
    text += ": accuracy " + line.mid(at + 9).trimmed().toStdString();
    if (!setup.epsmdl.empty()) text += " (criterion " + setup.epsmdl + ")";
    tell(StatusStep::progress, text);
}

// Does nothing when no result was set aside, so failure paths can call it without asking. The
// rename replaces the grid file that the run left under the result's name.
void TDmftsSession::restore_kept(Axis axis) {
    const fs::path kept = setup_file(kept_extension_of(axis));
    if (!file_exists(kept)) return;
    std::error_code ec;
    fs::rename(kept, setup_file(extension_of(axis)), ec);
    if (ec) warn("Cannot restore " + setup_file(extension_of(axis)).string() + " from " + kept.string() + ".");
}

// Restores nothing itself: the old result comes back in the handler of the aborted signal.
int TDmftsSession::AbortEngine() {
    run_.abort();
    return 1;
}

void TDmftsSession::on_run_ended(quint64 token, int end_command_id, int exit_code, bool normal_exit) {
    if (token != token_) return;
    // 0 is a normal end and 3 a loop that reached its iteration bound: both
    // leave a result file.  Any other end leaves at most the grid file the
    // workbench wrote under the result's name, and the result listed before
    // the run is put back.
    if (!normal_exit || (exit_code != 0 && exit_code != 3)) {
        // Done before the message, so that the old file is in place again when the text says it
        // stays listed.
        restore_kept(axis_);
        std::string text = "The engine stopped " +
                           wbshared::EngineRun::end_description(exit_code, normal_exit) +
                           ". No spectral functions of this run are taken.";
        // The engine's own reason is added only after a normal exit; a process that broke off is
        // described by end_description alone.
        if (const std::string reason = run_.stop_reason(); normal_exit && !reason.empty()) text += "\n\n" + reason;
        if (HasProperty(property_of(axis_))) text += "\n\nThe spectral functions computed before stay listed.";
        warn(text);
        return;
    }
    // Exit status 3 arrives there as converged = false.
    OnThreadEnd(end_command_id, exit_code == 0);
}

// The file must exist and hold data before it is listed. If either fails, the old result is put
// back and the list stays as it was.
void TDmftsSession::OnThreadEnd(int end_command_id, bool converged) {
    if (end_command_id != END_IMW && end_command_id != END_REW) return;
    const Axis axis = end_command_id == END_IMW ? Axis::imaginary : Axis::real;
    const fs::path file = setup_file(extension_of(axis));
    if (!file_exists(file)) {
        restore_kept(axis);
        warn("File " + file.string() + " not found.");
        return;
    }
    if (const std::string problem = result_file_problem(file, axis); !problem.empty()) {
        restore_kept(axis);
        warn(problem);
        return;
    }
    // The new result has passed, so the old one is no longer needed.
    remove_quietly(setup_file(kept_extension_of(axis)));
    // The real-axis loop starts from the Matsubara result: on one that did
    // not converge, its result is no better, however its own loop ended.
    bool basis_converged = true;
    // Example: the imaginary axis ended with 3 and is listed as not converged. A real-axis run
    // then ends with 0, so converged is true, but basis_converged turns false and the new result
    // is listed as not converged. With no imaginary-axis result listed it stays true.
    if (axis == Axis::real)
        for (const Property& p : properties_)
            if (p.title == property_of(Axis::imaginary) && !p.converged) basis_converged = false;
    AddProperty(property_of(axis), file, converged && basis_converged);
    std::string question;
    // The loop's own failure comes first; the basis is mentioned only when the real-axis loop
    // itself converged.
    if (!converged)
        question = std::string("The DMFT loop ") + (axis == Axis::imaginary ? "on the imaginary axis" : "on the real axis") +
                   " reached its number of iterations without converging:\n"
                   "these spectral functions are not self-consistent.\n"
                   "Raise the number of iterations or lower the mixing and compute again.\n\n";
    else if (!basis_converged)
        question = "The real-axis spectral functions were computed on the imaginary-axis result,\n"
                   "which did not converge: they are not self-consistent either.\n"
                   "Converge the imaginary-axis loop and compute both again.\n\n";
    question +=
        "The thread calculating spectral functions is stopped.\n"
        "If you have no error messages you can visualize them\n"
        "using Trevik library. You can also do it at a later stage.\n"
        "Start visualizing the spectral functions now?";
    // The result is listed by now, so a no loses nothing: the signal is sent either way and
    // carries the answer.
    const bool show = ask_yes(question);
    emit resultReady(static_cast<int>(axis), QString::fromStdString(file.string()), show);
}

bool TDmftsSession::HasProperty(const std::string& title) const {
    return std::any_of(properties_.begin(), properties_.end(), [&](const Property& p) { return p.title == title; });
}

// One entry per title: a recomputed result replaces file and convergence in place, so the order of
// the list does not change.
void TDmftsSession::AddProperty(const std::string& title, const fs::path& file, bool converged) {
    auto it = std::find_if(properties_.begin(), properties_.end(), [&](const Property& p) { return p.title == title; });
    if (it != properties_.end()) {
        it->file = file;
        it->converged = converged;
    } else {
        properties_.push_back({title, file, converged});
    }
    emit propertiesChanged();
}

// Clears the list only; the files stay until RemoveSetupFiles deletes them.
void TDmftsSession::RemoveAllProperties() {
    properties_.clear();
    emit propertiesChanged();
}

bool TDmftsSession::RemoveProperty(const std::string& title) {
    auto it = std::find_if(properties_.begin(), properties_.end(), [&](const Property& p) { return p.title == title; });
    if (it == properties_.end()) return false;
    // The entry goes even when its file cannot be deleted. The file comes first, as erasing
    // invalidates the iterator that holds its path.
    std::error_code ec;
    fs::remove(it->file, ec);
    properties_.erase(it);
    emit propertiesChanged();
    return true;
}

void TDmftsSession::RemoveSetupFiles() const {
    // The name becomes part of the paths to delete, so one that fails the check deletes nothing.
    if (!wbshared::case_title_problem(name_).empty()) return;
    wbshared::delete_case_files(tmp_dir_, name_, setup_extensions());
}

bool TDmftsSession::StoreSetup(const fs::path& folder, const std::string& item) {
    if (const std::string problem = wbshared::folder_title_problem(item); !problem.empty()) {
        warn(problem);
        return false;
    }
    if (const std::string problem = wbshared::case_title_problem(name_); !problem.empty()) {
        warn(problem);
        return false;
    }
    // Everything goes into a hidden folder beside the item's, which the
    // database does not list, and is renamed into place only when complete.
    const fs::path parent = folder.parent_path();
    // Both lie beside the item's folder, so the last steps are renames within one directory. A
    // folder "test" gives ".test.storing" and ".test.previous".
    const fs::path staging = parent / ("." + folder.filename().string() + ".storing");
    const fs::path previous = parent / ("." + folder.filename().string() + ".previous");
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::remove_all(previous, ec);
    // create_directories returns false when the folder is already there, so a staging folder that
    // could not be cleared stops the store instead of mixing old files in.
    if (!fs::create_directories(staging, ec) || ec) {
        warn("Cannot create the folder " + staging.string() + ".");
        return false;
    }
    // Takes an empty text when the message has been shown already.
    auto fail = [&](const std::string& text) {
        if (!text.empty()) warn(text);
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        tell(StatusStep::end, "");
        return false;
    };
    // Only for the status text: the user reads the final path while the file is written into
    // staging.
    const fs::path mdl = folder / (item + ".mdl");
    tell(StatusStep::begin, "Storing " + mdl.string());
    if (WriteMdlFile(setup, staging / (item + ".mdl")) == 0) return fail("");
    tell(StatusStep::end, "");
    // A file under a result's name may be a bare grid file, so it is stored only when the result
    // is listed.
    for (const Axis axis : {Axis::imaginary, Axis::real}) {
        const std::string ext = extension_of(axis);
        tell(StatusStep::begin, "Storing " + (folder / (item + "." + ext)).string());
        const fs::path source = setup_file(ext);
        if (HasProperty(property_of(axis)) && file_exists(source) &&
            !wbshared::copy_file_atomically(source, staging / (item + "." + ext)))
            return fail("Cannot store " + source.string() + " as " + (folder / (item + "." + ext)).string() + ".");
        tell(StatusStep::end, "");
    }
    // Files of the existing folder that are not the set-up's (its comment)
    // stay with it.
    if (fs::is_directory(folder, ec)) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const std::string ext = extension_key(it->path());
            // The set-up's own files are not carried over: the new ones are in staging, and a
            // result that is no longer listed leaves the item this way.
            if (ext == "mdl" || ext == "imw" || ext == "rew") continue;
            if (!wbshared::copy_file_atomically(it->path(), staging / it->path().filename()))
                return fail("Cannot store " + it->path().string() + ".");
        }
        // Between this rename and the next there is no folder under the item's name, so no other
        // work belongs between them.
        fs::rename(folder, previous, ec);
        if (ec) return fail("Cannot replace the folder " + folder.string() + ".");
    }
    fs::rename(staging, folder, ec);
    if (ec) {
        std::error_code ignored;
        // Puts the old folder back. For a new item there is none, and the error is ignored.
        fs::rename(previous, folder, ignored);
        return fail("Cannot replace the folder " + folder.string() + ".");
    }
    // The new folder is in place, so a failure to delete the old one does not count.
    fs::remove_all(previous, ec);
    return true;
}

bool TDmftsSession::LoadSetup(std::vector<fs::path> files) {
    if (const std::string problem = wbshared::case_title_problem(name_); !problem.empty()) {
        warn(problem);
        return false;
    }
    tell(StatusStep::begin, "Loading, please wait... ");
    // The set-up is announced after a failure too, as part of it may have been replaced by then.
    auto finish = [&](const std::string& error) {
        tell(StatusStep::end, "");
        if (!error.empty()) warn(error);
        emit setupReloaded();
        return error.empty();
    };
    std::error_code ec;
    if (!fs::is_directory(tmp_dir_, ec)) return finish("Cannot find temporary directory " + tmp_dir_.string());
    // The model file is looked for before anything is deleted.
    auto mdl = std::find_if(files.rbegin(), files.rend(), [](const fs::path& f) { return extension_key(f) == "mdl"; });
    if (mdl == files.rend()) {
        // A band window's item in the shared database holds its INIFILE.
        auto ini = std::find_if(files.begin(), files.end(), [](const fs::path& f) { return extension_key(f) == "ini"; });
        if (ini != files.end())
            return finish("MdlFile not found!\nThe item holds the band set-up " + ini->filename().string() +
                          " of a band window: load it in a band window of the Nalbora workbench.");
        return finish("MdlFile not found!");
    }
    // The model goes to the front so that it is read before the grid files, whose values then
    // override its own.
    std::iter_swap(files.begin(), mdl);
    // The model file is read into a set-up of its own: one that cannot be
    // read leaves the window's set-up, files and results as they were.
    tell(StatusStep::set, "Loading " + files.front().string());
    ModelSetup loaded;
    if (ReadMdlFile(files.front(), loaded) == 0) return finish("Error while loading MdlFile.");
    // Must stand before the loop, which copies the item's results to the same names.
    RemoveSetupFiles();
    RemoveAllProperties();
    setup = std::move(loaded);
    // A failure in this loop returns false, but what has been loaded so far stays. Files with
    // other extensions are passed over.
    for (std::size_t k = 1; k < files.size(); ++k) {
        const fs::path& file = files[k];
        const std::string ext = extension_key(file);
        if (ext == "mdl") {
            tell(StatusStep::set, "Loading " + file.string());
            if (ReadMdlFile(file, setup) == 0) return finish("Error while loading MdlFile.");
        } else if (ext == "imw" || ext == "rew") {
            const Axis axis = ext == "imw" ? Axis::imaginary : Axis::real;
            const fs::path copy = setup_file(ext);
            tell(StatusStep::set, "Loading " + copy.string());
            // The copy is read and not the item's file, so what gets listed is what was read.
            // ReadImwFile puts the file's number of points into nmsb, over the value from the
            // model.
            const bool read = wbshared::copy_file_atomically(file, copy) &&
                              (axis == Axis::imaginary ? ReadImwFile(copy, setup) : ReadRewFile(copy, setup)) != 0;
            if (!read) return finish(axis == Axis::imaginary ? "Error while loading ImwFile." : "Error while loading RewFile.");
            AddProperty(property_of(axis), copy);
            // The user asked for the set-up and not for a view, so show is false.
            emit resultReady(static_cast<int>(axis), QString::fromStdString(copy.string()), false);
        }
    }
    return finish("");
}

}  // namespace kestiva
