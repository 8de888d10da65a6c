#pragma once
// The workbench's one OpenGL busy flag: whoever takes it owns the rendering
// contexts until it releases it; a drawing that finds it taken is skipped,
// not queued.  It is a try-lock across threads (the GUI thread and the
// scene's recording workers): taking it acquires, releasing it releases.

#include <atomic>

namespace trevik {

class GLBusyFlag {
public:
    // true and the flag is taken when it was free; false when it was taken.
    bool TryTake() noexcept { return !taken_.exchange(true, std::memory_order_acquire); }
    void Release() noexcept { taken_.store(false, std::memory_order_release); }
    bool IsTaken() const noexcept { return taken_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> taken_{false};
};

// Holds the flag for a scope when it could take it; releases exactly what
// it took, on every path.
class GLBusyHold {
public:
    explicit GLBusyHold(GLBusyFlag& flag) noexcept : flag_(&flag), held_(flag.TryTake()) {}
    ~GLBusyHold() { Release(); }
    GLBusyHold(const GLBusyHold&) = delete;
    GLBusyHold& operator=(const GLBusyHold&) = delete;
    explicit operator bool() const noexcept { return held_; }
    void Release() noexcept {
        if (held_) flag_->Release();
        held_ = false;
    }

private:
    GLBusyFlag* flag_;
    bool held_;
};

}  // namespace trevik
