// Band-pass arrays: run-wide shapes on the first call, per-panel shapes from
// "A" to "D", the memory tally and its peak holder, and the misuse stops.
#include "bands/band_arrays.h"

#include "engine/memory_book.h"
#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <utility>

namespace bands {
namespace {

BandArrayCounts two_panels() {
    BandArrayCounts c;
    c.npan = 2;
    c.npanmx = 2;
    c.natom = 2;
    c.nsort = 1;
    c.nspin = 2;
    c.lmaxb = {2};
    c.lmaxt = {3};
    c.lmaxv = {4};
    c.nkap = 2;
    c.nband = {9, 4};
    c.nboff = {0, 0};
    c.nkpt = 5;
    c.nkptw = 7;
    c.nplw = 10;
    c.nkg = 3;
    return c;
}

TEST(BandArrays, ShapesFollowTheCountsOfRunAndPanel) {
    engine::MemoryBook book;
    BandPassArrays a(two_panels(), &book);
    a.BND_ALLOCATE('A', 1);
    EXPECT_EQ(a.nbmx(), 9);
    EXPECT_EQ(a.EBND.extent, (std::vector<long long>{18, 5, 2}));
    EXPECT_EQ(a.EBNDW.extent, (std::vector<long long>{18, 7, 2}));
    EXPECT_EQ(a.EBNDJ.extent, a.EBND.extent);  // no extra bands
    EXPECT_EQ(a.WBNDM.extent, (std::vector<long long>{18, 5, 13}));
    EXPECT_EQ(a.TOSMOM.extent, (std::vector<long long>{5, 1, 2, 2, 2, 2, 6}));  // l 0..LMXV = 4
    EXPECT_EQ(a.DENVB.extent, (std::vector<long long>{25, 9, 2}));
    EXPECT_EQ(a.RHOPLW.extent, (std::vector<long long>{11, 2, 1}));
    EXPECT_FALSE(a.SPNFLD.exists());
    EXPECT_EQ(a.HMAT.extent, (std::vector<long long>{18, 18}));
    EXPECT_EQ(a.CLMV.extent, (std::vector<long long>{36, 2, 2, 2, 18}));
    EXPECT_EQ(a.CPLW.extent, (std::vector<long long>{9, 4}));
    // Lower bounds: WBNDM plane 0 and FRCPUL component -1 are the first elements.
    a.WBNDM(1, 1, 0) = 3.0;
    EXPECT_EQ(a.WBNDM.data[0], 3.0);
    a.FRCPULK(-1, 1, 1, 1, 1) = 2.0;
    EXPECT_EQ(a.FRCPULK.data[0], cplx(2.0));
    EXPECT_EQ(book.peak_routine(), "<BND_ALLOCATE> Subroutine");
    const double with_panel = book.current();
    a.BND_ALLOCATE('D', 1);
    a.BND_ALLOCATE('A', 2);  // the next panel's basis
    EXPECT_EQ(a.HMAT.extent, (std::vector<long long>{8, 8}));
    EXPECT_LT(book.current(), with_panel);
    a.BND_ALLOCATE('D', 2);
    EXPECT_FALSE(a.HMAT.exists());
}

TEST(BandArrays, TheBookGetsBackWhatASetHeldWhenItGoes) {
    // Every band pass makes a new set: a run of passes must not pile up.
    engine::MemoryBook book;
    book.add(1.5, "OTHER");
    for (const bool panel_left_open : {false, true, false}) {
        BandPassArrays a(two_panels(), &book);
        a.BND_ALLOCATE('A', 1);
        EXPECT_GT(book.current(), 1.5);
        if (!panel_left_open) a.BND_ALLOCATE('D', 1);
    }
    EXPECT_NEAR(book.current(), 1.5, 1e-12);
}

TEST(BandArrays, EmptyCountsAndOptionalArrays) {
    BandArrayCounts c = two_panels();
    c.npan = 0;
    c.nplw = -1;
    c.frsvec = 2;
    c.topmode = 3;
    c.nband = {-3, 4};
    BandPassArrays a(c);
    a.BND_ALLOCATE('X', 1);  // the first call creates the run-wide arrays only
    EXPECT_EQ(a.nbmx(), 0);
    EXPECT_EQ(a.EBND.size(), 0u);
    EXPECT_FALSE(a.RHOPLW.exists());
    EXPECT_EQ(a.SPNFLD.extent, (std::vector<long long>{4, 0, 5}));  // sized by panel 1
    EXPECT_TRUE(a.TOPFLD.exists());
    a.BND_ALLOCATE('A', 1);
    EXPECT_EQ(a.HMAT.size(), 0u);
}

// Elements lie in column-major order from the lower bounds, for every rank
// the band pass uses; an array released and created again with another
// shape and other bounds addresses its new shape.  Released, it holds no
// storage: the points in flight count on what their arrays give back.
TEST(BandArrays, ElementsLieInColumnMajorOrderFromTheLowerBounds) {
    BandArray<cplx> x;
    x.create({3, 4, 2}, {0, -1});
    for (int k = 1; k <= 2; ++k)
        for (int j = -1; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i)
                EXPECT_EQ(x.offset(i, j, k), static_cast<std::size_t>(i + 3 * (j + 1) + 12 * (k - 1))) << i << j << k;
    EXPECT_EQ(x.stride(2), 12u);
    x.release();
    EXPECT_FALSE(x.exists());
    EXPECT_EQ(x.data.capacity(), 0u);
    x.create({2, 1, 3, 1, 2, 2, 6}, {1, 1, 1, 1, 1, 1, 0});
    EXPECT_EQ(x.offset(1, 1, 1, 1, 1, 1, 0), 0u);
    EXPECT_EQ(x.offset(2, 1, 3, 1, 2, 2, 5), x.size() - 1);
    EXPECT_EQ(x.offset(2, 1, 2, 1, 1, 2, 3), static_cast<std::size_t>(1 + 2 * 1 + 6 * 0 + 12 * 1 + 24 * 3));
    x(2, 1, 2, 1, 1, 2, 3) = 5.0;
    EXPECT_EQ(x.data[1 + 2 + 12 + 72], cplx(5.0));
}

// A point's arrays take the band arrays' shape without their content: all
// zeros, the same layout, and cut to the states the point forms, every kept
// element where it lies in the whole array.  A panel whose coefficients
// took a cut shape gives the book back at "D" what "A" put on it.
TEST(BandArrays, AShapeTakenFromAnotherKeepsItsLayout) {
    BandArray<cplx> whole;
    whole.create({3, 2, 4}, {0, 1, 1});
    for (std::size_t i = 0; i < whole.size(); ++i) whole.data[i] = cplx(1.0 + static_cast<double>(i), 0.5);
    BandArray<cplx> same;
    same.shape_as(whole);
    EXPECT_EQ(same.extent, whole.extent);
    EXPECT_EQ(same.size(), whole.size());
    for (const cplx& v : same.data) EXPECT_EQ(v, cplx{});
    same(2, 2, 4) = 7.0;
    same.shape_as(whole);  // already of that shape: kept as it is
    EXPECT_EQ(same(2, 2, 4), cplx(7.0));
    BandArray<cplx> cut;
    cut.shape_as(whole, 2);
    EXPECT_EQ(cut.extent, (std::vector<long long>{3, 2, 2}));
    ASSERT_EQ(cut.size(), 12u);
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i) {
                EXPECT_EQ(cut.offset(i, j, k), whole.offset(i, j, k));
                EXPECT_EQ(cut(i, j, k), cplx{});
            }
    cut.shape_as(whole, 9);  // no further than the whole array
    EXPECT_EQ(cut.extent, whole.extent);

    engine::MemoryBook book;
    book.add(1.5, "OTHER");
    BandPassArrays a(two_panels(), &book);
    a.BND_ALLOCATE('A', 1);
    const double opened = book.current();
    BandArray<cplx> formed;
    formed.shape_as(a.CLMB, 4);
    std::swap(a.CLMB, formed);
    EXPECT_LT(a.CLMB.size(), formed.size());
    a.BND_ALLOCATE('D', 1);
    a.BND_ALLOCATE('A', 1);
    EXPECT_NEAR(book.current(), opened, 1e-12);
    EXPECT_EQ(a.CLMB.extent, formed.extent);  // "A" makes the whole shape again
}

TEST(BandArrays, MisuseStops) {
    BandPassArrays a(two_panels());
    auto r = engine::testing::run_until_stop([&] { a.BND_ALLOCATE('D', 1); });
    EXPECT_EQ(r.message, "<BND_ALLOCATE>: NO ARRAY TO RELEASE");
    a.BND_ALLOCATE('A', 1);
    r = engine::testing::run_until_stop([&] { a.BND_ALLOCATE('A', 1); });
    EXPECT_EQ(r.message, "<BND_ALLOCATE>: ARRAY EXISTS");
}

}  // namespace
}  // namespace bands
