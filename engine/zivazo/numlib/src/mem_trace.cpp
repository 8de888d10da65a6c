/*
 * Keeps the running total and its peak, with MemCharge pairing each addition with its subtraction.
 */
#include "numlib/mem_trace.h"

namespace numlib {

void MemTrace::add(double mb, std::string_view name) {
    total_mb += mb;
    // A total that only equals the peak keeps the earlier name.
    if (total_mb > peak_mb) {
        peak_name = std::string(name);
        peak_mb = total_mb;
    }
}

MemCharge::MemCharge(MemTrace* trace, double mb, std::string_view name) : trace_(trace), mb_(mb) {
    if (!trace_) return;
    if (name.empty()) {
        trace_->add_quietly(mb_);
    } else {
        trace_->add(mb_, name);
    }
}

MemCharge::~MemCharge() {
    // Subtracting leaves the peak as it was.
    if (trace_) trace_->subtract(mb_);
}

}  // namespace numlib
