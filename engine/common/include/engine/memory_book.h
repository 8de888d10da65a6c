#pragma once
// The run's book of memory held in large work arrays, in megabytes
// (bytes / 2^20): the running total, its peak and the routine that reached
// the peak, remembered as "<NAME> Subroutine".  Run control prints the total
// and the peak in every step line; allocating routines and the solvers add
// what they hold and take it off again when they free it.

#include <string>
#include <string_view>

namespace engine {

class MemoryBook {
public:
    static constexpr double megabytes(double bytes) { return bytes / 1048576.0; }

    // Adds `mb`; when the total passes the peak, the peak moves up to it and
    // "<routine> Subroutine" is recorded as the routine that reached it.
    void add(double mb, std::string_view routine);
    // Adds without touching the peak record.
    void add_quietly(double mb) { current_ += mb; }
    // Takes `mb` off; the total never goes below zero.
    void release(double mb);

    double current() const { return current_; }
    double peak() const { return peak_; }
    const std::string& peak_routine() const { return peak_routine_; }

private:
    double current_ = 0.0;
    double peak_ = 0.0;
    std::string peak_routine_;
};

// Holds an amount on a book for one scope, so that a stop thrown through the
// scope still gives the amount back.  Without a book nothing is counted; an
// empty routine name adds the amount without a peak record.
class MemoryCharge {
public:
    MemoryCharge(MemoryBook* book, double mb, std::string_view routine);
    ~MemoryCharge();
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;

private:
    MemoryBook* book_;
    double mb_;
};

// What a table kept from step to step (a cache, a table of the run) holds on
// a book while it lives: set again whenever the table grows or is remade, and
// given back when the holder goes.  Without a book nothing is counted.
class MemoryHold {
public:
    explicit MemoryHold(MemoryBook* book = nullptr) : book_(book) {}
    ~MemoryHold();
    MemoryHold(const MemoryHold&) = delete;
    MemoryHold& operator=(const MemoryHold&) = delete;

    // From now on `mb` is held (what was held before is given back first); a
    // total that passes the peak records "<routine> Subroutine".
    void hold(double mb, std::string_view routine);
    void set_book(MemoryBook* book);
    double held() const { return mb_; }

private:
    MemoryBook* book_ = nullptr;
    double mb_ = 0.0;
};

}  // namespace engine
