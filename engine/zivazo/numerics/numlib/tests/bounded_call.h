#pragma once
// Runs a call on a thread of its own and waits a bounded time for it, so that
// a routine that never returns fails its test instead of hanging the suite.
// The call must own everything it touches (capture by value): a call that
// does not finish is abandoned and keeps running until the process ends.

#include "engine/run_stop.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace numlib_test {

struct BoundedCall {
    bool finished = false;
    std::string output;  // what the call wrote to the engine's output
    std::string stop;    // the message of a run stop, if the call ended the run
};

inline BoundedCall run_bounded(std::function<void()> call, std::chrono::seconds limit) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::string output, stop;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        std::ostringstream out;
        engine::set_output(&out);
        std::string stop;
        try {
            call();
        } catch (const engine::RunStop& e) {
            stop = e.message();
        }
        engine::set_output(nullptr);
        const std::lock_guard<std::mutex> lock(shared->m);
        shared->output = out.str();
        shared->stop = stop;
        shared->done = true;
        shared->cv.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->m);
    BoundedCall r;
    r.finished = shared->cv.wait_for(lock, limit, [&] { return shared->done; });
    if (r.finished) {
        r.output = shared->output;
        r.stop = shared->stop;
    }
    return r;
}

}  // namespace numlib_test
