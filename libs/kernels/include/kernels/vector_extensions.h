#pragma once

// Run-time checks for the vector extensions some inner sums use.  Every wide
// kernel does the same operations per element as its plain counterpart (no
// fused multiply-add), so the answer changes the speed, never the bits.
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
