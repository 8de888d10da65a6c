// The accumulator records: the same reads, writes and in-place sums whether they stay in
// memory (booked) or spill to the file; a stale file of the name is removed;
// records outside the layout stop the run naming the file.

#include "responsesums/scratch_records.h"

#include "engine/memory_book.h"
#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <fstream>

namespace responsesums {
namespace {

TEST(ScratchRecords, MemoryAndFileAgreeAndStartAsZeros) {
    for (std::size_t limit : {std::size_t{1} << 20, std::size_t{0}}) {
        const std::filesystem::path path = engine::testing::unique_temp_path("scratch_rec").string();
        { std::ofstream(path) << "left by a killed run"; }
        engine::MemoryBook book;
        {
            ScratchRecords r(path, 5, 3, &book, "TEST", limit);
            EXPECT_EQ(r.in_memory(), limit > 0);
            EXPECT_EQ(book.current() > 0.0, limit > 0);
            if (limit > 0) {
                EXPECT_FALSE(std::filesystem::exists(path));
            }
            std::vector<cplx> v(5);
            for (std::int64_t n = 1; n <= 3; ++n) {
                r.read(n, v);
                for (cplx x : v) EXPECT_EQ(x, cplx());
            }
            for (int k = 0; k < 2; ++k) {  // read, add, write back
                r.read(2, v);
                for (std::size_t i = 0; i < v.size(); ++i) v[i] += cplx(static_cast<double>(i), 1.0);
                r.write(2, v);
            }
            r.read(2, v);
            EXPECT_EQ(v[3], cplx(6.0, 2.0));
            // A scaled sum added in place from an offset leaves the values
            // before it and the other records alone.
            const std::vector<cplx> add{cplx(1.0, 2.0), cplx(-3.0, 0.5)};
            r.add(2, 3, cplx(0.0, 2.0), add);
            r.read(2, v);
            EXPECT_EQ(v[2], cplx(4.0, 2.0));
            EXPECT_EQ(v[3], cplx(6.0, 2.0) + cplx(0.0, 2.0) * add[0]);
            EXPECT_EQ(v[4], cplx(8.0, 2.0) + cplx(0.0, 2.0) * add[1]);
            r.read(3, v);
            for (cplx x : v) EXPECT_EQ(x, cplx());
            EXPECT_TRUE(engine::testing::run_until_stop([&] { r.add(2, 4, cplx(1.0), add); }).stopped);
            const auto out = engine::testing::run_until_stop([&] { r.read(4, v); });
            EXPECT_TRUE(out.stopped);
            EXPECT_NE(out.printed.find(path.string()), std::string::npos);
        }
        EXPECT_EQ(book.current(), 0.0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
}  // namespace responsesums
