#pragma once
// The local functional's values at the points of one radial shell, by the
// exact bit patterns of the two spin densities.

#include "xc/functionals.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace potential {

// Directions related by the site symmetry often synthesise the same two spin
// densities bit for bit, and so do points of the interstitial real-space mesh
// related by the space group.  The local functional is a pure function of
// them, so within one set of points (a radial shell, the mesh) each distinct
// pair is evaluated once; the key is the bit pattern, so the values are
// exactly those of a fresh evaluation.
class ShellXcMemo {
public:
    // At most `points` pairs between two calls of next_shell are kept (the
    // table keeps half its slots free, so a probe always ends); a table
    // capped at `max_slots` (a power of two) keeps only the first
    // max_slots / 2 distinct pairs and evaluates the others afresh each time.
    explicit ShellXcMemo(std::size_t points, std::size_t max_slots = std::numeric_limits<std::size_t>::max()) {
        std::size_t cap = 16;
        while (cap < 2 * points && cap < max_slots) cap *= 2;
        slots_.resize(cap);
        mask_ = cap - 1;
        limit_ = cap / 2;
    }
    // Forget the previous set of points.
    void next_shell() {
        ++stamp_;
        stored_ = 0;
    }
    template <class Eval>
    xc::XcValues value(double up, double dn, Eval&& eval) {
        std::uint32_t first = 0;
        return value(up, dn, std::forward<Eval>(eval), 0, first);
    }
    // The same, with the pair stored under `tag` when it is new; `first`
    // gets the tag it was stored under (this tag for a new pair or one the
    // full table does not keep).
    template <class Eval>
    xc::XcValues value(double up, double dn, Eval&& eval, std::uint32_t tag, std::uint32_t& first) {
        const std::uint64_t ku = std::bit_cast<std::uint64_t>(up), kd = std::bit_cast<std::uint64_t>(dn);
        std::uint64_t h = (ku ^ (kd * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        first = tag;
        for (std::size_t j = static_cast<std::size_t>(h) & mask_;; j = (j + 1) & mask_) {
            Slot& s = slots_[j];
            if (s.stamp != stamp_) {
                if (stored_ == limit_) return eval();
                ++stored_;
                s.stamp = stamp_;
                s.up = ku;
                s.dn = kd;
                s.tag = tag;
                s.v = eval();
                return s.v;
            }
            if (s.up == ku && s.dn == kd) {
                first = s.tag;
                return s.v;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t stamp = 0, up = 0, dn = 0;
        xc::XcValues v;
        std::uint32_t tag = 0;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0, limit_ = 0, stored_ = 0;
    std::uint64_t stamp_ = 1;  // slots start at 0: empty
};

}  // namespace potential
