#pragma once
// The engine-wide memory trace: running total and peak of the large work
// arrays, in megabytes (bytes / 2^20), with the trace name of the routine
// that set the peak.  The run owns one and hands it to the solvers; a solver
// called without one keeps no account.

#include <string>
#include <string_view>

namespace numlib {

struct MemTrace {
    double total_mb = 0.0;
    double peak_mb = 0.0;
    std::string peak_name;  // e.g. "<LIB_EIGEN1C> Subroutine"

    static constexpr double megabytes(double bytes) { return bytes / 1048576.0; }

    // Adds and, when the total passes the peak, records `name` as the peak's owner.
    void add(double mb, std::string_view name);
    // Adds without touching the peak record.
    void add_quietly(double mb) { total_mb += mb; }
    void subtract(double mb) { total_mb -= mb; }
};

// Holds an amount on a trace for one scope, so that a stop thrown through the
// scope still gives the amount back.
class MemCharge {
public:
    MemCharge(MemTrace* trace, double mb, std::string_view name);  // empty name: no peak record
    ~MemCharge();
    MemCharge(const MemCharge&) = delete;
    MemCharge& operator=(const MemCharge&) = delete;

private:
    MemTrace* trace_;
    double mb_;
};

}  // namespace numlib
