#include "nalbora/band_session.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>

#include "lorvex/conversions.h"
#include "lorvex/paths.h"
#include "nalbora/case_files.h"
#include "platform/atomic_file.h"
#include "platform/prompt.h"
#include "setup/engine_files.h"
#include "setup/key_lines.h"

namespace nalbora {

namespace fs = std::filesystem;

namespace {

void warn(const std::string& text) {
    platform::ask(text, platform::PromptKind::ok, platform::PromptSeverity::warning);
}

// An end-of-run question whose Yes replaces files or the window's data: No
// is the default, so a Return meant for another window changes nothing.
bool ask_replace(const std::string& text) {
    return platform::ask(text, platform::PromptKind::no_yes, platform::PromptSeverity::question) ==
           platform::PromptAnswer::yes;
}

bool ask_yes(const std::string& text) {
    return platform::ask(text, platform::PromptKind::yes_no, platform::PromptSeverity::question) ==
           platform::PromptAnswer::yes;
}

bool file_exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

void remove_quietly(const fs::path& file) { lorvex::RemoveFile(file.string(), 0, 1); }

// Where a listed result waits while a run recomputes it.
fs::path kept_name(const fs::path& result) { return result.string() + ".kept"; }

constexpr const char* kDensityMissing = "Charge density was not calculated self-consistenlty.\n";
constexpr const char* kNotConverged =
    "The self-consistent calculation of the charge density reached its limit of iterations without converging: "
    "its density is not the self-consistent one.\n\n"
    "Raise \"Limit self-consistent loop by N iterations\" or lower the mixing in the self-consistency options "
    "and compute again. Made the default, this density is where the next calculation starts.\n\n"
    "Make the unconverged density the default?";
constexpr const char* kDensityLast = "self-consistent calculation of the charge density.";

// What a task command does before it launches (the table of the task
// commands).
struct TaskRules {
    Task task;
    const char* extension;        // its result file
    const char* prerequisite;     // the middle line of the density message (nullptr: no density needed)
    const char* prerequisite_end; // the last line (nullptr: kDensityLast)
    const char* tb_refusal;       // refused with "Tight Binding"
    const char* dmft_refusal;     // refused without an LDA+DMFT scheme
    const char* recompute;        // question before an old result is deleted (nullptr: none)
    bool delete_old;              // old result deleted without asking
    const char* task_file;        // identifier of the task file (nullptr: none)
    int hop_mode, hub_mode;
};

constexpr std::array<TaskRules, 16> kRules = {{
    {Task::atoms, "atm", nullptr, nullptr, nullptr, nullptr, nullptr, true, nullptr, 5, 4},
    {Task::self_consistency, "scf", nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, 6, 5},
    {Task::group, "grp", nullptr, nullptr, nullptr, nullptr, nullptr, true, nullptr, 5, 4},
    {Task::dos, "dos", "In order to calculate the DOS you must first perform\n", nullptr, nullptr, nullptr,
     "Calculated DOS already exists. Recompute?", false, "DOSFILE", 5, 4},
    {Task::bands, "fat", "In order to calculate the bands you must first perform\n",
     "a self-consistent calculation of the charge density.", nullptr, nullptr,
     "Calculated bands already exist. Recompute?", false, "FATFILE", 5, 4},
    {Task::fermi_surface, "frs", "In order to calculate Fermi surface you must first perform\n", nullptr, nullptr,
     nullptr, "Calculated Fermi surface already exists. Recompute?", false, "FRSFILE", 5, 4},
    {Task::full_potential, "pot", "In order to calculate full potential you must first perform\n", nullptr,
     "Full Potential cannot be computed in TB regime.", nullptr,
     "Calculated full potential already exists. Recompute?", false, nullptr, 5, 4},
    {Task::green_function, "grf", "In order to calculate the G(w) you must first perform\n", nullptr, nullptr,
     "To find Green function select DMFT mode.", "Calculated G(w) already exists. Recompute?", false, "GRFFILE", 5,
     4},
    {Task::hoppings_property, "hpp", "In order to calculate Hoppings you must first perform\n", nullptr,
     "Hoppings cannot be computed in TB regime.\n", nullptr, nullptr, false, nullptr, 5, 4},
    {Task::hoppings, "hop", nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, -1, 4},
    {Task::hubbards, "hub", nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, 5, -1},
    {Task::hybridization, "hyb", "In order to calculate the G(w) you must first perform\n", nullptr, nullptr,
     "To find Hybridization function select DMFT mode.", "Calculated Delta(w) already exists. Recompute?", false,
     "HYBFILE", 5, 4},
    {Task::initial, "ini", nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr, 5, 4},
    {Task::optics, "opt", "In order to calculate optics you must first perform\n", nullptr, nullptr, nullptr,
     "Calculated optics already exists. Recompute?", false, "OPTFILE", 5, 4},
    {Task::q_points, "pnt", nullptr, nullptr, nullptr, nullptr, nullptr, true, nullptr, 5, 4},
    {Task::susceptibility, "chi", "In order to calculate chi(q,w) you must first perform\n", nullptr, nullptr,
     nullptr, "Calculated chi(q,w) already exists. Recompute?", false, "CHIFILE", 5, 4},
}};

const TaskRules& rules(Task task) {
    for (const TaskRules& r : kRules)
        if (r.task == task) return r;
    return kRules.front();
}

// Result files, their property entries and the questions of their end
// handlers.
struct ResultText {
    Task task;
    const char* entry;
    const char* first;
    const char* second;  // nullptr: the atoms handler has neither second nor middle line
    const char* last;
};

constexpr std::array<ResultText, 10> kResults = {{
    {Task::atoms, "Atoms & Structure", "The thread calculating atoms is stopped.\n", nullptr,
     "Start visualization now?"},
    {Task::dos, "Density of States", "The thread calculating the DOS is stopped.\n",
     "If you have no error messages you can visualize the DOS\n", "Start visualizing the DOS now?"},
    {Task::bands, "Fat Bands", "The thread calculating the energy bands is stopped.\n",
     "If you have no error messages you can visualize the bands\n", "Start visualizing the bands now?"},
    {Task::fermi_surface, "Fermi Surface", "The thread calculating Fermi surface is stopped.\n",
     "If you have no error messages you can visualize it\n", "Start visualizing Fermi surface now?"},
    {Task::full_potential, "Full Potential", "The thread calculating full potential is stopped.\n",
     "If you have no error messages you can visualize it\n", "Start visualizing full potential now?"},
    {Task::green_function, "Green Function", "The thread calculating G(w) is stopped.\n",
     "If you have no error messages you can visualize G(w)\n", "Start visualizing G(w) now?"},
    {Task::hybridization, "Hybridization Function", "The thread calculating Delta(w) is stopped.\n",
     "If you have no error messages you can visualize Delta(w)\n", "Start visualizing Delta(w) now?"},
    {Task::optics, "Optics", "The thread calculating optics is stopped.\n",
     "If you have no error messages you can visualize optics\n", "Start visualizing optics now?"},
    {Task::susceptibility, "Susceptibility", "The thread calculating Chi(q,w) is stopped.\n",
     "If you have no error messages you can visualize Chi(q,w)\n", "Start visualizing chi(q,w) now?"},
    {Task::group, "Crystal Group", "The thread calculating crystal group is stopped.\n", nullptr,
     "Show group elements calculated now?"},
}};

const ResultText* result_text(Task task) {
    for (const ResultText& r : kResults)
        if (r.task == task) return &r;
    return nullptr;
}

// Result files that a store keeps, in order, with the entry that lets it.
constexpr std::array<std::pair<const char*, const char*>, 11> kStoredResults = {{
    {"atm", "Atoms & Structure"},
    {"grp", "Crystal Group"},
    {"fat", "Fat Bands"},
    {"dos", "Density of States"},
    {"grf", "Green Function"},
    {"hyb", "Hybridization Function"},
    {"opt", "Optics"},
    {"chi", "Susceptibility"},
    {"hiq", "Chi(q,w) Harmonics"},
    {"pot", "Full Potential"},
    {"frs", "Fermi Surface"},
}};

std::string lower_extension(const fs::path& file) {
    std::string title, extension;
    lorvex::GetTitleAndExtension(file.filename().string(), title, extension);
    return extension;
}

bool is_setup_extension(const std::string& ext) {
    return ext == "ini" || ext == "str" || ext == "hop" || ext == "hub" || ext == "pnt";
}

// The fat-band and Fermi-surface results hold their bands in a
// <SECTION=DATA>; a file of theirs without one is the task's input (its
// path, mesh and window), which the user writes, not a computed result.
bool is_task_file(const fs::path& file, const std::string& ext) {
    if (ext != "fat" && ext != "frs") return false;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (line.find("<section=data") != std::string::npos) return false;
    }
    return in.eof();
}

// The value of a key anywhere in the written INIFILE ("niter1 = 30" gives
// "30"); empty when the file or the key is not there.
std::string ini_value(const fs::path& file, std::string_view key) {
    try {
        setup::KeyLines keys = setup::KeyLines::read(file);
        const setup::Section whole{0, static_cast<int>(keys.lines().size())};
        return keys.take(whole, key).value_or("");
    } catch (const std::exception&) {
        return {};
    }
}

bool readable(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return in.good() && fs::is_regular_file(file);
}

}  // namespace

