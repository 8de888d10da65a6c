#pragma once
// The corner weights of a state on every set of fine corner numbers, kept
// for one integration at one level.  The fine tetrahedra that a symmetry of
// the mesh maps onto each other carry the same point numbers, so a state has
// the same energies on them and the kernels give the same bits; the memo
// works them out once per set.  Only states that need a kernel take room,
// and past its budget the memo keeps nothing more (the caller then works the
// weights out each time).

#include "tetrahedra/fine_in_coarse.h"
#include "tetrahedra/occupation_weights.h"

#include <cstddef>
#include <vector>

namespace tetrahedra {

class CornerSetMemo {
public:
    // What an entry holds besides the index of kept weights.
    static constexpr int kUnknown = -1;
    static constexpr int kEmpty = -2;   // the state lies at or above the level at every corner
    static constexpr int kFilled = -3;  // so far below it that the tetrahedron is filled
    // What a look-up finds besides kEmpty and kFilled: weights.
    static constexpr int kWeights = -4;

    // States 1..nstate on the sets of `geometry`: none when it does not
    // number its pairs, or when few pairs share a set (a mesh without
    // symmetry), where keeping the weights would only cost.
    CornerSetMemo(const FineInCoarse& geometry, int nstate, std::size_t budget_bytes = std::size_t{1} << 20)
        : sets_(2 * static_cast<std::size_t>(geometry.fine_sets) <= geometry.pairs.size() ? geometry.fine_sets : 0),
          budget_(budget_bytes), slot_(static_cast<std::size_t>(nstate > 0 ? nstate : 0), -1) {}

    struct Found {
        int code;                      // kEmpty, kFilled or kWeights
        const CornerWeights* weights;  // with kWeights; good until the next look-up
    };
    // The weights of a state on the set of a pair, or the code that stands
    // for them.  Unless the memo holds them, `work(CornerWeights& w)` works
    // them out: it returns kEmpty or kFilled, or fills w and returns
    // kWeights.  What it finds is kept while the budget lasts.
    template <class Work>
    Found look_up(int state, const FineInCoarse::Pair& pair, Work&& work) {
        int* known = entry(state, pair);
        int code = known ? *known : kUnknown;
        if (code == kUnknown) {
            code = work(worked_);
            if (code == kWeights) code = keep(worked_);
            if (known) *known = code;
        }
        if (code == kEmpty || code == kFilled) return {code, nullptr};
        return {kWeights, code >= 0 ? &kept_[static_cast<std::size_t>(code)] : &worked_};
    }

private:
    // The entry of a state on the set of a pair, or null when it has none.
    int* entry(int state, const FineInCoarse::Pair& pair) {
        if (sets_ <= 0 || pair.fine_set < 0 || pair.fine_set >= sets_) return nullptr;
        int& slot = slot_[static_cast<std::size_t>(state - 1)];
        if (slot < 0) {
            const std::size_t more = static_cast<std::size_t>(sets_) * sizeof(int);
            if (bytes() + more > budget_) return nullptr;
            slot = static_cast<int>(codes_.size() / static_cast<std::size_t>(sets_));
            codes_.resize(codes_.size() + static_cast<std::size_t>(sets_), kUnknown);
        }
        return &codes_[static_cast<std::size_t>(slot) * static_cast<std::size_t>(sets_) +
                       static_cast<std::size_t>(pair.fine_set)];
    }
    // Keeps w under a new index; kUnknown when the budget is spent.
    int keep(const CornerWeights& w) {
        if (bytes() + sizeof(CornerWeights) > budget_) return kUnknown;
        kept_.push_back(w);
        return static_cast<int>(kept_.size() - 1);
    }
    std::size_t bytes() const { return codes_.size() * sizeof(int) + kept_.size() * sizeof(CornerWeights); }

    int sets_;
    std::size_t budget_;
    std::vector<int> slot_;  // per state: its row of codes, -1 none yet
    std::vector<int> codes_;
    std::vector<CornerWeights> kept_;
    CornerWeights worked_;  // the weights last worked out
};

}  // namespace tetrahedra
