// The run state and the set-up files of one DMFT window, without widgets.
//
// The window copies its controls into `setup` before a task or a store and
// back after a load.  A task writes the grid file of its axis, the model
// file and the control file into the temporary directory under the set-up
// name and starts the engine through the shared EngineRun; the end handler
// takes the result only from a run that ended with exit status 0 or 3 and
// whose result file names its kind and holds its data section (the grid
// file of the same name, which a failed run leaves behind, does not).  A
// result listed before the run waits under a ".kept" name and comes back
// when the run writes none (failed, aborted, refused); a failed run's
// message carries the engine's own reason.
//
// Set-up names, item names and the files listed for a load are checked
// before anything is created or deleted; only the set-up's own files, by
// their known extensions, are ever removed from the temporary directory.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kestiva/model_setup.h"
#include "wbshared/engine_run.h"

namespace kestiva {

// The two tasks; the values are the result kinds of the views.
enum class Axis { imaginary = 1, real = 2 };

inline constexpr int END_IMW = 39526;
inline constexpr int END_REW = 39527;

inline constexpr const char* IMW_PROPERTY = "Spectral functions at ImW";
inline constexpr const char* REW_PROPERTY = "Spectral functions at ReW";

// The extensions of a set-up's files in the temporary directory.
const std::vector<std::string>& setup_extensions();

// What a long operation tells the status bar; `progress` is a running
// engine's news, shown without running the event loop.
enum class StatusStep { begin, set, end, progress };

class TDmftsSession : public QObject {
    Q_OBJECT
public:
    explicit TDmftsSession(QObject* parent = nullptr);
    ~TDmftsSession() override;

    ModelSetup setup;
    bool log_output = false;
    std::string output_file;
    // Also told (StatusStep::progress) each iteration of a running loop.
    std::function<void(StatusStep step, const std::string& text)> status;

    // The window's title; its blanks are removed for the file names.
    void set_title(const std::string& title);
    const std::string& setup_name() const { return name_; }
    void set_dirs(const std::filesystem::path& tmp_dir, const std::filesystem::path& program,
                  const std::filesystem::path& atomic_dir);
    const std::filesystem::path& tmp_dir() const { return tmp_dir_; }
    std::filesystem::path setup_file(const std::string& extension) const;
    wbshared::EngineRun& run() { return run_; }

    // Starts a task; false when nothing was started.
    bool OnCompute(Axis axis);
    bool OnComputeImw() { return OnCompute(Axis::imaginary); }
    bool OnComputeRew() { return OnCompute(Axis::real); }
    int AbortEngine();
    // converged: false for a loop that reached its iteration bound.
    void OnThreadEnd(int end_command_id, bool converged = true);

    // The results listed on the properties bar: title and file.
    struct Property {
        std::string title;
        std::filesystem::path file;
        // false: the loop stopped at its iteration bound, or (real axis) it
        // started from an imaginary-axis result that did
        bool converged = true;
    };
    const std::vector<Property>& properties() const { return properties_; }
    bool HasProperty(const std::string& title) const;
    void AddProperty(const std::string& title, const std::filesystem::path& file, bool converged = true);
    void RemoveAllProperties();
    // Takes the property off the list and deletes its result file without
    // asking; false when it was not listed.
    bool RemoveProperty(const std::string& title);

    // Writes the set-up and its listed results into the item folder
    // (through a hidden temporary folder renamed into place, keeping other
    // files of an existing folder such as its comment).  False after a
    // message; the folder is then as it was.
    bool StoreSetup(const std::filesystem::path& folder, const std::string& item);
    // Fills the set-up from an item's files; false after a message.
    bool LoadSetup(std::vector<std::filesystem::path> files);
    // Deletes the set-up's files from the temporary directory (a closed
    // window takes its results with it).
    void RemoveSetupFiles() const;

signals:
    void lineArrived(const QString& line);
    void runControlsEnabled(bool enable);
    void propertiesChanged();
    // A result to hand to the view of its kind; `show`: the user asked to see it.
    void resultReady(int kind, const QString& file, bool show);
    void setupReloaded();

private:
    void on_run_ended(quint64 token, int end_command_id, int exit_code, bool normal_exit);
    void tell(StatusStep step, const std::string& text) const;
    // Puts the result listed before a run of the axis back under its name.
    void restore_kept(Axis axis);
    // Tells the status the loop's iteration and its accuracy as they come.
    void follow_progress(const QString& line);

    std::string name_;
    std::filesystem::path tmp_dir_, program_, atomic_dir_;
    wbshared::EngineRun run_;
    quint64 token_ = 0;
    Axis axis_ = Axis::imaginary;  // of the current or last run
    int iteration_ = 0;             // loop iterations the run has reported
    std::vector<Property> properties_;
};

// Why a result file cannot be taken: "" when its first record names the
// kind and it holds a data section the readers can size.
std::string result_file_problem(const std::filesystem::path& file, Axis axis);

}  // namespace kestiva
