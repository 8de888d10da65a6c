#include "engine/ordered_sort.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Keys with many ties (a stable sort must keep their order) and a tag that
// tells equal keys apart: lengths around the run length the sort cuts at,
// on one thread and on four, against std::stable_sort.
TEST(StableSortOnThreads, GivesTheOrderOfTheStableSortWithTiesAtEveryLength) {
    const int before = omp_get_max_threads();
    for (const int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{8191}, std::size_t{8192}, std::size_t{8193},
                                    std::size_t{3 * 8192 + 5}, std::size_t{200003}}) {
            std::vector<std::pair<int, std::size_t>> v(n);
            unsigned x = 12345u;
            for (std::size_t i = 0; i < n; ++i) {
                x = x * 1103515245u + 12345u;
                v[i] = {static_cast<int>((x >> 16) % 97), i};
            }
            const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
            auto expected = v;
            std::stable_sort(expected.begin(), expected.end(), by_key);
            engine::stable_sort_on_threads(v, by_key);
            EXPECT_EQ(v, expected) << n << " elements on " << threads << " threads";
        }
    }
    omp_set_num_threads(before);
}

}  // namespace
