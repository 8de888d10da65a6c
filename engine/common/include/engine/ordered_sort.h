#pragma once
// A stable sort on the k-point threads.  A stable sort's result is unique
// (elements that compare equal keep the order they came in), so runs of a
// fixed length sorted side by side and then merged pair by pair, each merge
// taking the left run's elements first among equals, give exactly what
// std::stable_sort gives, on any number of threads.

#include "engine/k_point_threads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {

// Sorts `v` as std::stable_sort(v.begin(), v.end(), less) would.  `less`
// is called from the threads side by side: it may only read.
template <class T, class Less>
void stable_sort_on_threads(std::vector<T>& v, Less less) {
    constexpr std::size_t run = 8192;
    const std::size_t n = v.size();
    if (n <= run) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    // A comparison costs about a complex product; a sort some log2(n) of
    // them an element, a merge pass one.
    const double work = static_cast<double>(n) * std::log2(static_cast<double>(n));
    const std::size_t runs = (n + run - 1) / run;
    const auto begin = v.begin();
    parallel_tasks(static_cast<int>(runs), threads_for_work(work, static_cast<int>(runs)), [&](int r, int) {
        const std::size_t first = run * static_cast<std::size_t>(r);
        std::stable_sort(begin + static_cast<std::ptrdiff_t>(first),
                         begin + static_cast<std::ptrdiff_t>(std::min(n, first + run)), less);
    });
    std::vector<T> merged(n);
    for (std::size_t width = run; width < n; width *= 2) {
        const std::size_t pairs = (n + 2 * width - 1) / (2 * width);
        const auto from = v.begin();
        const auto to = merged.begin();
        parallel_tasks(static_cast<int>(pairs), threads_for_work(static_cast<double>(n), static_cast<int>(pairs)), [&](int p, int) {
            const std::size_t lo = 2 * width * static_cast<std::size_t>(p);
            const std::size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            std::merge(from + static_cast<std::ptrdiff_t>(lo), from + static_cast<std::ptrdiff_t>(mid),
                       from + static_cast<std::ptrdiff_t>(mid), from + static_cast<std::ptrdiff_t>(hi),
                       to + static_cast<std::ptrdiff_t>(lo), less);
        });
        v.swap(merged);
    }
}

}  // namespace engine
