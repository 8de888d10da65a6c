#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"

#include <gtest/gtest.h>

#include <cblas.h>

#include <complex>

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

// A product with an illegal leading dimension stops the run naming the
// routine and the argument; the library's own handler printed a line and
// returned, leaving the result as it was.
TEST(RunStop, AnIllegalBlasArgumentStopsTheRun) {
    CapturedOutput out;
    std::complex<double> a[4]{1.0, 2.0, 3.0, 4.0}, b[4]{1.0, 0.0, 0.0, 1.0}, c[4]{}, one = 1.0, zero = 0.0;
    try {
        // lda 1 for a 2 x 2 matrix: argument 8 of zgemm.
        cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, 2, 2, 2, &one, a, 1, b, 2, &zero, c, 2);
        FAIL() << "the product with lda 1 returned";
    } catch (const engine::RunStop& stop) {
        EXPECT_EQ(stop.kind(), engine::StopKind::fatal);
    }
    EXPECT_NE(out.str().find("Terminated in <ZGEMM>:"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Argument 8 of the BLAS/LAPACK routine ZGEMM has an illegal value."), std::string::npos)
        << out.str();
}

}  // namespace

