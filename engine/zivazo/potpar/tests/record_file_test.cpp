// Scratch record files: a small layout keeps its records in memory, a large
// or open-ended one goes through the file (with a copy of the last record
// read); both read back what was written, holes as zeros, and refuse the
// same reads and writes.
#include "potpar/record_file.h"

#include "engine/run_stop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace potpar {
namespace {

std::vector<cplx> values(std::size_t n, double seed) {
    std::vector<cplx> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = cplx(seed + static_cast<double>(i), -seed * static_cast<double>(i));
    return v;
}

bool stops(const std::function<void()>& work) {
    try {
        work();
    } catch (const engine::RunStop&) {
        return true;
    }
    return false;
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("recf_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(RecordFileTest, MemoryAndFileRecordsReadAndRefuseAlike) {
    constexpr std::int64_t kValues = 8, kBytes = 16 * kValues;
    const struct {
        const char* name;
        std::int64_t records;
        bool in_memory;
    } layouts[] = {
        {"small", 4, true},
        {"open", -1, false},
        {"large", RecordFile::kMemoryBytes / kBytes + 1, false},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        RecordFile f(path(l.name), kBytes, l.records);
        EXPECT_EQ(f.in_memory(), l.in_memory);
        EXPECT_TRUE(std::filesystem::exists(f.path()));
        // Record 3 first: records 1 and 2 are holes that read as zeros.
        const auto third = values(kValues, 3.0);
        f.write(3, third);
        std::vector<cplx> got(kValues, cplx(7.0, 7.0));
        f.read(1, got);
        EXPECT_EQ(got, std::vector<cplx>(kValues));
        f.read(3, got);
        EXPECT_EQ(got, third);
        // A short write replaces the head of the record and keeps the rest.
        const auto head = values(3, -1.0);
        f.write(3, head);
        f.read(3, got);
        std::vector<cplx> expected = third;
        std::copy(head.begin(), head.end(), expected.begin());
        EXPECT_EQ(got, expected);
        // The same record read twice in a row, shorter first, then longer.
        std::vector<cplx> part(3);
        f.read(3, part);
        EXPECT_EQ(part, head);
        f.read(3, part);
        EXPECT_EQ(part, head);
        f.read(3, got);
        EXPECT_EQ(got, expected);
        // Read, add, write back: the band pass's sums over k-points.
        for (int k = 0; k < 3; ++k) {
            f.read(2, got);
            for (cplx& c : got) c += cplx(1.0, -0.5);
            f.write(2, got);
        }
        f.read(2, got);
        EXPECT_EQ(got, std::vector<cplx>(kValues, cplx(3.0, -1.5)));

        EXPECT_TRUE(stops([&] { f.read(4, got); }));                            // never written
        EXPECT_TRUE(stops([&] { f.write(0, third); }));                         // record numbers from 1
        EXPECT_TRUE(stops([&] { f.write(1, values(kValues + 1, 0.0)); }));      // longer than a record
        if (l.records > 0) {
            EXPECT_TRUE(stops([&] { f.write(l.records + 1, third); }));
        }
        // Record 4 written short: reading all of it runs past the data.
        f.write(4, head);
        EXPECT_TRUE(stops([&] { f.read(4, got); }));
        std::vector<cplx> three(3);
        f.read(4, three);
        EXPECT_EQ(three, head);

        f.remove();
        EXPECT_FALSE(std::filesystem::exists(f.path()));
        EXPECT_TRUE(stops([&] { f.read(1, got); }));
    }
}

}  // namespace
}  // namespace potpar
