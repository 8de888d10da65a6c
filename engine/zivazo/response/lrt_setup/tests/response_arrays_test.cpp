// LRT_ALLOCATE: the arrays of a pass, the amount booked for them and its
// return.

#include "lrt_setup/response_arrays.h"

#include "engine/memory_book.h"

#include <gtest/gtest.h>

namespace lrt_setup {
namespace {

// One atom, s-p-d heads and tails, two tail energies, one panel of ten
// bands (five up to the Fermi level), 100 plane waves, one perturbation.
ResponseDims small() {
    ResponseDims d;
    d.lmbmax = 2;
    d.lmtvmax = 2;
    d.nkap = 2;
    d.iboff = {0};
    d.nball = {10};
    d.nbfs = {5};
    d.npwhan = 99;
    return d;
}

TEST(ResponseArrays, ArraysAndTheirBooking) {
    engine::MemoryBook book;
    ResponseArrays a;
    a.LRT_ALLOCATE('A', small(), &book);
    EXPECT_EQ(a.count(), 59u);
    // 8 OCR_BB (324) + 5 PWK_A (1000) + 4 CFK_B (180) + 4 CFK_T (320)
    // + 5 BBM_1 (100) + 3 DCK_T1 (180) + 4 SBK_T (288) complex values.
    const double expected = 11784.0 * 16.0 / 1048576.0;
    EXPECT_NEAR(a.booked(), expected, 1e-12);
    EXPECT_NEAR(book.current(), expected, 1e-12);
    EXPECT_EQ(book.peak_routine(), "");  // the estimate does not move the peak record
    EXPECT_EQ(a["BBM_1"].extents, (std::vector<long long>{10, 10, 1, 1}));
    EXPECT_EQ(a["PWK_A"].size(), 1000);
    EXPECT_EQ(a["DRAD_3"].size(), 3 * 2 * 1 * 1 * 2 * 1 * 1);
    EXPECT_EQ(a["CFQ_T"].size(), 16 * 1 * 2 * 1 * 10);
    // The estimate counts representative members; what it leaves out (the
    // band-record coefficients, the correlated parts, the per-l tables)
    // keeps it below what is held, within a third of it for this basis.
    EXPECT_LT(a.booked() * 1048576.0, a.held_bytes());
    EXPECT_GT(a.booked() * 1048576.0, 0.66 * a.held_bytes());
    a.LRT_ALLOCATE('D', small(), &book);
    EXPECT_EQ(a.count(), 0u);
    EXPECT_NEAR(book.current(), 0.0, 1e-15);
}

TEST(ResponseArrays, PhononGroupAndEmptyRanges) {
    ResponseDims d = small();
    d.lrtscheme = 2;
    d.lrttask = 4;
    d.mymin = -1;
    d.mymax = 1;
    engine::MemoryBook book;
    ResponseArrays a;
    a.LRT_ALLOCATE('A', d, &book);
    EXPECT_EQ(a.count(), 71u);
    EXPECT_EQ(a["PPM_1"].size(), 3 * 1 * 3 * 1 * 5 * 3);
    d.lrttask = 3;  // fstart .. update: no phonon group
    a.LRT_ALLOCATE('A', d, &book);
    EXPECT_EQ(a.count(), 59u);
    EXPECT_NEAR(book.current(), a.booked(), 1e-12);
    // No perturbation components and no plane waves: empty arrays.
    d.mymin = 2;
    d.mymax = 1;
    d.npwhan = -1;
    a.LRT_ALLOCATE('A', d, &book);
    EXPECT_EQ(a["BBM_2"].size(), 0);
    EXPECT_EQ(a["PWQ_C"].size(), 0);
    a.LRT_ALLOCATE('X', d, &book);  // no effect
    EXPECT_EQ(a.count(), 59u);
}

}  // namespace
}  // namespace lrt_setup
