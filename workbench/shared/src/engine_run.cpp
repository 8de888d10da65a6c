#include "wbshared/engine_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/prompt.h"

namespace wbshared {

std::uint64_t EngineRun::next_token_ = 0;

namespace {
// Lines kept for the reason of a stop: a "Terminated in" block and the
// scratch files the stop deletes fit.
constexpr std::size_t kKeptLines = 60;
}  // namespace

EngineRun::EngineRun(QObject* parent) : QObject(parent) {
    abort_timer_.setSingleShot(true);
    connect(&abort_timer_, &QTimer::timeout, this, &EngineRun::abort_tick);
}

EngineRun::~EngineRun() {
    // A window that goes away takes its engine with it.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(5000);
    }
}

qint64 EngineRun::process_id() const { return process_ ? process_->processId() : 0; }

std::uint64_t EngineRun::start(const EngineLaunch& launch) {
    if (busy()) return 0;
    launch_ = launch;
    current_line_.clear();
    last_lines_.clear();
    suspended_ = false;
    killed_ = false;
    finish_pending_ = false;

    if (!launch.output_file.isEmpty()) {
        const QFileInfo info(launch.output_file);
        if (info.exists()) {
            if (platform::ask("Output file exists and will be overwritten?", platform::PromptKind::ok_cancel,
                              platform::PromptSeverity::question) != platform::PromptAnswer::ok)
                return 0;
            QFile::remove(launch.output_file);
        }
        if (info.fileName().trimmed().isEmpty() || info.isDir()) {
            platform::ask("Wrong output file name", platform::PromptKind::ok, platform::PromptSeverity::error);
            return 0;
        }
        output_ = std::make_unique<QFile>(launch.output_file);
        if (!output_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            platform::ask("Cannot create the output file " + launch.output_file.toStdString() + ".",
                          platform::PromptKind::ok, platform::PromptSeverity::warning);
            output_.reset();
            return 0;
        }
    }

    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setInputChannelMode(QProcess::ManagedInputChannel);
    process_->setWorkingDirectory(launch.working_dir);
    process_->setProgram(launch.program);
    process_->setArguments({launch.command_line});
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, &EngineRun::drain);
    connect(process_.get(), &QProcess::finished, this, &EngineRun::on_finished);
    connect(process_.get(), &QProcess::errorOccurred, this, &EngineRun::on_error);
    connect(process_.get(), &QProcess::started, this, [this] {
        if (state_ == State::starting) state_ = State::running;
    });

    token_ = ++next_token_;
    state_ = State::starting;
    clock_.start();
    announce_ = true;
    emit runControlsEnabled(false);
    process_->start(QIODevice::ReadOnly);
    if (state_ == State::idle) return 0;  // failed to start, already reported
    return token_;
}

void EngineRun::drain() {
    // A line's handler may run the event loop (the status bar shows its text
    // at once).  Output or the end of the process arriving meanwhile waits
    // for this reading: lines keep their order, each reaches the output file,
    // and the end comes after the last of them.
    if (!process_ || suspended_ || draining_) return;
    draining_ = true;
    while (process_ && !suspended_) {
        const QByteArray bytes = process_->readAllStandardOutput();
        if (bytes.isEmpty()) break;
        take_bytes(bytes);
    }
    draining_ = false;
    if (finish_pending_) {
        finish_pending_ = false;
        on_finished(pending_exit_code_, pending_exit_status_);
    }
}

void EngineRun::take_bytes(const QByteArray& bytes) {
    for (char c : bytes) {
        if (c == '\n') {
            emit_line(current_line_);
            current_line_.clear();
        } else if (c != '\r') {
            current_line_ += c;
        }
    }
}

void EngineRun::emit_line(const QByteArray& line) {
    if (output_) {
        output_->write(line);
        output_->write("\n");
    }
    last_lines_.push_back(line.toStdString());
    if (last_lines_.size() > kKeptLines) last_lines_.pop_front();
    emit lineArrived(QString::fromUtf8(line));
}

std::string EngineRun::stop_reason() const {
    // A fatal stop prints its "Terminated in ..." block, then the scratch
    // files it deleted and the stop line: the block is the reason.
    const auto closing = [](const std::string& line) {
        return line.find("DELETED !") != std::string::npos || line.find("ZIVAZO stopped.") != std::string::npos;
    };
    const auto blank = [](const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; };
    auto from = std::find_if(last_lines_.rbegin(), last_lines_.rend(), [](const std::string& line) {
        return line.find("Terminated in ") != std::string::npos;
    });
    std::vector<std::string> message;
    if (from != last_lines_.rend()) {
        for (auto it = from.base() - 1; it != last_lines_.end() && !closing(*it); ++it)
            if (!blank(*it)) message.push_back(*it);
    } else {
        // Without the block: the last line that is not part of the closing.
        for (auto it = last_lines_.rbegin(); it != last_lines_.rend() && message.empty(); ++it)
            if (!closing(*it) && !blank(*it)) message.push_back(*it);
    }
    std::string text;
    for (const std::string& line : message) {
        const std::size_t start = line.find_first_not_of(' ');
        text += (text.empty() ? "" : "\n") + line.substr(start);
    }
    return text;
}

