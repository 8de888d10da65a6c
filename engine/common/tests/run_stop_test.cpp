#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

namespace {

using engine::testing::CapturedOutput;

TEST(RunStop, FatalStopPrintsRoutineAndLinesThenThrowsWithMessage) {
    CapturedOutput out;
    try {
        engine::stop_in("LIB_INTROOT", {" Root not bracketed", " after 50 steps"}, "Stop.");
        FAIL() << "stop_in returned";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.message(), "Stop.");
        EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
    }
    EXPECT_EQ(out.str(), "Terminated in <LIB_INTROOT>:\n Root not bracketed\n after 50 steps\n");
}

TEST(RunStop, WarningAndMessageHeadsCarryTheirColons) {
    CapturedOutput out;
    engine::warning_from("ENSEARCH", {" no convergence"});
    engine::message_from("MakeATM", {});
    EXPECT_EQ(out.str(), "Warning from <ENSEARCH>:\n no convergence\nMessage from <MakeATM>::\n");
}

TEST(RunStop, TerminateKeepsTheKindItWasGiven) {
    try {
        engine::TERMINATE("Aborted.", engine::StopKind::aborted);
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), engine::StopKind::aborted);
        EXPECT_EQ(stop.message(), "Aborted.");
    }
}

}  // namespace
