#pragma once
// A small dense table of N dimensions with 0-based indices, first index
// running fastest.  Every access is checked: the settings tables are indexed
// with counts that came from input files, and a wrong index must stop, not
// scribble over a neighbouring entry.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace zivazo {

template <class T, std::size_t N>
class Grid {
public:
    Grid() { extents_.fill(0); }
    explicit Grid(const std::array<int, N>& extents, T fill = T{}) { resize(extents, fill); }

    void resize(const std::array<int, N>& extents, T fill = T{}) {
        std::size_t total = 1;
        for (std::size_t d = 0; d < N; ++d) {
            if (extents[d] < 0) throw std::invalid_argument("Grid: negative extent");
            total *= static_cast<std::size_t>(extents[d]);
        }
        extents_ = extents;
        data_.assign(total, fill);
    }

    template <class... I>
    T& operator()(I... index) {
        return data_[offset({static_cast<int>(index)...})];
    }
    template <class... I>
    const T& operator()(I... index) const {
        return data_[offset({static_cast<int>(index)...})];
    }

    int extent(std::size_t d) const { return extents_.at(d); }
    bool empty() const { return data_.empty(); }
    void fill(const T& value) { data_.assign(data_.size(), value); }

private:
    std::size_t offset(const std::array<int, N>& index) const {
        std::size_t at = 0;
        std::size_t stride = 1;
        for (std::size_t d = 0; d < N; ++d) {
            if (index[d] < 0 || index[d] >= extents_[d])
                throw std::out_of_range("Grid: index " + std::to_string(index[d]) + " of dimension " +
                                        std::to_string(d) + " outside 0.." +
                                        std::to_string(extents_[d] - 1));
            at += static_cast<std::size_t>(index[d]) * stride;
            stride *= static_cast<std::size_t>(extents_[d]);
        }
        return at;
    }

    std::array<int, N> extents_{};
    std::vector<T> data_;
};

}  // namespace zivazo
