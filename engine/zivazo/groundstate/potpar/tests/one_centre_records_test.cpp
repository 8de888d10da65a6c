// The one-centre records of a panel: what is written is read back the same
// whether it is kept in memory or read from the file (also past the memory
// limit), and a record written again is read with its new values.
#include "potpar/one_centre_records.h"

#include "engine/testing/run_until_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace potpar {
namespace {

// Two atoms of different sizes, two tail energies, one spin.
OneCentreLayout two_atoms() {
    OneCentreLayout l;
    l.nkap = 2;
    l.nb = {4, 1};
    l.nt = {9, 4};
    return l;
}

OneCentreBlocks blocks_of(const OneCentreLayout& l, int a, double seed) {
    OneCentreBlocks b;
    b.resize(l.nb[static_cast<std::size_t>(a)], l.nt[static_cast<std::size_t>(a)]);
    double x = seed;
    for (auto* v : {&b.hh, &b.jh, &b.hj, &b.jj})
        for (cplx& c : *v) {
            x += 0.5;
            c = cplx(x, -x);
        }
    return b;
}

TEST(OneCentreRecords, ReadBackFromMemoryOrFileAlike) {
    const auto dir = std::filesystem::temp_directory_path() / ("ocr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const OneCentreLayout l = two_atoms();
    // Held in memory, read from the file alone, and held up to the limit of
    // the first atom's records (the second atom's then come from the file).
    for (std::size_t limit : {OneCentreRecords::kMemoryLimit, std::size_t{0}, std::size_t{4 * 169 * 16}}) {
        OneCentreRecords r((dir / "nmt").string(), l);
        r.set_memory_limit(limit);
        for (int a = 0; a < 2; ++a)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) r.put(0, 0, a, k1, k2, blocks_of(l, a, 10.0 * a + 3 * k1 + k2));
        // An in-place addition writes a record again.
        r.put(0, 0, 1, 1, 0, blocks_of(l, 1, -7.0));
        // One set of blocks for every read: what an earlier record left in it
        // must not survive.
        OneCentreBlocks got;
        got.resize(1, 1);
        for (int a = 0; a < 2; ++a)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    const OneCentreBlocks want = blocks_of(l, a, a == 1 && k1 == 1 && k2 == 0 ? -7.0 : 10.0 * a + 3 * k1 + k2);
                    r.get(0, 0, a, k1, k2, got);
                    EXPECT_EQ(got.nb, want.nb);
                    EXPECT_EQ(got.hh, want.hh) << limit << " " << a << k1 << k2;
                    EXPECT_EQ(got.jh, want.jh);
                    EXPECT_EQ(got.hj, want.hj);
                    EXPECT_EQ(got.jj, want.jj);
                }
    }
    // A record kept in memory and written again past a lowered limit is read
    // from the file with its new values; the records still kept are unchanged.
    {
        OneCentreRecords r((dir / "moved").string(), l);
        r.put(0, 0, 0, 0, 0, blocks_of(l, 0, 1.0));
        r.put(0, 0, 0, 1, 0, blocks_of(l, 0, 2.0));
        r.set_memory_limit(0);
        r.put(0, 0, 0, 1, 0, blocks_of(l, 0, 5.0));
        OneCentreBlocks got;
        r.get(0, 0, 0, 1, 0, got);
        EXPECT_EQ(got.jj, blocks_of(l, 0, 5.0).jj);
        r.get(0, 0, 0, 0, 0, got);
        EXPECT_EQ(got.hh, blocks_of(l, 0, 1.0).hh);
        EXPECT_EQ(got.jj, blocks_of(l, 0, 1.0).jj);
    }
    // A record never written is refused, as the file refuses it.
    OneCentreRecords empty((dir / "empty").string(), l);
    OneCentreBlocks b;
    EXPECT_TRUE(engine::testing::run_until_stop([&] { empty.get(0, 0, 0, 0, 0, b); }).stopped);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace potpar
