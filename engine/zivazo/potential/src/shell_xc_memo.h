#pragma once
// The local functional's values at the points of one radial shell, by the
// exact bit patterns of the two spin densities.

#include "xc/functionals.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace potential {

// Directions related by the site symmetry often synthesise the same two spin
// densities bit for bit.  The local functional is a pure function of them,
// so within one radial shell each distinct pair is evaluated once; the key is
// the bit pattern, so the values are exactly those of a fresh evaluation.
class ShellXcMemo {
public:
    // At most `points` pairs between two calls of next_shell (the table keeps
    // half its slots free, so a probe always ends).
    explicit ShellXcMemo(std::size_t points) {
        std::size_t cap = 16;
        while (cap < 2 * points) cap *= 2;
        slots_.resize(cap);
        mask_ = cap - 1;
    }
    // Forget the previous shell (the table holds at most one shell's points).
    void next_shell() { ++stamp_; }
    template <class Eval>
    const xc::XcValues& value(double up, double dn, Eval&& eval) {
        const std::uint64_t ku = std::bit_cast<std::uint64_t>(up), kd = std::bit_cast<std::uint64_t>(dn);
        std::uint64_t h = (ku ^ (kd * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        for (std::size_t j = static_cast<std::size_t>(h) & mask_;; j = (j + 1) & mask_) {
            Slot& s = slots_[j];
            if (s.stamp != stamp_) {
                s.stamp = stamp_;
                s.up = ku;
                s.dn = kd;
                s.v = eval();
                return s.v;
            }
            if (s.up == ku && s.dn == kd) return s.v;
        }
    }

private:
    struct Slot {
        std::uint64_t stamp = 0, up = 0, dn = 0;
        xc::XcValues v;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::uint64_t stamp_ = 1;  // slots start at 0: empty
};

}  // namespace potential
