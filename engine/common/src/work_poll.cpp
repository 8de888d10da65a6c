/*
 * Lets long computations call a poll function and write progress lines by elapsed time, not by
 * step count. LongWorkPoll and LongWorkProgress register themselves on construction and put the
 * previous object back on destruction, so nested scopes must end in reverse order. LongLoop::step
 * and long_work_stage poll first and then write a line if their clock is due.
 */
#include "engine/work_poll.h"

#include "engine/run_stop.h"

#include <atomic>
#include <utility>

namespace engine {

namespace {
// Read by every thread that polls, written only by the scope.
std::atomic<LongWorkPoll*> g_poll{nullptr};

std::chrono::steady_clock::time_point after(std::chrono::duration<double> span) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
}
}  // namespace

// next_ starts at the present time, so the first poll_long_work on the owning thread calls the
// function without waiting an interval.
LongWorkPoll::LongWorkPoll(std::function<void()> poll, std::chrono::duration<double> interval)
    : poll_(std::move(poll)), interval_(interval), next_(std::chrono::steady_clock::now()),
      owner_(std::this_thread::get_id()), before_(g_poll.load()) {
    g_poll.store(this);
}

LongWorkPoll::~LongWorkPoll() { g_poll.store(before_); }

void poll_long_work() {
    LongWorkPoll* p = g_poll.load();
    // Other threads leave here, before next_, which is not atomic and so belongs to the owner
    // alone.
    if (!p || !p->poll_ || std::this_thread::get_id() != p->owner_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < p->next_) return;
    // Moved on before the call, so that a function which reaches poll_long_work again within the
    // interval returns instead of recursing.
    p->next_ = after(p->interval_);
    p->poll_();
}

ProgressClock::ProgressClock(std::chrono::duration<double> period) : period_(period), next_(after(period)) {}

bool ProgressClock::due() {
    if (std::chrono::steady_clock::now() < next_) return false;
    // Counted from now, not from the missed time: with a 10 s period, a first call at 25 s is due
    // once and the next falls at 35 s.
    next_ = after(period_);
    return true;
}

LongLoop::LongLoop(std::string routine, std::string what, long count)
    : routine_(std::move(routine)), what_(std::move(what)), count_(count) {}

void LongLoop::step(long i) {
    poll_long_work();
    if (progress_.due())
        write_line(" <" + routine_ + ">:: " + what_ + " " + std::to_string(i) + " of " + std::to_string(count_));
}

namespace {
// Per thread, so a thread without a LongWorkProgress of its own writes no stage lines.
thread_local LongWorkProgress* t_progress = nullptr;
}  // namespace

LongWorkProgress::LongWorkProgress(std::string routine, std::string what, std::chrono::duration<double> period)
    : routine_(std::move(routine)), what_(std::move(what)), clock_(period), before_(t_progress) {
    t_progress = this;
}

LongWorkProgress::~LongWorkProgress() { t_progress = before_; }

void long_work_stage(const char* stage, long i, long count) {
    poll_long_work();
    LongWorkProgress* p = t_progress;
    if (p && p->clock_.due())
        write_line(" <" + p->routine_ + ">:: " + p->what_ + ": " + stage + " " + std::to_string(i) + " of " +
                   std::to_string(count));
}

}  // namespace engine