std::string property_title(std::string_view extension) {
    if (extension == "scs") return "Charge Density";
    for (const auto& [ext, entry] : kStoredResults)
        if (extension == ext) return entry;
    return {};
}

std::string property_extension(std::string_view title) {
    if (title == "Charge Density") return "scs";
    for (const auto& [ext, entry] : kStoredResults)
        if (title == entry) return ext;
    return {};
}

TBandsSession::TBandsSession(BandDirs dirs, std::string title, SetupFiles& setup, QObject* parent)
    : QObject(parent), dirs_(std::move(dirs)), title_(std::move(title)), setup_(setup) {
    connect(&run_, &wbshared::EngineRun::lineArrived, this, &TBandsSession::lineArrived);
    connect(&run_, &wbshared::EngineRun::lineArrived, this, &TBandsSession::follow_progress);
    // A new run's progress starts from nothing, not from the last run's,
    // and goes when the run is over, however it ended.
    connect(&run_, &wbshared::EngineRun::runControlsEnabled, this, [this](bool) {
        if (status) status(StatusStep::progress, "");
    });
    connect(&run_, &wbshared::EngineRun::runControlsEnabled, this, &TBandsSession::runControlsEnabled);
    connect(&run_, &wbshared::EngineRun::runEnded, this, &TBandsSession::on_run_ended);
    // A run stopped by Terminate (or by its window closing) wrote nothing
    // that replaces the result it was to recompute.
    connect(&run_, &wbshared::EngineRun::aborted, this, [this](quint64 token) {
        if (token == token_) restore_kept(running_);
    });
    energy_tasks_ = {{Task::dos, EnergyWindowTask(EnergyFamily::dos)},
                     {Task::green_function, EnergyWindowTask(EnergyFamily::green_function)},
                     {Task::hybridization, EnergyWindowTask(EnergyFamily::hybridization)},
                     {Task::optics, EnergyWindowTask(EnergyFamily::optics)},
                     {Task::susceptibility, EnergyWindowTask(EnergyFamily::susceptibility)}};
}

