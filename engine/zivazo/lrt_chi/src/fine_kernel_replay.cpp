/*
 * Lets tetrahedra with equal keys share one calculation of their weights: one member records,
 * later ones replay, and the store is freed at the last. The constructor finds the sets;
 * afterwards each tetrahedron is enclosed by begin and end, in rising index order, because the
 * last member is known by its index.
 */
#include "lrt_chi/fine_kernel_replay.h"

#include "engine/run_stop.h"

#include <cstdint>
#include <unordered_map>

namespace lrt_chi {
namespace {

struct KeyHash {
    std::size_t operator()(const FineKernelReplay::Key& k) const {
        std::uint64_t h = 1469598103934665603ULL;
        // The cast to 32 unsigned bits keeps a negative entry from spreading its sign over the
        // upper half of the hash.
        for (int v : k) h = (h ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

}  // namespace

FineKernelReplay::FineKernelReplay(std::span<const Key> keys, std::size_t budget_bytes)
    : set_(keys.size(), -1), budget_reals_(budget_bytes / sizeof(double)) {
    // Keys A, B, A give the sets 0, 1, 0 with last members 2 and 1; B is alone, so its entry in
    // set_ then becomes -1.
    std::unordered_map<Key, int, KeyHash> first;
    first.reserve(keys.size());
    std::vector<std::size_t> count;  // members of each set
    for (std::size_t x = 0; x < keys.size(); ++x) {
        const auto [it, added] = first.try_emplace(keys[x], static_cast<int>(count.size()));
        if (added) {
            count.push_back(0);
            last_.push_back(x);
        }
        const auto s = static_cast<std::size_t>(it->second);
        ++count[s];
        last_[s] = x;
        set_[x] = it->second;
    }
    // A tetrahedron without a partner is worked out as it comes.
    for (std::size_t x = 0; x < keys.size(); ++x)
        if (count[static_cast<std::size_t>(set_[x])] < 2) set_[x] = -1;
    results_.resize(count.size());
    recorded_.assign(count.size(), 0);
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
        // Catches a replay that used fewer values than were recorded; check_replay catches one
        // that asks for more.
        if (mode_ == Mode::replay && cursor_ != results_[u].size())
            engine::TERMINATE("<CHI_FINETET>:: INTERNAL ERROR: replayed weights do not match the recorded ones");
        if (mode_ == Mode::record) recorded_[u] = 1;
        if (last_[u] == x && recorded_[u]) {
            kept_ -= results_[u].size();
            // The swap gives the memory back, which clear() would not do.
            std::vector<double>().swap(results_[u]);
            recorded_[u] = 0;
        }
    }
    mode_ = Mode::work;
    current_ = nullptr;
    cursor_ = 0;
}

void FineKernelReplay::check_replay(std::size_t m) const {
    // Valid only during a replay, when current_ is set. With 8 values stored and 6 used, a request
    // for 3 stops the run.
    if (cursor_ + m > current_->size())
        engine::TERMINATE("<CHI_FINETET>:: INTERNAL ERROR: replayed weights do not match the recorded ones");
}

}  // namespace lrt_chi
