/*
 * Checks the guards that stop a run whose sizes need more memory than is available. The calls go
 * through run_until_stop, which gives back whether a stop came and what was printed. A bound set
 * on the available memory lasts beyond the call, so the test that sets one also lifts it.
 */
#include "engine/size_check.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::testing::run_until_stop;

TEST(SizeCheck, SizesBeyondTheMemoryAreRefusedNamingKeyValueAndNeed) {
    EXPECT_GT(engine::available_memory(), 1e6);
    auto stop = run_until_stop([] { engine::require_memory("GET_GETDOS", "cu.dos", "nenrdos", "2000000000", 1e20); });
    ASSERT_TRUE(stop.stopped);
    ASSERT_EQ(stop.lines().size(), 3u);
    EXPECT_EQ(stop.lines()[0], "Terminated in <GET_GETDOS>:");
    EXPECT_EQ(stop.lines()[1], "nenrdos = 2000000000 in cu.dos would need 1.0e+20 bytes of memory;");
    // The amount after "only" depends on the machine, so just the start of the line is compared.
    EXPECT_EQ(stop.lines()[2].rfind("only ", 0), 0u) << stop.lines()[2];
    EXPECT_FALSE(run_until_stop([] { engine::require_memory("R", "f", "k", "1", 1e6); }).stopped);
    // NaN compares false with every number, so a plain "need > available" test would let it
    // through.
    EXPECT_TRUE(run_until_stop([] { engine::require_memory("R", "f", "k", "1", std::nan("")); }).stopped);
    EXPECT_EQ(engine::memory_text(17.9 * 1024 * 1024 * 1024), "17.9 GB");
    EXPECT_EQ(engine::memory_text(812.0 * 1024 * 1024), "812.0 MB");
}

// A bound of the process's own (a fuzzing driver's limit) holds the checks
// below it; lifted, the system's memory is the room again.
TEST(SizeCheck, ABoundOfTheProcessHoldsTheChecksBelowIt) {
    engine::bound_available_memory(1e8);
    EXPECT_EQ(engine::available_memory(), 1e8);
    EXPECT_TRUE(run_until_stop([] { engine::require_memory("R", "f", "k", "1", 2e8); }).stopped);
    EXPECT_FALSE(run_until_stop([] { engine::require_memory("R", "f", "k", "1", 5e7); }).stopped);
    // Zero lifts the bound; the 2e8 bytes refused under 1e8 then pass.
    engine::bound_available_memory(0.0);
    EXPECT_GT(engine::available_memory(), 1e8);
    EXPECT_FALSE(run_until_stop([] { engine::require_memory("R", "f", "k", "1", 2e8); }).stopped);
}

TEST(SizeCheck, MeshesNeedADivisionAlongEveryAxisAndTheirMemory) {
    struct Case {
        std::array<int, 3> ndiv;
        bool refused;
        std::string said;
    };
    // 0 x 4 x 4 is 0 and 4 x -4 x 4 is -64, so neither would look too large for memory; the
    // division check has to catch them. 100000 cubed is 1e15, which does not fit a 32-bit int.
    const Case cases[] = {
        {{16, 16, 16}, false, ""},
        {{1, 1, 1}, false, ""},
        {{0, 4, 4}, true, "ndiv(:) = 0 4 4 in cu.frs has a division below 1:"},
        {{4, -4, 4}, true, "ndiv(:) = 4 -4 4 in cu.frs has a division below 1:"},
        {{100000, 100000, 100000}, true, "ndiv(:) = 100000 100000 100000 in cu.frs would need"},
    };
    for (const Case& c : cases) {
        auto stop = run_until_stop([&] { engine::require_mesh("GET_TASKFILE", "cu.frs", "ndiv(:)", c.ndiv, 8.0); });
        EXPECT_EQ(stop.stopped, c.refused) << c.said;
        if (c.refused) {
            EXPECT_NE(stop.printed.find(c.said), std::string::npos) << stop.printed;
        }
    }
}

}  // namespace