EnergyWindowTask* TBandsSession::energy_task(Task task) {
    for (auto& [t, options] : energy_tasks_)
        if (t == task) return &options;
    return nullptr;
}

std::string TBandsSession::case_name() const { return case_name_of(title_); }

fs::path TBandsSession::case_path(std::string_view extension) const {
    return case_file(dirs_.tmp_dir, case_name(), extension);
}

void TBandsSession::InitializeSetup() {
    if (!fs::is_directory(dirs_.tmp_dir)) {
        warn("Cannot find temporary directory " + dirs_.tmp_dir.string());
        return;
    }
    delete_case_files(dirs_.tmp_dir, case_name());
}

void TBandsSession::AddProperty(const std::string& title, const fs::path& file, bool converged) {
    for (PropertyEntry& entry : properties_)
        if (entry.title == title) {
            const bool mark_changed = entry.converged != converged;
            entry.file = file;
            entry.converged = converged;
            if (mark_changed) emit propertiesChanged();
            return;
        }
    properties_.push_back({title, file, converged});
    emit propertiesChanged();
}

bool TBandsSession::RemoveProperty(const std::string& title) {
    const auto it = std::find_if(properties_.begin(), properties_.end(),
                                 [&](const PropertyEntry& e) { return e.title == title; });
    if (it == properties_.end()) return false;
    const fs::path file = it->file;
    properties_.erase(it);
    if (!file.empty()) remove_quietly(file);
    emit propertiesChanged();
    return true;
}

bool TBandsSession::HasProperty(const std::string& title) const {
    return std::any_of(properties_.begin(), properties_.end(), [&](const PropertyEntry& e) { return e.title == title; });
}

fs::path TBandsSession::PropertyFile(const std::string& title) const {
    for (const PropertyEntry& entry : properties_)
        if (entry.title == title) return entry.file;
    return {};
}

std::string TBandsSession::TaskOptionsProblem(Task task) {
    if (const EnergyWindowTask* options = energy_task(task)) return options->Problem();
    if (task == Task::bands) return fat_task.Problem();
    if (task == Task::fermi_surface) return frs_task.Problem();
    return {};
}

bool TBandsSession::keep_result(Task task) {
    const ResultText* text = result_text(task);
    const fs::path result = case_path(rules(task).extension), kept = kept_name(result);
    std::error_code ec;
    // A result kept already (input prepared for a run that never came)
    // stays: the file under the result's name is that task file.
    if (file_exists(kept)) {
        remove_quietly(result);
    } else {
        fs::rename(result, kept, ec);
        if (ec) {
            warn("Cannot keep " + result.string() + " as " + kept.string() + " during the run: " + ec.message());
            return false;
        }
    }
    if (text != nullptr)
        for (PropertyEntry& entry : properties_)
            if (entry.title == text->entry) entry.file = kept;
    return true;
}

void TBandsSession::restore_kept(Task task) {
    const TaskRules& r = rules(task);
    if (r.recompute == nullptr) return;
    const fs::path result = case_path(r.extension), kept = kept_name(result);
    if (!file_exists(kept)) return;
    std::error_code ec;
    fs::rename(kept, result, ec);
    if (ec) {
        warn("Cannot restore " + result.string() + " from " + kept.string() + ": " + ec.message());
        return;
    }
    if (const ResultText* text = result_text(task))
        for (PropertyEntry& entry : properties_)
            if (entry.title == text->entry) entry.file = result;
}

