#pragma once
// The kernel weights of fine tetrahedra that a symmetry of the mesh maps
// onto one another.  Two fine tetrahedra with one key (the caller's: the
// energy indices at k and at k + q of their corners, whose kernels the
// caller gives the same inputs) get the same bits from every tetrahedron
// kernel: the first of such a set records the kernels' results in the
// order they are asked for, and the others replay them.  Positions,
// velocities and harmonics differ between the members and are not
// recorded.  Only sets of more than one member are kept, each until its
// last member is done, and no set is begun once the kept results reach the
// budget (its members then work their weights out, which gives the same
// bits).

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <vector>

namespace lrt_chi {

class FineKernelReplay {
public:
    // Corner energy indices at k (0..3) and at k + q (4..7) of a tetrahedron.
    using Key = std::array<int, 8>;

    // The tetrahedra in the order they are integrated.
    FineKernelReplay(std::span<const Key> keys, std::size_t budget_bytes);

    // Tetrahedron x (its index in `keys`) is integrated next.
    void begin(std::size_t x);
    // Tetrahedron x is done: the results of its set are released after its
    // last member.  A member that replayed fewer results than were recorded
    // is an internal fault and stops the run.
    void end(std::size_t x);

    // The results of one kernel call, worked out by `work` unless they are
    // replayed.  `work` returns std::array<double, M>.
    template <class Work>
    auto take(Work&& work) -> decltype(work()) {
        using Result = decltype(work());
        constexpr std::size_t m = std::tuple_size_v<Result>;
        Result r;
        if (mode_ == Mode::replay) {
            check_replay(m);
            const double* from = current_->data() + cursor_;
            for (std::size_t i = 0; i < m; ++i) r[i] = from[i];
            cursor_ += m;
            return r;
        }
        r = work();
        if (mode_ == Mode::record) {
            current_->insert(current_->end(), r.begin(), r.end());
            kept_ += m;
        }
        return r;
    }

    // The first tetrahedron with x's key (x itself when it has no partner).
    std::size_t first_of(std::size_t x) const {
        return set_[x] < 0 ? x : first_[static_cast<std::size_t>(set_[x])];
    }

    // What the sets' tables hold before any results are kept.
    std::size_t bytes() const {
        return sizeof(int) * set_.size() + sizeof(std::size_t) * (first_.size() + last_.size());
    }

    // How many tetrahedra replayed their weights (for benchmarks).
    std::size_t replayed() const { return replayed_; }

private:
    enum class Mode { work, record, replay };
    void check_replay(std::size_t m) const;

    std::vector<int> set_;                 // set of each tetrahedron, -1 alone
    std::vector<std::size_t> first_;       // first member of each set
    std::vector<std::size_t> last_;        // last member of each set
    std::vector<std::vector<double>> results_;  // kept results of each set
    std::vector<char> recorded_;           // whether a set's results are complete
    std::size_t budget_reals_;
    std::size_t kept_ = 0;  // reals kept now
    std::size_t replayed_ = 0;
    Mode mode_ = Mode::work;
    std::vector<double>* current_ = nullptr;
    std::size_t cursor_ = 0;
};

}  // namespace lrt_chi
