// The calculations of one band window without its widgets: the task
// commands, the launch of the engine, the end handlers, and loading and
// storing the set-up.  The band window shows it; tests drive it directly.
#pragma once

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nalbora/energy_window_task.h"
#include "wbshared/engine_run.h"
#include "nalbora/method_settings.h"
#include "nalbora/path_tasks.h"
#include "nalbora/run_tasks.h"
#include "nalbora/setup_files.h"

namespace nalbora {

// The folders a band window works with.
struct BandDirs {
    std::filesystem::path tmp_dir;      // temporary (working) directory
    std::filesystem::path scratch_dir;  // this window's own scratch folder
    std::filesystem::path nuvrel_dir;   // atomic data
    std::filesystem::path program;      // the engine
};

// Answers of the job-start dialog.
enum class JobAnswer { run_now = 1, prepare_only = 2, cancel = 3 };

// What a long operation tells the status bar: its start (with the wait
// cursor), its progress, its end; `progress` is a running engine's news,
// shown without running the event loop.
enum class StatusStep { begin, set, end, progress };

// Method choice of the properties bar ("Choose method for calculation:").
enum class Method { tight_binding = 0, lmto_asa = 1, full_potential = 2 };

// The property entries ("Visualize Property") and their result files.
struct PropertyEntry {
    std::string title;
    std::filesystem::path file;
    // False for a density the user kept although its loop reached the
    // iteration bound: the lists mark it.
    bool converged = true;
};

// The mark the lists add to a result that is not converged.
inline constexpr const char* kNotConvergedMark = " (not converged)";

class TBandsSession : public QObject {
    Q_OBJECT
public:
    TBandsSession(BandDirs dirs, std::string title, SetupFiles& setup, QObject* parent = nullptr);

    const std::string& title() const { return title_; }
    void set_title(std::string title) { title_ = std::move(title); }
    std::string case_name() const;
    std::filesystem::path case_path(std::string_view extension) const;
    const BandDirs& dirs() const { return dirs_; }
    void set_tmp_dir(const std::filesystem::path& directory) { dirs_.tmp_dir = directory; }
    void set_program(const std::filesystem::path& program) { dirs_.program = program; }
    wbshared::EngineRun& run() { return run_; }
    SetupFiles& setup() { return setup_; }

    Method method = Method::lmto_asa;
    bool log_output = false;
    std::string output_file;
    // The job-start dialog; by default every job runs at once.
    std::function<JobAnswer(const std::string& case_name, const std::string& inpinfo, const std::string& runmode)>
        job_start;
    // A compute dialog's task file; by default the energy-window tasks write
    // their options and the others the control part's head.
    std::function<bool(Task task, const std::filesystem::path& file)> write_task_file;
    // The options of the energy-window tasks (dos, green_function,
    // hybridization, optics, susceptibility); nullptr for other tasks.
    EnergyWindowTask* energy_task(Task task);
    // Progress of a set-up load in the status bar ("Loading " + each file);
    // by default it is not shown.
    std::function<void(StatusStep step, const std::string& text)> status;
    // The options of the fat-band and Fermi-surface tasks.
    FatTask fat_task;
    FrsTask frs_task;
    // The method settings (the method pages and the self-consistency options).
    MethodSettings method_settings;

    // Deletes the case's files in the temporary directory (a new window).
    void InitializeSetup();

    // A task command: prepares the input and starts the engine.  False when
    // nothing was started (refused, cancelled, prepared only, failed).
    bool OnCompute(Task task, int mode = 0);
    void AbortEngine() { run_.abort(); }

    // The end handler of a command id (the queued end announcement calls it).
    void OnThreadEnd(int end_command_id);

    // The computed properties ("Visualize Property").
    const std::vector<PropertyEntry>& properties() const { return properties_; }
    void AddProperty(const std::string& title, const std::filesystem::path& file, bool converged = true);
    bool HasProperty(const std::string& title) const;
    void RemoveAllProperties() { properties_.clear(); }
    // Takes a property off the list and deletes its result file silently;
    // false when it was not listed.
    bool RemoveProperty(const std::string& title);
    // The file that holds a listed property's result now: while a run
    // recomputes it, the earlier result waits under its kept name
    // (case.dos.kept) and the entry names that file.  Empty when not listed.
    std::filesystem::path PropertyFile(const std::string& title) const;
    // Empty when the options of the task's compute dialog fit; otherwise the
    // message naming the first field that does not.
    std::string TaskOptionsProblem(Task task);

    // Writes the set-up and its results into `item_folder` as
    // item_title + "." + extension.  The item is built in a sibling folder
    // and swapped in, so a failed store leaves an old item whole.
    bool StoreSetup(const std::filesystem::path& item_folder, const std::string& item_title);
    // Reads a set-up from a list of files (any order; the INIFILE and the
    // STRFILE are read first and must both be there and readable).
    bool LoadSetup(std::vector<std::filesystem::path> files);
    // A result file of the project (by its extension, "dos", "scs" ...)
    // written into the working folder and listed as its property, with the
    // options of its task read back from it.  False when it is no result
    // or cannot be written.
    bool RestoreResult(const std::string& extension, const std::string& bytes, bool converged = true);
    // "Go Native": the files of `chosen`'s folder whose title, blanks removed
    // and in lower case, is that of the chosen file.
    static std::vector<std::filesystem::path> native_files(const std::filesystem::path& chosen);

signals:
    void lineArrived(const QString& line);
    void runControlsEnabled(bool enable);
    void propertiesChanged();
    // A result the user asked to see now (title of the property entry).
    void showResult(const QString& title);
    void setupReloaded();

private:
    void on_run_ended(quint64 token, int end_command_id, int exit_code, bool normal_exit);
    // The status bar follows a self-consistent loop: its iteration (of the
    // INIFILE's niter1), the charge self-consistency the engine printed at
    // the end of the last iteration and its criterion epsrho.
    void follow_progress(const QString& line);
    bool density_prerequisite(Task task);
    bool launch(const TaskInfo& task, JobAnswer answer);
    void result_handler(Task task);
    // converged: false for a run that reached its iteration bound.
    void self_consistency_end(bool converged);
    void update_handler(Task task);
    // Lists the result file of the case with this extension as its
    // property, with its task's options read from it.
    bool adopt_result(const std::string& extension, bool converged = true);
    // A listed result that a run recomputes: its file moves to the kept
    // name and its entry goes with it, so that the task file the run needs
    // under the result's name never stands in for it; false (told) when it
    // cannot be moved.
    bool keep_result(Task task);
    // Puts the kept result back under its name (the run failed, was
    // stopped or wrote nothing) / forgets it (the run wrote a new one).
    void restore_kept(Task task);
    void drop_kept(Task task);

    BandDirs dirs_;
    std::string title_;
    SetupFiles& setup_;
    wbshared::EngineRun run_;
    std::uint64_t token_ = 0;
    Task running_ = Task::atoms;  // the task of the last run started
    std::string task_file_bytes_;  // the task file that run was given
    bool following_ = false;
    std::string iteration_bound_, criterion_, measure_;  // measure_: of the last iteration ended
    std::vector<PropertyEntry> properties_;
    std::vector<std::pair<Task, EnergyWindowTask>> energy_tasks_;
};

// The property entry of a result file extension ("dos" -> "Density of
// States"); empty for none.
std::string property_title(std::string_view extension);
// Its inverse ("Density of States" -> "dos"); empty for none.
std::string property_extension(std::string_view title);

}  // namespace nalbora