void TBandsSession::drop_kept(Task task) {
    const TaskRules& r = rules(task);
    if (r.recompute != nullptr) remove_quietly(kept_name(case_path(r.extension)));
}

bool TBandsSession::density_prerequisite(Task task) {
    const TaskRules& r = rules(task);
    if (task == Task::self_consistency) {
        if (method == Method::tight_binding || !file_exists(case_path("scs"))) return true;
        // Only a density that a finished run made (or a stored set-up
        // brought) is a result to recompute; a starting density is not.
        if (HasProperty("Charge Density") &&
            !ask_yes("Calculated self-consistent density already exists. Recompute?"))
            return false;
        if (setup_.CheckScfConsistency(case_path("scs"))) return true;
        if (!ask_yes("Remove charge density stored and start from scratch?")) return false;
        remove_quietly(case_path("scs"));
        properties_.erase(std::remove_if(properties_.begin(), properties_.end(),
                                         [](const PropertyEntry& e) { return e.title == "Charge Density"; }),
                          properties_.end());
        emit propertiesChanged();
        return true;
    }
    if (r.prerequisite == nullptr || method == Method::tight_binding) {
        if (r.tb_refusal != nullptr && method == Method::tight_binding) {
            warn(r.tb_refusal);
            return false;
        }
        return true;
    }
    if (!file_exists(case_path("scs"))) {
        warn(std::string(kDensityMissing) + r.prerequisite + (r.prerequisite_end ? r.prerequisite_end : kDensityLast));
        return false;
    }
    if (!setup_.CheckScfConsistency(case_path("scs"))) return false;
    // Hopping integrals come out of the screened (tight-binding) LMTOs only.
    if (task == Task::hoppings_property && !method_settings.tight_binding_lmto) {
        if (!ask_yes("Tight-Binding LMTO representation must be selected\n"
                     "in order to compute this property. Select it now?"))
            return false;
        method_settings.tight_binding_lmto = true;
    }
    return true;
}

bool TBandsSession::OnCompute(Task task, int mode) {
    if (run_.busy()) return false;
    const TaskRules& r = rules(task);
    const TaskInfo& info = task_info(task);
    if (r.dmft_refusal != nullptr) {
        warn(r.dmft_refusal);  // the LDA+DMFT schemes come with the correlations bar
        return false;
    }
    if (const std::string problem = case_title_problem(title_); !problem.empty()) {
        warn(problem);
        return false;
    }
    if (!fs::is_directory(dirs_.tmp_dir) || lorvex::ChangeDir(dirs_.tmp_dir.string()) != 0) {
        warn("Cannot find temporary directory " + dirs_.tmp_dir.string());
        return false;
    }
    // The engine refuses a longer scratch folder; a cut one could address
    // another folder.
    std::string scratch = dirs_.scratch_dir.string();
    lorvex::CheckPathSyntax(scratch);
    if (scratch.size() > ENGINE_SCRATCH_LIMIT) {
        warn("The scratch folder " + scratch + " is longer than 100 characters.");
        return false;
    }
    std::error_code ec;
    fs::create_directories(dirs_.scratch_dir, ec);
    if (!fs::is_directory(dirs_.scratch_dir)) {
        warn("Cannot create the scratch folder " + scratch + ".");
        return false;
    }
    // The options are checked before anything is asked or touched: a value
    // the run would stop on never costs the result computed before.
    if (const std::string problem = TaskOptionsProblem(task); !problem.empty()) {
        warn(problem);
        return false;
    }
    std::string inpinfo_shown = "INI+SCS+STR+HOP+HUB";
    const JobAnswer answer = job_start ? job_start(case_name(), inpinfo_shown, info.shown) : JobAnswer::run_now;
    if (answer == JobAnswer::cancel) return false;
    if (!density_prerequisite(task)) return false;

    const fs::path result = case_path(r.extension);
    if (r.delete_old) {
        remove_quietly(result);
    } else if (r.recompute != nullptr && (file_exists(result) || file_exists(kept_name(result)))) {
        // The question is about results of a finished run: a task file the
        // workbench wrote for a run that never ended is no result.  The
        // listed result stays, under its kept name, until this run has
        // written the new one.
        const ResultText* text = result_text(task);
        if (text != nullptr && HasProperty(text->entry)) {
            if (!ask_yes(r.recompute) || !keep_result(task)) return false;
        } else {
            remove_quietly(result);
        }
    }
    const auto give_up = [&] {
        restore_kept(task);
        return false;
    };
    task_file_bytes_.clear();
    if (r.task_file != nullptr) {
        const bool written = write_task_file ? write_task_file(task, result) : [&] {
            try {
                if (const EnergyWindowTask* options = energy_task(task))
                    options->WriteTaskFile(result);
                else if (task == Task::bands)
                    fat_task.WriteTaskFile(result);
                else if (task == Task::fermi_surface)
                    frs_task.WriteTaskFile(result);
                else
                    platform::replace_file_atomically(result, std::string("<FILE=") + r.task_file +
                                                                  ",INPUT=MODERN,TRACE=TRUE>\n" + std::string(59, '*') +
                                                                  "\n<SECTION=CTRL>\n");
            } catch (const std::exception& error) {
                warn(error.what());
                return false;
            }
            return true;
        }();
        if (!written) return give_up();
        std::ifstream in(result, std::ios::binary);
        task_file_bytes_.assign(std::istreambuf_iterator<char>(in), {});
    }
    const int hop_mode = r.hop_mode < 0 ? mode : r.hop_mode;
    const int hub_mode = r.hub_mode < 0 ? mode : r.hub_mode;
    if (!setup_.WriteIniFile(case_path("ini"), 0, task == Task::initial ? 1 : 0)) return give_up();
    if (!setup_.WriteStrFile(case_path("str"))) return give_up();
    if (!setup_.WriteHopFile(case_path("hop"), hop_mode)) return give_up();
    if (!setup_.WriteHubFile(case_path("hub"), hub_mode)) return give_up();
    running_ = task;
    if (launch(info, answer)) return true;
    // Input prepared for a run by hand keeps the earlier result under its
    // kept name, listed and stored with the project, until a run ends.
    if (answer != JobAnswer::prepare_only) restore_kept(task);
    return false;
}

