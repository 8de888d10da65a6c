#include "engine/work_poll.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// The registered poll runs on its own thread only (a stop thrown on a worker
// would end the process), nowhere once its scope is gone, and an inner scope
// gives the outer one back.
TEST(LongWorkPoll, RunsOnTheRegisteringThreadWithinItsScope) {
    int outer = 0, inner = 0;
    engine::poll_long_work();  // nothing registered: nothing happens
    {
        engine::LongWorkPoll scope([&] { ++outer; }, std::chrono::seconds(0));
        engine::poll_long_work();
        std::thread worker([] { engine::poll_long_work(); });
        worker.join();
        EXPECT_EQ(outer, 1);
        {
            engine::LongWorkPoll nested([&] { ++inner; }, std::chrono::seconds(0));
            engine::poll_long_work();
        }
        engine::poll_long_work();
        EXPECT_EQ(inner, 1);
        EXPECT_EQ(outer, 2);
    }
    engine::poll_long_work();
    EXPECT_EQ(outer, 2);
}

// Polled in a tight loop, the poll runs once per interval, not once per call;
// a stop it throws reaches the loop's caller.
TEST(LongWorkPoll, AnIntervalSpacesThePollsAndAStopPassesThrough) {
    int polls = 0;
    {
        engine::LongWorkPoll scope([&] { ++polls; }, std::chrono::hours(1));
        for (int i = 0; i < 1000; ++i) engine::poll_long_work();
    }
    EXPECT_EQ(polls, 1);
    engine::LongWorkPoll scope([] { throw std::runtime_error("Aborted."); }, std::chrono::seconds(0));
    EXPECT_THROW(engine::poll_long_work(), std::runtime_error);
}

TEST(ProgressClock, IsDueOncePerPeriod) {
    engine::ProgressClock hourly(std::chrono::hours(1));
    EXPECT_FALSE(hourly.due());
    engine::ProgressClock always(std::chrono::seconds(0));
    EXPECT_TRUE(always.due());
    EXPECT_TRUE(always.due());
}

}  // namespace
