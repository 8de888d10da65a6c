#pragma once

// Run-time checks for the vector extensions some inner sums use.  Every wide
// kernel does the same operations per element as its plain counterpart (no
// fused multiply-add), so the answer changes the speed, never the bits.
// Marks a wide kernel whose target has fused multiply-adds: g++ is told per
// function not to contract a product into an addition; clang builds turn
// contraction off for the whole build (the top-level CMakeLists), as clang
// has no such function attribute.
#if defined(__clang__) || !defined(__GNUC__)
#define SORVANE_NO_CONTRACTION
#else
#define SORVANE_NO_CONTRACTION __attribute__((optimize("fp-contract=off")))
#endif

// Before a loop whose output does not overlap its inputs: lets g++
// vectorise it without a run-time overlap check.  clang's nearest pragma
// demands the vectorisation and warns where it cannot be done, so clang
// builds go without it.
#if defined(__clang__)
#define SORVANE_IVDEP
#elif defined(__GNUC__)
#define SORVANE_IVDEP _Pragma("GCC ivdep")
#else
#define SORVANE_IVDEP
#endif

namespace kernels {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
inline bool has_avx() {
    static const bool available = __builtin_cpu_supports("avx");
    return available;
}
inline bool has_avx512f() {
    static const bool available = __builtin_cpu_supports("avx512f");
    return available;
}
#else
inline bool has_avx() { return false; }
inline bool has_avx512f() { return false; }
#endif

}  // namespace kernels
