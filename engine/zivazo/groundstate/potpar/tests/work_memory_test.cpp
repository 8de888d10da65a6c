// Work arrays the system refuses end the run in the orderly way, with the
// allocation-failure report naming the routine, the array and its size.

#include "potpar/work_memory.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string_view>

namespace potpar {
namespace {

TEST(WorkMemory, RefusedAllocationStopsWithTheReport) {
    struct Case {
        std::size_t count;  // complex elements
        const char* why;
    };
    // More than the address space holds (the vector refuses the length), and
    // a length it accepts but no system can back.
    const Case cases[] = {{SIZE_MAX / 8, "length"}, {std::size_t{1} << 55, "memory"}};
    for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer ends the process on a request no system can back
        // instead of letting operator new throw, so only the refused length
        // can be exercised in a sanitized build.
        if (std::string_view(c.why) == "memory") continue;
#endif
        const engine::testing::Stopped st =
            engine::testing::run_until_stop([&] { allocate_or_stop<std::complex<double>>(c.count, "STRSUM", "SIGMA"); });
        ASSERT_TRUE(st.stopped) << c.why;
        EXPECT_EQ(st.kind, engine::StopKind::fatal);
        const std::vector<std::string> lines = st.lines();
        ASSERT_EQ(lines.size(), 4u) << st.printed;
        EXPECT_EQ(lines[0], "Terminated in <STRSUM>:");
        EXPECT_EQ(lines[1], "Memory allocation problem detected by");
        const double mb = 16.0 * static_cast<double>(c.count) / 1048576.0;
        EXPECT_EQ(lines[2], "the system. Array SIGMA of the size: " + kernels::list_directed_real(mb) + " Mbyte");
        EXPECT_EQ(lines[3], "cannot be allocated.");
    }
    // A size the system grants is zeroed.
    const std::vector<std::complex<double>> v = allocate_or_stop<std::complex<double>>(3, "STRSUM", "SIGMD");
    EXPECT_EQ(v, std::vector<std::complex<double>>(3));
}

}  // namespace
}  // namespace potpar