bool TBandsSession::launch(const TaskInfo& task, JobAnswer answer) {
    try {
        write_control_file(case_path("ctr"), case_name(), task);
    } catch (const std::exception& error) {
        warn(error.what());
        return false;
    }
    remove_quietly(case_path("log"));
    remove_quietly(case_path("abr"));
    if (answer == JobAnswer::prepare_only) return false;
    // What this run is to produce must come from this run: an old file of
    // the same name is never taken for its result.
    if (task.task == Task::self_consistency) {
        remove_quietly(case_path("scf"));
        remove_quietly(case_path("hbr"));
    } else if (task.task == Task::hoppings_property) {
        remove_quietly(case_path("hpp"));
    }
    wbshared::EngineLaunch launch;
    launch.program = QString::fromStdString(dirs_.program.string());
    launch.command_line =
        QString::fromStdString(engine_command_line(dirs_.tmp_dir, dirs_.scratch_dir, dirs_.nuvrel_dir, case_name()));
    launch.working_dir = QString::fromStdString(dirs_.tmp_dir.string());
    launch.abort_file = QString::fromStdString(case_path("abr").string());
    if (log_output) launch.output_file = QString::fromStdString(output_file);
    launch.end_command_id = task.end_command_id;
    following_ = task.task == Task::self_consistency;
    iteration_bound_ = ini_value(case_path("ini"), "niter1");
    criterion_ = ini_value(case_path("ini"), "epsrho");
    measure_.clear();
    token_ = run_.start(launch);
    return token_ != 0;
}

