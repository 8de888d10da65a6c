#pragma once
// Work arrays of the stage and of the k-point routines: the amounts they put
// on the run's memory book (held by an engine::MemoryCharge for the scope of
// the call, so a stop passing through still gives them back), and
// allocations that end the run in the orderly way when the system refuses
// them instead of escaping as std::bad_alloc.

#include "potpar/parameter_arrays.h"

#include "engine/allocation.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace potpar {

// Megabytes (2^20 bytes) of `elements` complex or real values.
inline double complex_megabytes(double elements) { return engine::MemoryBook::megabytes(16.0 * elements); }
inline double real_megabytes(double elements) { return engine::MemoryBook::megabytes(8.0 * elements); }

// The largest radial mesh of the sorts and the most harmonics of an atom's
// full potential: the dimensions the stage's radial work arrays are made for.
inline int nradmax(const StageContext& ctx) {
    int n = 0;
    for (const SortSphere& sp : ctx.potential.sorts) n = std::max(n, sp.mesh.nrad);
    return n;
}
inline int nvharm(const StageContext& ctx) {
    int n = 1;
    for (const AtomPotential& v : ctx.potential.atoms) n = std::max(n, v.nharm);
    return n;
}
// The augmented head and tail functions of an atom, complex
// (0:NRADMAX, 0:LMAXTMAX, NKAPMAX, NSPIN) each.
inline double augmented_waves_megabytes(const StageContext& ctx) {
    const OrbitalSetup& s = ctx.setup;
    return complex_megabytes(2.0 * (nradmax(ctx) + 1) * (s.lmaxtmax + 1) * s.nkapmax * s.nspin);
}
// φ, φ̇ and their radial derivatives, real (0:NRADMAX, 0:LMAXTMAX) each.
inline double partial_waves_megabytes(const StageContext& ctx) {
    return real_megabytes(4.0 * (nradmax(ctx) + 1) * (ctx.setup.lmaxtmax + 1));
}

// The engine's allocation-failure report for `array` of `routine`, then the stop.
[[noreturn]] inline void stop_on_allocation(std::string_view routine, std::string_view array, double megabytes) {
    engine::stop_on_allocation(routine, array, megabytes);
}

// A zeroed work array of `count` elements, or the report above.
template <typename T>
std::vector<T> allocate_or_stop(std::size_t count, std::string_view routine, std::string_view array) {
    return engine::allocate_or_stop<T>(count, routine, array);
}

}  // namespace potpar
