#pragma once
// The uniform generator of the Hirsch-Fye kernels: two multiplicative
// congruential streams combined through a 32-entry shuffle table.  Each
// kernel family owns one generator for the whole process; the seed variable
// belongs to the calling solver body.

#include <array>
#include <cstdint>

namespace hirsch_fye {

// The seed variable of a solver body starts here and is never reset, so the
// generator's own initialisation (seed <= 0) does not run and the table
// starts from zeros.
inline constexpr std::int32_t kFirstSeed = 123456789;

class Ran2 {
public:
    // factor: 1/2147483563 for the non-diagonal and diagonal families,
    // 2^-31 (1 + 2^-23) for the first-variant family.
    explicit Ran2(double factor) : factor_(factor) {}
    // A real in (0, 0.9999998800000043]; seed is the caller's stream.
    double next(std::int32_t& seed);

private:
    double factor_;
    std::int32_t seed2_ = kFirstSeed;
    std::array<std::int32_t, 32> table_{};
    std::int32_t y_ = 0;
};

enum class Family { nondiagonal, diagonal, first_variant };

// The generator of one family, alive for the whole process.  Tests that
// pin a stream assign a fresh Ran2 to it first.
Ran2& family_generator(Family family);

// A fresh generator in the state a family starts the process with.
Ran2 fresh_generator(Family family);

}  // namespace hirsch_fye