void TBandsSession::follow_progress(const QString& line) {
    if (!following_ || !status) return;
    const QString text = line.trimmed();
    // Every line names the iteration under way with the measure of the
    // last one that ended, so the bar never goes without the figure the
    // criterion is tested against.
    const auto show = [this](int n) {
        std::string shown = "SCF iteration " + std::to_string(n) +
                            (iteration_bound_.empty() ? std::string() : " of " + iteration_bound_) +
                            ": charge density self-consistency " + (measure_.empty() ? "not measured yet" : measure_);
        if (!criterion_.empty()) shown += " (criterion " + criterion_ + ")";
        status(StatusStep::progress, shown);
    };
    if (text.startsWith(QStringLiteral("ITERATION "))) {
        bool ok = false;
        const int n = text.mid(10).trimmed().toInt(&ok);
        if (ok) show(n);
        return;
    }
    // The engine lists the settings it took, its presets for keys the
    // INIFILE leaves out included: the bound and criterion it works to.
    const auto echoed = [&text](const char* key) {
        const QString head = QString::fromLatin1(key);
        if (!text.startsWith(head)) return std::string();
        return text.mid(head.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toStdString();
    };
    if (const std::string bound = echoed("Niter1="); !bound.empty()) iteration_bound_ = bound;
    if (const std::string eps = echoed("Epsrho="); !eps.empty()) criterion_ = eps;
    // The sphere and interstitial parts of the charge change and the number
    // of the iteration they end; the engine tests the modulus of their sum
    // against epsrho.
    static const QString kMeasure = QStringLiteral("Charge Density Self-Consistency=");
    if (!text.startsWith(kMeasure)) return;
    const QStringList fields = text.mid(kMeasure.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() < 3) return;
    bool ok_sphere = false, ok_between = false, ok_n = false;
    const double sphere = fields[0].toDouble(&ok_sphere);
    const double between = fields[1].toDouble(&ok_between);
    const int n = fields.back().toInt(&ok_n);
    if (!ok_sphere || !ok_between || !ok_n) return;
    measure_ = QString::number(std::abs(sphere + between), 'E', 2).toStdString();
    show(n);
}

void TBandsSession::on_run_ended(quint64 token, int end_command_id, int exit_code, bool normal_exit) {
    if (token != token_) return;
    // Exit status 0 is a normal end, 3 a self-consistency that stopped at its
    // iteration bound with a density written; anything else produced no
    // result to take.
    if (!normal_exit || (exit_code != 0 && exit_code != 3)) {
        restore_kept(running_);
        std::string text = "Zivazo stopped " +
                           wbshared::EngineRun::end_description(exit_code, normal_exit) +
                           ". No result of this run is taken.";
        if (const std::string reason = run_.stop_reason(); normal_exit && !reason.empty()) text += "\n\n" + reason;
        if (const ResultText* result = result_text(running_);
            result != nullptr && rules(running_).recompute != nullptr && HasProperty(result->entry))
            text += "\n\nThe result computed before stays listed.";
        warn(text);
        return;
    }
    const TaskInfo* info = task_by_end_id(end_command_id);
    if (exit_code == 3 && info != nullptr && info->task == Task::self_consistency) {
        self_consistency_end(false);
        return;
    }
    OnThreadEnd(end_command_id);
}

void TBandsSession::OnThreadEnd(int end_command_id) {
    const TaskInfo* info = task_by_end_id(end_command_id);
    if (info == nullptr) return;
    switch (info->task) {
        case Task::self_consistency: self_consistency_end(true); break;
        case Task::hoppings_property:
        case Task::hoppings:
        case Task::hubbards:
        case Task::q_points:
        case Task::initial: update_handler(info->task); break;
        default: result_handler(info->task); break;
    }
}

void TBandsSession::result_handler(Task task) {
    const ResultText* text = result_text(task);
    if (text == nullptr) return;
    const fs::path file = case_path(rules(task).extension);
    if (!file_exists(file)) {
        restore_kept(task);
        warn("File " + file.string() + " not found.");
        return;
    }
    // The task file as the workbench wrote it is no result: the engine
    // ended without adding one.
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (is_task_file(file, rules(task).extension) || (!task_file_bytes_.empty() && bytes == task_file_bytes_)) {
        restore_kept(task);
        warn("The engine ended without writing its result into " + file.string() + ". No result of this run is taken.");
        return;
    }
    drop_kept(task);
    AddProperty(text->entry, file);
    std::string question = text->first;
    if (text->second != nullptr)
        question += std::string(text->second) + "using Trevik library. You can also do it at a later stage.\n";
    question += text->last;
    if (ask_yes(question)) emit showResult(QString::fromUtf8(text->entry));
}

void TBandsSession::self_consistency_end(bool converged) {
    const bool tb = method == Method::tight_binding;
    const fs::path scf = case_path("scf"), scs = case_path("scs"), hbr = case_path("hbr"), hub = case_path("hub");
    if (!file_exists(scf) && !tb) {
        warn("File " + scf.string() + " not found.");
        return;
    }
    if (!file_exists(hbr)) {
        warn("File " + hbr.string() + " not found.");
        return;
    }
    if (converged && !ask_replace("The thread calculating the charge density stopped.\n"
                                  "The self-consistent calculation converged.\n"
                                  "If you are satisfied with the calculation you can make this density\n"
                                  "the default density which will be used next time the calculation started\n"
                                  "Make the calculated density the default?"))
        return;
    // A density that did not converge is kept only on the user's own word:
    // No is the default answer.
    if (!converged && platform::ask(kNotConverged, platform::PromptKind::no_yes, platform::PromptSeverity::warning) !=
                          platform::PromptAnswer::yes)
        return;
    // The new files replace the old ones in one step each, so a failed copy
    // leaves the previous density and correlated-electron file in place.
    if (tb) {
        remove_quietly(scs);
    } else if (!copy_file_atomically(scf, scs)) {
        warn("Error during copying the file.");
    } else {
        remove_quietly(scf);
        AddProperty("Charge Density", scs, converged);
    }
    if (!copy_file_atomically(hbr, hub)) {
        warn("Error during copying the file.");
    } else {
        remove_quietly(hbr);
    }
    setup_.ReadHubFile(hub);
    emit setupReloaded();
}

void TBandsSession::update_handler(Task task) {
    if (task == Task::initial) {
        if (!ask_replace("The thread calculating the MT spheres stopped.\n"
                         "If there were no error messages you can update data\n"
                         "in the " + title_ + " window with the new settings.\n" + "Update data now?"))
            return;
        setup_.ReadIniFile(case_path("ini"));
        setup_.ReadStrFile(case_path("str"));
        emit setupReloaded();
        return;
    }
    const fs::path file = case_path(rules(task).extension);
    if (!file_exists(file)) {
        warn("File " + file.string() + " not found.");
        return;
    }
    const bool hoppings = task == Task::hoppings_property || task == Task::hoppings;
    std::string question;
    if (hoppings)
        question = "The thread calculating Hoppings is stopped.\n"
                   "If you have no error messages you can update Hoppings table\n"
                   "Update Hoppings table?";
    else if (task == Task::hubbards)
        question = "The thread calculating Hubbards is stopped.\n"
                   "If you have no error messages you can update Occupancies data\n"
                   "Update Occupancies data?";
    else
        question = "The thread calculating q-points is stopped.\nUpdate table of q-points now?";
    if (!ask_replace(question)) return;
    if (task == Task::hoppings_property) {
        if (!copy_file_atomically(file, case_path("hop")))
            warn("Error during copying the file.");
        else
            remove_quietly(file);
    }
    if (hoppings) setup_.ReadHopFile(case_path("hop"));
    if (task == Task::hubbards) setup_.ReadHubFile(file);
    if (task == Task::q_points) setup_.ReadPntFile(file);
    emit setupReloaded();
}

bool TBandsSession::StoreSetup(const fs::path& item_folder, const std::string& item_title) {
    std::error_code ec;
    const fs::path folder = item_folder.has_filename() ? item_folder : item_folder.parent_path();
    const fs::path build = folder.parent_path() / ("." + folder.filename().string() + ".new");
    const fs::path old = folder.parent_path() / ("." + folder.filename().string() + ".old");
    const auto fail = [&](const std::string& why) {
        fs::remove_all(build, ec);
        if (!why.empty()) warn("Cannot store the set-up in " + folder.string() + ": " + why);
        return false;
    };
    fs::remove_all(build, ec);
    if (!fs::create_directory(build, ec)) return fail(ec.message());
    const auto item = [&](const char* ext) { return build / (item_title + "." + ext); };
    if (!setup_.StoreFiles(build, item_title)) return fail("");
    if (file_exists(case_path("scs"))) copy_file_atomically(case_path("scs"), item("scs"));
    // A result that a run recomputes is stored as it stands under its kept
    // name.
    for (const auto& [ext, entry] : kStoredResults)
        if (const fs::path file = PropertyFile(entry); !file.empty() && file_exists(file))
            copy_file_atomically(file, item(ext));
    // Files of an earlier store that this one does not replace (its comment,
    // results no longer listed) stay with the item.
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && !file_exists(build / e.path().filename()))
                fs::copy_file(e.path(), build / e.path().filename(), ec);
        fs::remove_all(old, ec);
        fs::rename(folder, old, ec);
        if (ec) return fail(ec.message());
    }
    fs::rename(build, folder, ec);
    if (ec) {
        const std::string why = ec.message();
        std::error_code back;
        if (file_exists(old)) fs::rename(old, folder, back);
        return fail(why);
    }
    fs::remove_all(old, ec);
    return true;
}

