// The allocation-failure reports: an array the system cannot give ends the
// run in the orderly way, naming the routine, the array and its size in the
// wording of the routine.

#include "engine/allocation.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstddef>
#include <limits>
#include <string>

namespace {

TEST(Allocation, RefusedArraysEndTheRunWithTheirReport) {
    struct Case {
        engine::AllocationReport report;
        std::string lines;
    };
    const Case cases[] = {
        {engine::AllocationReport::array, "Memory allocation problem detected by\nthe system. Array SIGMA of the size: "},
        {engine::AllocationReport::complex_array, "Memory allocation problem detected by\nthe system. Complex array SIGMA of the size:\n"},
        {engine::AllocationReport::complex_array_from,
         "Memory allocation problem detected from\nthe system. Complex array SIGMA of the size:\n"},
        {engine::AllocationReport::problem_with_array, "Problem with allocating the array SIGMA\nhas been detected by the system.\nArray size (Mb) = "},
    };
    // More elements than any system holds.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 32;
    for (const Case& c : cases) {
        const auto st = engine::testing::run_until_stop(
            [&] { (void)engine::allocate_or_stop<std::complex<double>>(huge, "STRMSH", "SIGMA", c.report); });
        EXPECT_TRUE(st.stopped);
        EXPECT_NE(st.printed.find("Terminated in <STRMSH>:\n" + c.lines), std::string::npos) << st.printed;
    }
    const auto fine = engine::testing::run_until_stop([] { EXPECT_EQ(engine::allocate_or_stop<int>(4, "R", "A").size(), 4u); });
    EXPECT_FALSE(fine.stopped);
}

}  // namespace
