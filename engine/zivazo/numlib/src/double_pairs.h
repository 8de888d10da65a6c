#pragma once
// Two doubles side by side in one register.  The loops that use them do on
// each lane exactly the operations the plain loop does on one element, in
// the same order, so the results are the same to the last bit; only rows
// that are independent of each other share a register.

#include <cstddef>
#include <cstring>

namespace numlib::detail {

using DoublePair = double __attribute__((vector_size(16)));

inline DoublePair load_pair(const double* p) {
    DoublePair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_pair(double* p, DoublePair v) { std::memcpy(p, &v, sizeof v); }

inline DoublePair both(double x) { return DoublePair{x, x}; }

}  // namespace numlib::detail