bool TBandsSession::adopt_result(const std::string& ext, bool converged) {
    const std::string entry = property_title(ext);
    if (entry.empty()) return false;
    // The options of the task come back from the result's control part.
    bool ok = true;
    for (auto& [task, options] : energy_tasks_)
        if (ok && ext == rules(task).extension) ok = options.ReadTaskFile(case_path(ext)) == 1;
    if (ok && ext == "fat") ok = fat_task.ReadTaskFile(case_path(ext)) == 1;
    if (ok && ext == "frs") ok = frs_task.ReadTaskFile(case_path(ext)) == 1;
    if (ok) {
        remove_quietly(kept_name(case_path(ext)));
        AddProperty(entry, case_path(ext), converged);
    }
    return ok;
}

bool TBandsSession::RestoreResult(const std::string& extension, const std::string& bytes, bool converged) {
    if (property_title(extension).empty()) return false;
    try {
        platform::replace_file_atomically(case_path(extension), bytes);
    } catch (const std::exception& error) {
        warn(error.what());
        return false;
    }
    return adopt_result(extension, converged);
}

std::vector<fs::path> TBandsSession::native_files(const fs::path& chosen) {
    const auto key = [](const fs::path& file) {
        std::string title, extension;
        lorvex::GetTitleAndExtension(file.filename().string(), title, extension);
        title = case_name_of(title);
        lorvex::ConvertToLowCase(title);
        return title;
    };
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(chosen.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && key(it->path()) == key(chosen)) files.push_back(it->path());
    return files;
}

