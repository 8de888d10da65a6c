// The magnetic-parameter file: record numbers, four-block records of
// atoms of different sizes, and the stops of a record never written or
// out of range.

#include "chiq/magpar_file.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace chiq {
namespace {

namespace fs = std::filesystem;

class Magpar : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("magpar");
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Every (kind, atom, component, spins, tail energies) has its own record in
// 1..9 natom nspin^2 N^2; with N = 1 the three components of one (kind,
// atom, spins) follow each other, with one spin the kinds follow every
// 3 natom N^2 records.
TEST_F(Magpar, RecordNumbers) {
    for (int nspin : {1, 2})
        for (int nkap : {1, 2}) {
            MagparFile f(dir / "m", MagparSizes{nspin, nkap, {2, 1, 0}, {3, 2, 1}});
            std::set<std::int64_t> seen;
            for (int t = 1; t <= 3; ++t)
                for (int j = 1; j <= 3; ++j)
                    for (int c = -1; c <= 1; ++c)
                        for (int s1 = 1; s1 <= nspin; ++s1)
                            for (int s2 = 1; s2 <= nspin; ++s2)
                                for (int a = 1; a <= nkap; ++a)
                                    for (int b = 1; b <= nkap; ++b) {
                                        const std::int64_t r = f.record_number(t, j, c, s1, s2, a, b);
                                        EXPECT_GE(r, 1);
                                        EXPECT_LE(r, f.records());
                                        seen.insert(r);
                                    }
            EXPECT_EQ(static_cast<std::int64_t>(seen.size()), f.records());
            EXPECT_EQ(f.records(), 9 * 3 * nspin * nspin * nkap * nkap);
            if (nkap == 1) {
                EXPECT_EQ(f.record_number(2, 3, 1, 1, 1, 1, 1), f.record_number(2, 3, 0, 1, 1, 1, 1) + 1);
            }
            if (nspin == 1) {
                EXPECT_EQ(f.record_number(3, 1, -1, 1, 1, 1, 1) - f.record_number(2, 1, -1, 1, 1, 1, 1), 9 * nkap * nkap);
            }
            // d heads and f tails: (9 + 16)^2 complex values of 4 units each.
            EXPECT_EQ(f.record_units(), 4 * 25 * 25);
        }
}

TEST_F(Magpar, BlocksComeBackAndUnwrittenRecordsStop) {
    MagparFile f(dir / "m", MagparSizes{2, 2, {2, 0}, {2, 1}});
    auto filled = [](int lb, int lt, double seed) {
        FourBlocks b(lb, lt);
        double x = seed;
        for (auto* v : {&b.HH, &b.JH, &b.HJ, &b.JJ})
            for (cplx& z : *v) {
                x += 0.25;
                z = {x, -x};
            }
        return b;
    };
    const FourBlocks big = filled(2, 2, 1.0), small = filled(0, 1, 7.0);
    f.write(3, 1, 1, 2, 1, 2, 1, big);
    f.write(1, 2, -1, 1, 2, 1, 2, small);
    const FourBlocks b1 = f.read(3, 1, 1, 2, 1, 2, 1), b2 = f.read(1, 2, -1, 1, 2, 1, 2);
    EXPECT_EQ(b1.HH, big.HH);
    EXPECT_EQ(b1.JJ, big.JJ);
    EXPECT_EQ(b2.JH, small.JH);
    EXPECT_EQ(b2.HJ, small.HJ);
    const auto unwritten = engine::testing::run_until_stop([&] { f.read(3, 1, 1, 2, 1, 1, 1); });
    ASSERT_TRUE(unwritten.stopped);
    EXPECT_NE(unwritten.printed.find("of the magnetic-parameter file " + (dir / "m").string()), std::string::npos) << unwritten.printed;
    EXPECT_NE(unwritten.printed.find("(kind 3, atom 1) was never written."), std::string::npos) << unwritten.printed;
    const auto outside = engine::testing::run_until_stop([&] { f.read(1, 3, 0, 1, 1, 1, 1); });
    EXPECT_TRUE(outside.stopped);
    const auto wrong = engine::testing::run_until_stop([&] { f.write(1, 2, 0, 1, 1, 1, 1, big); });
    EXPECT_TRUE(wrong.stopped);
}

}  // namespace
}  // namespace chiq
