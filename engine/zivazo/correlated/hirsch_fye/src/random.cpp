/*
 * Draws uniform doubles from two multiplicative congruential sequences, shuffling the first
 * through a 32-slot table and subtracting the second. The caller holds the first state in seed,
 * while the object holds the second, the table and the last difference, so a seed must stay paired
 * with its generator. A seed of zero or below rebuilds that state before drawing. family_generator
 * returns one static object per family, so its stream carries on between callers.
 */
#include "hirsch_fye/random.h"

#include <algorithm>

namespace hirsch_fye {
namespace {

constexpr std::int32_t m1 = 2147483563, m2 = 2147483399, a1 = 40014, a2 = 40692;
constexpr std::int32_t q1 = 53668, q2 = 52774, r1 = 12211, r2 = 3791;
constexpr std::int32_t ndiv = 1 + (m1 - 1) / 32;
constexpr double cap = 1.0 - static_cast<double>(1.2e-7f);

// Schrage's form of x := a x mod m without overflow.
inline void step(std::int32_t& x, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
    const std::int32_t k = x / q;
    x = a * (x - k * q) - r * k;
    if (x < 0) x += m;
}

}  // namespace

double Ran2::next(std::int32_t& seed) {
    if (seed <= 0) {
        seed = std::max(seed == INT32_MIN ? INT32_MAX : -seed, 1);
        seed2_ = seed;
        for (int j = 40; j >= 1; --j) {
            step(seed, a1, q1, r1, m1);
            if (j <= 32) table_[static_cast<size_t>(j - 1)] = seed;
        }
        y_ = table_[0];
    }
    step(seed, a1, q1, r1, m1);
    step(seed2_, a2, q2, r2, m2);
    const std::int32_t j = y_ / ndiv;  // 0-based slot
    y_ = table_[static_cast<size_t>(j)] - seed2_;
    table_[static_cast<size_t>(j)] = seed;
    // The difference can be as low as 2 - m2; adding m1 - 1 brings it back to 1 or more, so y_ /
    // ndiv stays within slots 0 to 31 on the next call.
    if (y_ < 1) y_ += m1 - 1;
    return std::min(y_ * factor_, cap);
}

Ran2 fresh_generator(Family family) {
    return Ran2(family == Family::first_variant ? 4.656613428188905e-10 : 4.656613057391769e-10);
}

Ran2& family_generator(Family family) {
    static Ran2 nondiagonal = fresh_generator(Family::nondiagonal);
    static Ran2 diagonal = fresh_generator(Family::diagonal);
    static Ran2 first_variant = fresh_generator(Family::first_variant);
    switch (family) {
        case Family::nondiagonal: return nondiagonal;
        case Family::diagonal: return diagonal;
        case Family::first_variant: break;
    }
    return first_variant;
}

}  // namespace hirsch_fye