bool TBandsSession::LoadSetup(std::vector<fs::path> files) {
    const auto show = [this](StatusStep step, const std::string& text) {
        if (status) status(step, text);
    };
    // The wait cursor and the status text last as long as the load, however
    // it ends, and are gone before a failure is told.
    show(StatusStep::begin, "Loading, please wait... ");
    bool ended = false;
    const auto end_status = [&] {
        if (!ended) show(StatusStep::end, "");
        ended = true;
    };
    struct AtExit {
        const std::function<void()> run;
        ~AtExit() { run(); }
    } at_exit{end_status};
    if (!fs::is_directory(dirs_.tmp_dir) || lorvex::ChangeDir(dirs_.tmp_dir.string()) != 0) {
        end_status();
        warn("Cannot find temporary directory " + dirs_.tmp_dir.string());
        return false;
    }
    int ini = -1, str = -1;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string ext = lower_extension(files[k]);
        if (ext == "ini") ini = static_cast<int>(k);
        if (ext == "str") str = static_cast<int>(k);
    }
    // Everything the load needs is checked before the set-up is cleared, so a
    // list that cannot be loaded leaves the window as it was.
    if (ini < 0) {
        end_status();
        std::string text = "IniFile not found!";
        // A DMFT window's item in the shared database holds a model file.
        for (const fs::path& file : files)
            if (lower_extension(file) == "mdl") {
                text += "\nThe item holds the model set-up " + file.filename().string() +
                        " of a DMFT window: load it in a DMFT window of the Kestiva workbench.";
                break;
            }
        warn(text);
        return false;
    }
    if (str < 0) {
        end_status();
        warn("StrFile not found!");
        return false;
    }
    if (!readable(files[static_cast<std::size_t>(ini)])) {
        end_status();
        warn("Error while loading IniFile.");
        return false;
    }
    if (!readable(files[static_cast<std::size_t>(str)])) {
        end_status();
        warn("Error while loading StrFile.");
        return false;
    }
    // A PNTFILE the q-point table cannot take stops the load before anything
    // is read, with one message.
    for (const fs::path& file : files)
        if (lower_extension(file) == "pnt")
            if (const std::string problem = setup::PntFileProblem(file); !problem.empty()) {
                end_status();
                warn(problem);
                return false;
            }
    std::swap(files[0], files[static_cast<std::size_t>(ini)]);
    if (str == 0) str = ini;
    std::swap(files[1 % files.size()], files[static_cast<std::size_t>(str)]);

    // A set-up whose engine files share one folder and title is read as a
    // whole, before anything of the window is cleared: a file that does not
    // read leaves the window's set-up as it was.
    const fs::path folder = files[0].parent_path();
    const std::string stem = files[0].stem().string();
    const bool together = std::all_of(files.begin(), files.end(), [&](const fs::path& file) {
        const std::string ext = lower_extension(file);
        return !is_setup_extension(ext) || (file.parent_path() == folder && file.stem().string() == stem &&
                                            file.extension().string() == "." + ext);
    });
    if (together)
        for (const fs::path& file : files)
            if (is_setup_extension(lower_extension(file))) show(StatusStep::set, "Loading " + file.string());
    if (together && !setup_.LoadFiles(folder, stem)) return false;

    delete_case_files(dirs_.tmp_dir, case_name());
    if (!together) setup_.ClearSetup();
    RemoveAllProperties();
    emit propertiesChanged();
    std::string error;
    for (const fs::path& file : files) {
        const std::string ext = lower_extension(file);
        bool ok = true;
        std::string kind;
        if (together && is_setup_extension(ext)) continue;
        if (is_setup_extension(ext)) show(StatusStep::set, "Loading " + file.string());
        if (ext == "ini") {
            ok = setup_.ReadIniFile(file), kind = "IniFile";
        } else if (ext == "str") {
            ok = setup_.ReadStrFile(file), kind = "StrFile";
        } else if (ext == "hop") {
            ok = setup_.ReadHopFile(file), kind = "HopFile";
        } else if (ext == "hub") {
            ok = setup_.ReadHubFile(file), kind = "HubFile";
        } else if (ext == "pnt") {
            ok = setup_.ReadPntFile(file), kind = "PntFile";
        } else if (const std::string entry = property_title(ext); !entry.empty()) {
            // A task file that the user wrote (a FATFILE with its path and no
            // bands yet) has the result's name but no data: it is no result.
            if (is_task_file(file, ext)) continue;
            kind = std::string(1, static_cast<char>(ext[0] - 'a' + 'A')) + ext.substr(1) + "File";
            show(StatusStep::set, "Loading " + case_path(ext).string());
            ok = copy_file_atomically(file, case_path(ext)) && adopt_result(ext);
        } else {
            continue;
        }
        if (!ok) {
            error = "Error while loading " + kind + ".";
            break;
        }
    }
    emit setupReloaded();
    if (!error.empty()) {
        end_status();
        warn(error);
        return false;
    }
    return true;
}

}  // namespace nalbora
