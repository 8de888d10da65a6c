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

// Four doubles in one register, for loops built twice: with 256-bit
// instructions where the processor has them, else split in two by the
// compiler; each lane the operations of one element either way.  (Passed
// by reference: a register of this width in a signature would depend on
// the processor's calling convention.)
using Quad = double __attribute__((vector_size(32)));
[[gnu::always_inline]] inline void load_quad(Quad& v, const double* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store_quad(double* p, const Quad& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace numlib::detail
