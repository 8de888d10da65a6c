// A temporary directory per test and helpers to launch the fake engine or the
// real one on a case in it.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "wbshared/engine_run.h"
#include "nalbora/run_tasks.h"

namespace nalbora::testing {

// Owns a folder under the system's temporary directory, named "nlb" and a random number below
// 1000000. It is created with the object and removed with all its contents when the object goes,
// so paths into it must not be used later.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("nlb" + std::to_string(seed() % 1000000));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        // With an error code the removal does not throw on a file system error, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the event loop in short rounds, since a run's queued signals and process events are
// delivered only while it turns. It returns in the same way on success and on timeout, so the
// caller has to check the condition afterwards.
inline void pump_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Keeps events flowing for the whole time, whatever arrives.
inline void pump_for(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Records what a run tells.
struct RunRecord {
    std::vector<std::string> lines;
    std::vector<bool> controls;
    std::vector<int> ended_ids;
    std::vector<int> exit_codes;
    std::vector<quint64> ended_tokens, aborted_tokens;

    // The lambdas hold this record's address and no context object ends the connections, so the
    // record must stay in place and outlive the run's signals.
    void attach(wbshared::EngineRun& run) {
        QObject::connect(&run, &wbshared::EngineRun::lineArrived, [this](const QString& l) { lines.push_back(l.toStdString()); });
        QObject::connect(&run, &wbshared::EngineRun::runControlsEnabled, [this](bool e) { controls.push_back(e); });
        QObject::connect(&run, &wbshared::EngineRun::runEnded, [this](quint64 t, int id, int code, bool) {
            // The three lists grow together: the same index in each belongs to the same ended run.
            ended_tokens.push_back(t);
            ended_ids.push_back(id);
            exit_codes.push_back(code);
        });
        QObject::connect(&run, &wbshared::EngineRun::aborted, [this](quint64 t) { aborted_tokens.push_back(t); });
    }
};

inline wbshared::EngineLaunch launch_for(const std::filesystem::path& dir, const std::string& case_name,
                               const std::string& program, Task task = Task::self_consistency) {
    // Written to disk at once, so dir must exist before the call; the launch itself is only
    // described, not started.
    write_control_file(dir / (case_name + ".ctr"), case_name, task_info(task));
    wbshared::EngineLaunch launch;
    launch.program = QString::fromStdString(program);
    launch.command_line = QString::fromStdString(engine_command_line(dir, dir, SORVANE_ATOMIC_DIR, case_name));
    launch.working_dir = QString::fromStdString(dir.string());
    launch.abort_file = QString::fromStdString((dir / (case_name + ".abr")).string());
    // Taken from the same task as the control file, so the two agree.
    launch.end_command_id = task_info(task).end_command_id;
    return launch;
}

}  // namespace nalbora::testing
