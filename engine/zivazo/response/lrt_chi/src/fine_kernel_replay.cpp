#include "lrt_chi/fine_kernel_replay.h"

#include "engine/run_stop.h"

#include <cstdint>

namespace lrt_chi {
namespace {

std::uint64_t key_hash(const FineKernelReplay::Key& k) {
    std::uint64_t h = 1469598103934665603ULL;
    for (int v : k) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
    return h ^ (h >> 29);
}

}  // namespace

FineKernelReplay::FineKernelReplay(std::span<const Key> keys, std::size_t budget_bytes)
    : set_(keys.size(), -1), budget_reals_(budget_bytes / sizeof(double)) {
    // The first tetrahedron of each key, in a flat open-addressed table
    // (a mesh without symmetry has as many keys as tetrahedra).
    std::size_t capacity = 16;
    while (capacity < 2 * keys.size()) capacity *= 2;
    std::vector<std::int64_t> first(capacity, -1);
    std::vector<std::int64_t> first_of(keys.size(), -1);  // each tetrahedron's first of its key
    std::vector<std::size_t> count(keys.size(), 0);        // members, by first member
    for (std::size_t x = 0; x < keys.size(); ++x) {
        std::size_t slot = static_cast<std::size_t>(key_hash(keys[x])) & (capacity - 1);
        while (first[slot] >= 0 && keys[static_cast<std::size_t>(first[slot])] != keys[x]) slot = (slot + 1) & (capacity - 1);
        if (first[slot] < 0) first[slot] = static_cast<std::int64_t>(x);
        first_of[x] = first[slot];
        ++count[static_cast<std::size_t>(first[slot])];
    }
    // Sets numbered in the order of their first members; a tetrahedron
    // without a partner is worked out as it comes.
    std::vector<int> number(keys.size(), -1);
    for (std::size_t x = 0; x < keys.size(); ++x) {
        const auto f = static_cast<std::size_t>(first_of[x]);
        if (count[f] < 2) continue;
        if (number[f] < 0) {
            number[f] = static_cast<int>(last_.size());
            first_.push_back(x);
            last_.push_back(x);
        }
        set_[x] = number[f];
        last_[static_cast<std::size_t>(number[f])] = x;
    }
    results_.resize(last_.size());
    recorded_.assign(last_.size(), 0);
}

void FineKernelReplay::begin(std::size_t x) {
    mode_ = Mode::work;
    current_ = nullptr;
    cursor_ = 0;
    const int s = set_[x];
    if (s < 0) return;
    const auto u = static_cast<std::size_t>(s);
    current_ = &results_[u];
    if (recorded_[u]) {
        mode_ = Mode::replay;
        ++replayed_;
    } else if (current_->empty() && kept_ < budget_reals_ && last_[u] != x) {
        // The first member: it records, unless the budget is spent (then
        // every member works its weights out, as a lone one does).
        mode_ = Mode::record;
    } else {
        current_ = nullptr;
    }
}

void FineKernelReplay::end(std::size_t x) {
    const int s = set_[x];
    if (s >= 0) {
        const auto u = static_cast<std::size_t>(s);
        if (mode_ == Mode::replay && cursor_ != results_[u].size())
            engine::TERMINATE("<CHI_FINETET>:: INTERNAL ERROR: replayed weights do not match the recorded ones");
        if (mode_ == Mode::record) recorded_[u] = 1;
        if (last_[u] == x && recorded_[u]) {
            kept_ -= results_[u].size();
            std::vector<double>().swap(results_[u]);
            recorded_[u] = 0;
        }
    }
    mode_ = Mode::work;
    current_ = nullptr;
    cursor_ = 0;
}

void FineKernelReplay::check_replay(std::size_t m) const {
    if (cursor_ + m > current_->size())
        engine::TERMINATE("<CHI_FINETET>:: INTERNAL ERROR: replayed weights do not match the recorded ones");
}

}  // namespace lrt_chi