std::string EngineRun::end_description(int exit_code, bool normal_exit) {
    if (normal_exit) return "with exit status " + std::to_string(exit_code);
    if (exit_code <= 0) return "abnormally";
    const char* name = ::strsignal(exit_code);
    return "on signal " + std::to_string(exit_code) + (name != nullptr ? " (" + std::string(name) + ")" : std::string());
}

bool EngineRun::suspend() {
    if (state_ != State::running || suspended_) return false;
    suspended_ = true;
    return true;
}

bool EngineRun::resume() {
    if (!suspended_) return false;
    suspended_ = false;
    drain();
    return true;
}

void EngineRun::abort() {
    if (state_ == State::idle) {
        emit runControlsEnabled(true);
        return;
    }
    if (state_ == State::aborting) return;
    announce_ = false;
    suspended_ = false;
    drain();
    if (state_ == State::starting) {
        // The launch is cancelled: the engine has not run any of its steps
        // that would honour the abort file.
        state_ = State::aborting;
        kill_engine();
        return;
    }
    state_ = State::aborting;
    QFile::remove(launch_.abort_file);
    QFile file(launch_.abort_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABORT_TEXT) < 0) {
        kill_engine();
        return;
    }
    file.close();
    passes_left_ = timing_.first_passes;
    abort_timer_.start(timing_.first_interval_ms);
}

void EngineRun::abort_tick() {
    if (state_ != State::aborting || killed_) return;
    drain();
    if (!QFile::exists(launch_.abort_file)) return;  // the engine took it; on_finished ends the run
    if (--passes_left_ > 0) {
        abort_timer_.start(abort_timer_.interval());
        return;
    }
    // The question goes away by itself when the engine ends meanwhile.
    const platform::PromptAnswer answer = platform::ask_while(
        "Zivazo is not responding. You may wait another 10 seconds for safe"
        "termination or abort the process now. Wait another 10 seconds?",
        platform::PromptKind::yes_no, platform::PromptSeverity::question,
        [this] { return state_ == State::aborting; });
    if (state_ != State::aborting) return;  // the engine ended while the question was open
    if (answer == platform::PromptAnswer::yes) {
        passes_left_ = timing_.more_passes;
        abort_timer_.start(timing_.more_interval_ms);
        return;
    }
    kill_engine();
}

void EngineRun::kill_engine() {
    if (!process_ || killed_) return;
    killed_ = true;
    abort_timer_.stop();
    // QProcess signals the child by its own process id and reaps it; the
    // finished signal then ends the run.
    if (process_->state() != QProcess::NotRunning && process_->processId() > 0) {
        process_->kill();
    } else {
        finish_run(false, -1, false);
    }
}

void EngineRun::on_error(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    const bool cancelled = state_ == State::aborting;
    finish_run(false, -1, false);
    if (!cancelled)
        platform::ask("Failed to start Zivazo!", platform::PromptKind::ok, platform::PromptSeverity::warning);
}

void EngineRun::on_finished(int exit_code, QProcess::ExitStatus status) {
    if (state_ == State::idle) return;
    if (draining_) {
        finish_pending_ = true;
        pending_exit_code_ = exit_code;
        pending_exit_status_ = status;
        return;
    }
    suspended_ = false;
    drain();
    if (!current_line_.isEmpty()) {
        // The engine's last words may lack their line end; they are shown all
        // the same.
        emit_line(current_line_);
        current_line_.clear();
    }
    finish_run(announce_, exit_code, status == QProcess::NormalExit);
}

void EngineRun::finish_run(bool announce, int exit_code, bool normal_exit) {
    const std::uint64_t token = token_;
    const bool was_aborting = state_ == State::aborting;
    abort_timer_.stop();
    if (output_) {
        output_->close();
        output_.reset();
    }
    // An abort file the engine did not take must not stop the next run.
    if (was_aborting) QFile::remove(launch_.abort_file);
    state_ = State::idle;
    announce_ = false;
    if (process_) {
        process_->disconnect(this);
        process_.release()->deleteLater();
    }
    emit runControlsEnabled(true);
    if (announce) {
        const int id = launch_.end_command_id;
        QMetaObject::invokeMethod(
            this, [this, token, id, exit_code, normal_exit] { emit runEnded(token, id, exit_code, normal_exit); },
            Qt::QueuedConnection);
    } else if (was_aborting) {
        emit aborted(token);
    }
}

bool EngineRun::wait_idle(int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !busy();
}

}  // namespace wbshared
