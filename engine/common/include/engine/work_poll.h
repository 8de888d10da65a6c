#pragma once
// Long work deep below the run's state objects (the QMC sweeps, the shells
// solver's fillings) reaches the run's abort poll through the poll the run
// registers here, so that a kernel needs no run to be stopped; and it tells
// when a progress line is due.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace engine {

// Registers the run's abort poll while it lives (one at a time; the scope
// restores the one before it).  The poll may end the run by throwing its
// stop, so it runs only on the registering thread, never on a worker.
class LongWorkPoll {
public:
    explicit LongWorkPoll(std::function<void()> poll, std::chrono::duration<double> interval = std::chrono::milliseconds(250));
    ~LongWorkPoll();
    LongWorkPoll(const LongWorkPoll&) = delete;
    LongWorkPoll& operator=(const LongWorkPoll&) = delete;

private:
    friend void poll_long_work();
    std::function<void()> poll_;
    std::chrono::duration<double> interval_;
    std::chrono::steady_clock::time_point next_;
    std::thread::id owner_;
    LongWorkPoll* before_;
};

// Called as often as a loop likes: runs the registered poll when its
// interval has passed since the last one and this is the registering thread.
void poll_long_work();

// True once every `period` of wall time (the first time one period after
// construction): a long loop prints its progress line when it is.
class ProgressClock {
public:
    explicit ProgressClock(std::chrono::duration<double> period = std::chrono::seconds(5));
    bool due();

private:
    std::chrono::duration<double> period_;
    std::chrono::steady_clock::time_point next_;
};

// One step of a long loop: the poll, and when a progress line is due
// " <routine>:: <what> <i> of <count>" on the run's output.
class LongLoop {
public:
    LongLoop(std::string routine, std::string what, long count);
    void step(long i);

private:
    std::string routine_, what_;
    long count_;
    ProgressClock progress_;
};

// Progress of a kernel deep inside one long piece of work (the eigensolver
// on a large sector): while a scope lives on this thread, long_work_stage()
// prints " <routine>:: <what>: <stage> <i> of <count>" when a progress line
// is due.  Without a scope (the band passes, whose listing has no room for
// such lines) it only polls.
class LongWorkProgress {
public:
    LongWorkProgress(std::string routine, std::string what, std::chrono::duration<double> period = std::chrono::seconds(5));
    ~LongWorkProgress();
    LongWorkProgress(const LongWorkProgress&) = delete;
    LongWorkProgress& operator=(const LongWorkProgress&) = delete;

private:
    friend void long_work_stage(const char* stage, long i, long count);
    std::string routine_, what_;
    ProgressClock clock_;
    LongWorkProgress* before_;
};

// The poll, and the progress line of the scope on this thread when one is due.
void long_work_stage(const char* stage, long i, long count);

}  // namespace engine
