// One engine run of a workbench window: start, live log, end and abort.
//
// The engine runs as a child process whose standard output and standard
// error come through one pipe.  The output is read on the GUI thread as it
// arrives (no worker thread) and handed out line by line; a line ends at LF
// and a CR before it is dropped.  The end of a run is announced by a queued
// call carrying the run's token, so a handler never mistakes another run's
// end for its own and never runs inside the reading.
//
// The abort asks the engine to stop through the abort file and waits for it
// on a timer, so the output keeps draining meanwhile (the engine writes its
// closing lines while it stops).  An engine that does not delete the abort
// file in time leads to the question whether to wait longer; answering No
// kills the engine by its process id and the process is reaped.  An aborted
// run is never announced.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace wbshared {

// Text of the abort file the workbenches write.
inline constexpr const char* ABORT_TEXT = "Abort Zivazo";

struct EngineLaunch {
    QString program;       // the engine program
    QString command_line;  // the one argument: six fields joined by '|'
    QString working_dir;   // the temporary directory
    QString abort_file;    // the run's abort file
    QString output_file;   // optional copy of the output ("" for none)
    int end_command_id = 0;
};

// How long the abort waits: `first_passes` passes of `first_interval_ms`
// before the question, then `more_passes` of `more_interval_ms` for every
// "Yes".
struct AbortTiming {
    int first_passes = 20;
    int first_interval_ms = 200;
    int more_passes = 100;
    int more_interval_ms = 100;
};

class EngineRun : public QObject {
    Q_OBJECT
public:
    enum class State { idle, starting, running, aborting };

    explicit EngineRun(QObject* parent = nullptr);
    ~EngineRun() override;

    // Starts a run.  Returns its token (> 0), or 0 when a run is going or the
    // run was abandoned (output file refused, program not started); the
    // reason has then been told through the prompt.
    std::uint64_t start(const EngineLaunch& launch);

    // Asks the running engine to stop (see above).  Without a run it only
    // gives the run controls back.  Returns at once; aborted() follows.
    void abort();
    // Stops reading (the engine then blocks once the pipe is full) / reads on.
    bool suspend();
    bool resume();

    State state() const { return state_; }
    bool busy() const { return state_ != State::idle; }
    std::uint64_t token() const { return token_; }
    // How long the run has been going, in milliseconds (0 when idle).
    qint64 running_ms() const { return busy() && clock_.isValid() ? clock_.elapsed() : 0; }
    qint64 process_id() const;
    void set_abort_timing(const AbortTiming& timing) { timing_ = timing; }

    // Waits, running the event loop, until the run is idle; false on timeout.
    bool wait_idle(int timeout_ms);

    // The reason the last run gave for its stop, from its last lines: its
    // "Terminated in ..." block, or else its last line that is not part of
    // the closing (deleted scratch files, the stop line); "" for none.
    std::string stop_reason() const;
    // How the process ended, to follow "stopped": "with exit status 1", or
    // for a process ended by a signal "on signal 9 (Killed)" (the exit
    // code of a crashed child is its signal).  The log's last line says
    // nothing of a signal, so a signal's end carries no stop reason.
    static std::string end_description(int exit_code, bool normal_exit);

signals:
    void lineArrived(const QString& line);
    // false while a run is going: the buttons that start runs are disabled
    // and the run buttons enabled; true when it is over.
    void runControlsEnabled(bool enable);
    // Queued: the run ended by itself (not aborted).
    void runEnded(quint64 token, int end_command_id, int exit_code, bool normal_exit);
    // The aborted run is gone.
    void aborted(quint64 token);

private:
    void drain();
    void take_bytes(const QByteArray& bytes);
    void emit_line(const QByteArray& line);
    void on_finished(int exit_code, QProcess::ExitStatus status);
    void on_error(QProcess::ProcessError error);
    void abort_tick();
    void kill_engine();
    void finish_run(bool announce, int exit_code, bool normal_exit);

    std::unique_ptr<QProcess> process_;
    State state_ = State::idle;
    QElapsedTimer clock_;
    std::uint64_t token_ = 0;
    static std::uint64_t next_token_;
    EngineLaunch launch_;
    QByteArray current_line_;
    std::deque<std::string> last_lines_;
    std::unique_ptr<QFile> output_;
    bool suspended_ = false;
    // A reading is under way (see drain()); the process's end waits for it.
    bool draining_ = false;
    bool finish_pending_ = false;
    int pending_exit_code_ = 0;
    QProcess::ExitStatus pending_exit_status_ = QProcess::NormalExit;
    bool announce_ = false;  // the finished flag, inverted: the end is to be announced
    AbortTiming timing_;
    QTimer abort_timer_;
    int passes_left_ = 0;
    bool killed_ = false;
};

}  // namespace wbshared
