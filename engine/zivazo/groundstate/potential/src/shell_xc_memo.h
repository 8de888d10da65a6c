#pragma once
// The local functional's values at the points of one radial shell, by the
// exact bit patterns of the two spin densities.

#include "xc/functionals.h"

#include <algorithm>
#include <array>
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
// exactly those of a fresh evaluation.  A functional with gradient
// corrections at an unpolarised point is a pure function of the density and
// a few invariants of its derivatives: the same table with K numbers a key.
template <std::size_t K, class Value = xc::XcValues>
class PointXcMemo {
public:
    using Key = std::array<double, K>;
    // At most `points` keys between two calls of next_shell are kept (the
    // table keeps half its slots free, so a probe always ends); a table
    // capped at `max_slots` (a power of two) keeps only the first
    // max_slots / 2 distinct keys and evaluates the others afresh each time.
    explicit PointXcMemo(std::size_t points, std::size_t max_slots = std::numeric_limits<std::size_t>::max()) {
        std::size_t cap = 16;
        while (cap < 2 * points && cap < max_slots) cap *= 2;
        slots_.resize(cap);
        marks_.assign(cap, 0);
        mask_ = cap - 1;
        limit_ = cap / 2;
    }
    // Forget the previous set of points.
    void next_shell() {
        ++stamp_;
        stored_ = 0;
    }
    template <class Eval>
    Value value(double up, double dn, Eval&& eval)
        requires(K == 2)
    {
        std::uint32_t first = 0;
        return value(Key{up, dn}, std::forward<Eval>(eval), 0, first);
    }
    template <class Eval>
    Value value(double up, double dn, Eval&& eval, std::uint32_t tag, std::uint32_t& first)
        requires(K == 2)
    {
        return value(Key{up, dn}, std::forward<Eval>(eval), tag, first);
    }
    template <class Eval>
    Value value(const Key& key, Eval&& eval) {
        std::uint32_t first = 0;
        return value(key, std::forward<Eval>(eval), 0, first);
    }
    // The same, with the key stored under `tag` when it is new; `first`
    // gets the tag it was stored under (this tag for a new key or one the
    // full table does not keep).
    template <class Eval>
    Value value(const Key& key, Eval&& eval, std::uint32_t tag, std::uint32_t& first) {
        std::array<std::uint64_t, K> bits;
        for (std::size_t j = 0; j < K; ++j) bits[j] = std::bit_cast<std::uint64_t>(key[j]);
        std::uint64_t h = bits[0];
        for (std::size_t j = 1; j < K; ++j) h ^= std::rotl(bits[j] * 0x9E3779B97F4A7C15ull, static_cast<int>(17 * (j - 1)));
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        first = tag;
        // A probe reads the small marks first and the slot only where the
        // mark says it may hold this key or may be empty.
        const std::uint16_t shell = static_cast<std::uint16_t>(stamp_);
        const std::uint16_t print = static_cast<std::uint16_t>(h >> 48);
        const std::uint32_t mark = static_cast<std::uint32_t>(shell) << 16 | print;
        for (std::size_t j = static_cast<std::size_t>(h) & mask_;; j = (j + 1) & mask_) {
            const std::uint32_t m = marks_[j];
            // Another shell's mark, or one of a shell 65536 back: the slot's
            // stamp decides whether it is taken.
            if (static_cast<std::uint16_t>(m >> 16) != shell || slots_[j].stamp != stamp_) {
                if (stored_ == limit_) return eval();
                Slot& s = slots_[j];
                ++stored_;
                s.stamp = stamp_;
                s.key = bits;
                s.tag = tag;
                s.v = eval();
                marks_[j] = mark;
                return s.v;
            }
            if (m == mark && same_bits(slots_[j].key, bits)) {
                first = slots_[j].tag;
                return slots_[j].v;
            }
        }
    }

    // The keys kept since next_shell.
    std::size_t stored() const { return stored_; }

private:
    // Element by element: a key of a few numbers is compared in registers.
    static bool same_bits(const std::array<std::uint64_t, K>& a, const std::array<std::uint64_t, K>& b) {
        bool same = true;
        for (std::size_t j = 0; j < K; ++j) same &= a[j] == b[j];
        return same;
    }
    struct Slot {
        std::uint64_t stamp = 0;
        std::array<std::uint64_t, K> key{};
        Value v{};
        std::uint32_t tag = 0;
    };
    std::vector<Slot> slots_;
    // Per slot: the low 16 bits of its stamp and 16 bits of its key's hash.
    std::vector<std::uint32_t> marks_;
    std::size_t mask_ = 0, limit_ = 0, stored_ = 0;
    std::uint64_t stamp_ = 1;  // slots start at 0: empty
};

// The two spin densities of the local functional.
using ShellXcMemo = PointXcMemo<2>;

// The two values of a point its caller reads, the potentials (mode 1) or
// the energies per electron (mode 2) of the two channels: two numbers a
// function returns in registers, where the functional's four values come
// back through memory.  The tables of the unpolarised PBE points keep
// these, half the room of the four.
struct ChannelPair {
    double up = 0.0, dn = 0.0;
};

// The PBE functional's terms of the density alone at the unpolarised points
// of one set (see xc::UnpolarisedDensityTerms), each distinct density's made
// once: points whose full keys differ often share the density.  The terms
// of a set stay where they are until next_shell.
class DensityTermsMemo {
public:
    DensityTermsMemo(std::size_t points, int ilda, bool energy_only,
                     std::size_t max_slots = std::numeric_limits<std::size_t>::max())
        : index_(points, max_slots), ilda_(ilda), energy_only_(energy_only) {
        terms_.reserve(std::min(points, max_slots / 2));
    }
    void next_shell() {
        index_.next_shell();
        terms_.clear();
    }
    const xc::UnpolarisedDensityTerms& terms(double rho) {
        const std::uint32_t k = index_.value(std::array<double, 1>{rho}, [&] {
            // Made in the table's room, not copied into it.
            xc::unpolarised_density_terms(rho, ilda_, energy_only_, terms_.emplace_back());
            return static_cast<std::uint32_t>(terms_.size() - 1);
        });
        // A density the full table does not keep: its terms serve this
        // point alone.
        if (terms_.size() > index_.stored()) {
            spare_ = terms_.back();
            terms_.pop_back();
            return spare_;
        }
        return terms_[k];
    }

private:
    PointXcMemo<1, std::uint32_t> index_;
    int ilda_;
    bool energy_only_;
    std::vector<xc::UnpolarisedDensityTerms> terms_;
    xc::UnpolarisedDensityTerms spare_;
};

}  // namespace potential
