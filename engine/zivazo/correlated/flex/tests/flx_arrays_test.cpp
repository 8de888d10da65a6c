// The FLEX step's arrays: sizes by the run, the memory book given back
// exactly, a second allocation that keeps what is there, sigmai without the
// harmonics weights, and the per-q clearing.

#include "flex/flx_arrays.h"

#include "engine/memory_book.h"

#include <gtest/gtest.h>

namespace flex {
namespace {

FlexDims dims(int tsigi) {
    FlexDims d;
    d.nspin = 2;
    d.norbs = 1;
    d.ncorb = 5;
    d.nomgchi = 6;
    d.nomgflx = 8;
    d.lwave = 1;
    d.nbs = 4;
    d.nkpt = 10;
    d.nfsh = 14;
    d.tsigi = tsigi;
    return d;
}

TEST(FlexArrays, SizesAndTheMemoryBook) {
    engine::MemoryBook book;
    book.add(1.0, "EARLIER");
    {
        FlexArrays a;
        a.FLX_ALLOCATE('A', dims(0), &book);
        EXPECT_EQ(a.sigflx.size(), 5u * 5 * 2 * 1 * 9);
        EXPECT_EQ(a.pairing.paimat.size(), 7u * 11 * 16);
        EXPECT_EQ(a.pairing.paivec.size(), 7u * 27);
        EXPECT_EQ(a.ttrwfsh.size(), 2u * 15 * 2 * 4 * 10);
        EXPECT_EQ(a.ttrwlw.size(), 4u * 10 * 11);
        const double bytes = 16.0 * (50 * 9 + 9 + 50 + 7 + 7 * 11 * 16 + 7 * 27) +
                             8.0 * (2 * 15 * 2 * 40 + 9 * 40 + 7 * 40 + 40 * 13 + 40 * 11);
        EXPECT_NEAR(a.booked(), bytes / 1048576.0, 1e-15);
        EXPECT_NEAR(book.current(), 1.0 + a.booked(), 1e-15);
        // A second 'A' keeps the arrays and their contents and counts nothing.
        a.sig(1, 2, 2, 1, 8) = {3.0, 1.0};
        a.FLX_ALLOCATE('A', dims(0), &book);
        EXPECT_EQ(a.sig(1, 2, 2, 1, 8), std::complex<double>(3.0, 1.0));
        EXPECT_NEAR(book.current(), 1.0 + a.booked(), 1e-15);
        a.FLX_ALLOCATE('X', dims(0), &book);
        EXPECT_TRUE(a.allocated());
        a.FLX_ALLOCATE('D', dims(0), &book);
        EXPECT_NEAR(book.current(), 1.0, 1e-15);
        EXPECT_TRUE(a.sigflx.empty());
        // sigmai: no harmonics weights.
        a.FLX_ALLOCATE('A', dims(1), &book);
        EXPECT_TRUE(a.ttrwfsh.empty());
        EXPECT_EQ(book.peak_routine(), "<FLX_ALLOCATE> Subroutine");
    }
    // Leaving the scope gives the rest back.
    EXPECT_NEAR(book.current(), 1.0, 1e-15);
}

TEST(FlexArrays, ClearingPerQ) {
    FlexArrays a;
    a.FLX_ALLOCATE('A', dims(0), nullptr);
    for (auto* v : {&a.sigflx, &a.sigflxw, &a.pairing.paiflx, &a.pairing.paimat, &a.pairing.paivec})
        std::fill(v->begin(), v->end(), std::complex<double>(1.0, 1.0));
    a.ttrwflx.assign(a.ttrwflx.size(), 2.0);
    a.FLX_CLEARQ(3);
    for (auto* v : {&a.sigflx, &a.sigflxw, &a.pairing.paiflx, &a.pairing.paimat, &a.pairing.paivec})
        for (const auto& z : *v) EXPECT_EQ(z, std::complex<double>(0.0, 0.0));
    EXPECT_EQ(a.ttrwflx.front(), 2.0);  // weights are refilled, not cleared
    FlexArrays b;
    FlexDims none = dims(0);
    none.nomgflx = -1;
    b.FLX_ALLOCATE('A', none, nullptr);
    b.pairing.paiflx.assign(b.pairing.paiflx.size(), {1.0, 0.0});
    b.FLX_CLEARQ(1);
    EXPECT_EQ(b.pairing.paiflx.front(), std::complex<double>(0.0, 0.0));
}

}  // namespace
}  // namespace flex
