#include "engine/memory_book.h"
#include "engine/run_stop.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryBook, RunningTotalAndThePeakRoutine) {
    engine::MemoryBook book;
    book.add(10.0, "STRMSH");
    book.add(5.0, "BND_BANDS");
    book.release(12.0);
    book.add(4.0, "CHITET");  // 7 MB: below the peak of 15
    EXPECT_DOUBLE_EQ(book.current(), 7.0);
    EXPECT_DOUBLE_EQ(book.peak(), 15.0);
    EXPECT_EQ(book.peak_routine(), "<BND_BANDS> Subroutine");

    // Reaching the peak again without passing it leaves the first owner.
    book.add(8.0, "FERMI");
    EXPECT_DOUBLE_EQ(book.peak(), 15.0);
    EXPECT_EQ(book.peak_routine(), "<BND_BANDS> Subroutine");

    // A quiet addition may pass the peak total but names nobody.
    book.add_quietly(1.0);
    EXPECT_DOUBLE_EQ(book.current(), 16.0);
    EXPECT_DOUBLE_EQ(book.peak(), 15.0);

    // Giving back more than is held leaves zero, never a negative total.
    book.release(100.0);
    EXPECT_EQ(book.current(), 0.0);
    EXPECT_DOUBLE_EQ(book.peak(), 15.0);

    EXPECT_DOUBLE_EQ(engine::MemoryBook::megabytes(3.0 * 1048576.0), 3.0);
}

TEST(MemoryCharge, GivesTheAmountBackWhenAStopPassesThrough) {
    engine::MemoryBook book;
    book.add(2.0, "EARLIER");
    try {
        const engine::MemoryCharge charge(&book, 6.0, "LIB_EIGEN1C");
        EXPECT_DOUBLE_EQ(book.current(), 8.0);
        throw engine::RunStop("stopped inside the charge", engine::StopKind::fatal);
    } catch (const engine::RunStop&) {
    }
    EXPECT_DOUBLE_EQ(book.current(), 2.0);
    EXPECT_DOUBLE_EQ(book.peak(), 8.0);
    EXPECT_EQ(book.peak_routine(), "<LIB_EIGEN1C> Subroutine");

    {
        const engine::MemoryCharge quiet(&book, 20.0, "");  // counted, but no peak record
        EXPECT_DOUBLE_EQ(book.current(), 22.0);
    }
    EXPECT_DOUBLE_EQ(book.current(), 2.0);
    EXPECT_DOUBLE_EQ(book.peak(), 8.0);
    EXPECT_EQ(book.peak_routine(), "<LIB_EIGEN1C> Subroutine");

    const engine::MemoryCharge unbooked(nullptr, 5.0, "CMPEIG1A");  // a solver called without a book
}

// A kept table's hold follows its size: a new size replaces the old on the
// total, a larger one that passes the peak names its routine, and the hold
// gives everything back when it goes.
TEST(MemoryBook, HoldFollowsTheTableAndGoesWithIt) {
    engine::MemoryBook book;
    book.add(10.0, "SETUP");
    {
        engine::MemoryHold table(&book);
        table.hold(5.0, "TABLE");
        EXPECT_DOUBLE_EQ(book.current(), 15.0);
        EXPECT_EQ(book.peak_routine(), "<TABLE> Subroutine");
        table.hold(2.0, "TABLE");
        EXPECT_DOUBLE_EQ(book.current(), 12.0);
        EXPECT_DOUBLE_EQ(book.peak(), 15.0);
        table.hold(8.0, "GROWN");
        EXPECT_DOUBLE_EQ(book.peak(), 18.0);
        EXPECT_EQ(book.peak_routine(), "<GROWN> Subroutine");
    }
    EXPECT_DOUBLE_EQ(book.current(), 10.0);
    engine::MemoryHold unbooked;
    unbooked.hold(3.0, "NONE");
    EXPECT_DOUBLE_EQ(unbooked.held(), 3.0);
    unbooked.set_book(&book);
    EXPECT_DOUBLE_EQ(book.current(), 13.0);
    unbooked.set_book(nullptr);
    EXPECT_DOUBLE_EQ(book.current(), 10.0);
}

}  // namespace
